#include "DesktopDoubles.h"

ForegroundWindowDouble::ForegroundWindowDouble() : previous_(SetForegroundWindowServiceForTests(this)) {}
ForegroundWindowDouble::~ForegroundWindowDouble() { SetForegroundWindowServiceForTests(previous_); }

bool ForegroundWindowDouble::SetForegroundWindow(HWND Window) {
  broughtToFront.push_back(Window);
  if (refuse || Window == nullptr) return false;
  front = Window;
  return true;
}

BeepDouble::BeepDouble() : previous_(SetBeepServiceForTests(this)) {}
BeepDouble::~BeepDouble() { SetBeepServiceForTests(previous_); }

HotKeyDouble::HotKeyDouble() : previous_(SetHotKeyServiceForTests(this)) {}
HotKeyDouble::~HotKeyDouble() { SetHotKeyServiceForTests(previous_); }

ATOM HotKeyDouble::GlobalAddAtomW(const String& Name) {
  atomsAdded.push_back(Name);
  return Name.empty() ? 0 : next_++;
}

ATOM HotKeyDouble::GlobalDeleteAtom(ATOM Atom) {
  atomsDeleted.push_back(Atom);
  return 0;
}

bool HotKeyDouble::RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) {
  const Registration r{Window, Id, Modifiers, VirtualKey};
  registered.push_back(r);
  if (refuse) return false;
  for (const Registration& a : active)
    if ((a.window == Window && a.id == Id) || (a.modifiers == Modifiers && a.virtualKey == VirtualKey)) return false;
  active.push_back(r);
  return true;
}

bool HotKeyDouble::UnregisterHotKey(HWND Window, int Id) {
  unregistered.emplace_back(Window, Id);
  for (auto it = active.begin(); it != active.end(); ++it) {
    if (it->window == Window && it->id == Id) {
      active.erase(it);
      return true;
    }
  }
  return false;
}

SystemTrayDouble::SystemTrayDouble(bool Available)
    : available(Available), previous_(SetSystemTrayServiceForTests(this)) {}
SystemTrayDouble::~SystemTrayDouble() { SetSystemTrayServiceForTests(previous_); }
