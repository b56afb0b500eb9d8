#pragma once
// Test doubles of the desktop services the client's window uses: which window is in front,
// the beep, the global hot key and the notification area. Each records what it was asked and
// answers at once; each puts back the service it replaced when it goes.
#include <functional>
#include <vector>

#include "system/Beep.h"
#include "system/ForegroundWindow.h"
#include "system/HotKey.h"
#include "system/SystemTray.h"

class ForegroundDouble : public ForegroundWindowService {
 public:
  ForegroundDouble() : previous_(SetForegroundWindowServiceForTests(this)) {}
  ~ForegroundDouble() override { SetForegroundWindowServiceForTests(previous_); }
  HWND GetForegroundWindow() override { return front; }
  bool SetForegroundWindow(HWND Window) override {
    broughtToFront.push_back(Window);
    front = Window;
    return Window != nullptr;
  }

  HWND front = nullptr;  // what the desktop has in front
  std::vector<HWND> broughtToFront;

 private:
  ForegroundWindowService* previous_;
};

class BeepDouble : public BeepService {
 public:
  BeepDouble() : previous_(SetBeepServiceForTests(this)) {}
  ~BeepDouble() override { SetBeepServiceForTests(previous_); }
  bool MessageBeep(unsigned Type) override {
    types.push_back(Type);
    if (onBeep) onBeep();
    return true;
  }

  std::vector<unsigned> types;
  std::function<void()> onBeep;  // runs at the moment of the beep

 private:
  BeepService* previous_;
};

class HotKeyDouble : public HotKeyService {
 public:
  struct Registration {
    HWND window;
    int id;
    unsigned modifiers;
    unsigned key;
  };

  HotKeyDouble() : previous_(SetHotKeyServiceForTests(this)) {}
  ~HotKeyDouble() override { SetHotKeyServiceForTests(previous_); }
  ATOM GlobalAddAtomW(const String& Name) override {
    atomNames.push_back(Name);
    return static_cast<ATOM>(0xC000 + atomNames.size());
  }
  ATOM GlobalDeleteAtom(ATOM Atom) override {
    deletedAtoms.push_back(Atom);
    return 0;
  }
  bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) override {
    registered.push_back({Window, Id, Modifiers, VirtualKey});
    return acceptRegistration;
  }
  bool UnregisterHotKey(HWND Window, int Id) override {
    unregistered.push_back({Window, Id, 0, 0});
    return true;
  }

  bool acceptRegistration = true;
  std::vector<String> atomNames;
  std::vector<ATOM> deletedAtoms;
  std::vector<Registration> registered;
  std::vector<Registration> unregistered;

 private:
  HotKeyService* previous_;
};

class SystemTrayDouble : public SystemTrayService {
 public:
  SystemTrayDouble() : previous_(SetSystemTrayServiceForTests(this)) {}
  ~SystemTrayDouble() override { SetSystemTrayServiceForTests(previous_); }
  bool SystemTrayAvailable() override { return true; }

 private:
  SystemTrayService* previous_;
};
