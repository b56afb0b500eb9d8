/*
 * Each double installs itself through its Set...ServiceForTests call and keeps the service that
 * call returns. Its destructor installs that service again, so doubles destroyed in reverse order
 * of creation restore the original.
 */
#include "DesktopDoubles.h"

ForegroundWindowDouble::ForegroundWindowDouble()
    : previous_(SetForegroundWindowServiceForTests(this)) {}
ForegroundWindowDouble::~ForegroundWindowDouble() { SetForegroundWindowServiceForTests(previous_); }

bool ForegroundWindowDouble::SetForegroundWindow(HWND Window) {
  broughtToFront.push_back(Window);
  // The window is recorded before this check, so refused and null windows also appear in
  // broughtToFront while front stays as it was.
  if (refuse || Window == nullptr) return false;
  front = Window;
  return true;
}

BeepDouble::BeepDouble() : previous_(SetBeepServiceForTests(this)) {}
BeepDouble::~BeepDouble() { SetBeepServiceForTests(previous_); }

bool BeepDouble::MessageBeep(unsigned Type) {
  types.push_back(Type);
  if (onBeep) onBeep();
  return true;
}

HotKeyDouble::HotKeyDouble() : previous_(SetHotKeyServiceForTests(this)) {}
HotKeyDouble::~HotKeyDouble() { SetHotKeyServiceForTests(previous_); }

ATOM HotKeyDouble::GlobalAddAtomW(const String& Name) {
  atomNames.push_back(Name);
  // The atom is 0xC000 plus the count of names added so far: the first is 0xC001, the second
  // 0xC002. Deleted atoms are never handed out again.
  return static_cast<ATOM>(0xC000 + atomNames.size());
}

ATOM HotKeyDouble::GlobalDeleteAtom(ATOM Atom) {
  deletedAtoms.push_back(Atom);
  return 0;
}

bool HotKeyDouble::RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) {
  registered.push_back({Window, Id, Modifiers, VirtualKey});
  return acceptRegistration;
}

bool HotKeyDouble::UnregisterHotKey(HWND Window, int Id) {
  // An unregistration has no modifiers or key, so both are recorded as 0.
  unregistered.push_back({Window, Id, 0, 0});
  return true;
}

SystemTrayDouble::SystemTrayDouble(bool Available)
    : available(Available), previous_(SetSystemTrayServiceForTests(this)) {}
SystemTrayDouble::~SystemTrayDouble() { SetSystemTrayServiceForTests(previous_); }

ProgramFileDouble::ProgramFileDouble(const std::string& Path)
    : path_(FromFileSystem(Path)), previous_(SetProgramFileServiceForTests(this)) {}
ProgramFileDouble::~ProgramFileDouble() { SetProgramFileServiceForTests(previous_); }
