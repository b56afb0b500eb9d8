#pragma once
// Doubles of the desktop services: each records what was asked and answers at once. Each
// replaces the real service for its lifetime and puts back what was there. UI thread only.
#include <vector>

#include "system/Beep.h"
#include "system/ForegroundWindow.h"
#include "system/HotKey.h"
#include "system/SystemTray.h"

// The window in front is whatever the test says (nullptr at first).
class ForegroundWindowDouble : public ForegroundWindowService {
 public:
  ForegroundWindowDouble();
  ~ForegroundWindowDouble() override;
  ForegroundWindowDouble(const ForegroundWindowDouble&) = delete;
  ForegroundWindowDouble& operator=(const ForegroundWindowDouble&) = delete;

  HWND GetForegroundWindow() override { return front; }
  // Records the call; the window comes to the front unless refuse is set.
  bool SetForegroundWindow(HWND Window) override;

  HWND front = nullptr;
  bool refuse = false;
  std::vector<HWND> broughtToFront;

 private:
  ForegroundWindowService* previous_;
};

class BeepDouble : public BeepService {
 public:
  BeepDouble();
  ~BeepDouble() override;
  BeepDouble(const BeepDouble&) = delete;
  BeepDouble& operator=(const BeepDouble&) = delete;
  bool MessageBeep(unsigned Type) override {
    beeps.push_back(Type);
    return true;
  }
  std::vector<unsigned> beeps;

 private:
  BeepService* previous_;
};

// Atoms count up from 0xC000; a registration succeeds unless the same key is registered or
// refuse is set.
class HotKeyDouble : public HotKeyService {
 public:
  struct Registration {
    HWND window;
    int id;
    unsigned modifiers;
    unsigned virtualKey;
  };
  HotKeyDouble();
  ~HotKeyDouble() override;
  HotKeyDouble(const HotKeyDouble&) = delete;
  HotKeyDouble& operator=(const HotKeyDouble&) = delete;

  ATOM GlobalAddAtomW(const String& Name) override;
  ATOM GlobalDeleteAtom(ATOM Atom) override;
  bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) override;
  bool UnregisterHotKey(HWND Window, int Id) override;

  std::vector<String> atomsAdded;
  std::vector<ATOM> atomsDeleted;
  std::vector<Registration> registered;  // every call, also refused ones
  std::vector<Registration> active;      // what is registered now
  std::vector<std::pair<HWND, int>> unregistered;
  bool refuse = false;

 private:
  HotKeyService* previous_;
  ATOM next_ = 0xC000;
};

class SystemTrayDouble : public SystemTrayService {
 public:
  explicit SystemTrayDouble(bool Available);
  ~SystemTrayDouble() override;
  SystemTrayDouble(const SystemTrayDouble&) = delete;
  SystemTrayDouble& operator=(const SystemTrayDouble&) = delete;
  bool SystemTrayAvailable() override { return available; }
  bool available;

 private:
  SystemTrayService* previous_;
};
