#pragma once
// Doubles of the desktop services and of the program's path: each records what it was asked
// and answers at once, replaces the real service for its lifetime and puts back what was
// there. The desktop doubles are UI thread only; the program path may be read by any thread.
#include <functional>
#include <string>
#include <vector>

#include "system/Beep.h"
#include "system/ForegroundWindow.h"
#include "system/HotKey.h"
#include "system/ProgramFileService.h"
#include "system/SystemTray.h"

// The window in front is whatever the test says (nullptr at first); a bring-to-front is
// recorded and puts that window in front.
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
  std::vector<HWND> broughtToFront;
  bool refuse = false;

 private:
  ForegroundWindowService* previous_;
};

class BeepDouble : public BeepService {
 public:
  BeepDouble();
  ~BeepDouble() override;
  BeepDouble(const BeepDouble&) = delete;
  BeepDouble& operator=(const BeepDouble&) = delete;
  bool MessageBeep(unsigned Type) override;

  std::vector<unsigned> types;
  std::function<void()> onBeep;  // runs at the moment of the beep

 private:
  BeepService* previous_;
};

// Atoms count up from 0xC001; a registration succeeds unless acceptRegistration is cleared.
class HotKeyDouble : public HotKeyService {
 public:
  struct Registration {
    HWND window;
    int id;
    unsigned modifiers;
    unsigned key;
  };
  HotKeyDouble();
  ~HotKeyDouble() override;
  HotKeyDouble(const HotKeyDouble&) = delete;
  HotKeyDouble& operator=(const HotKeyDouble&) = delete;

  ATOM GlobalAddAtomW(const String& Name) override;
  ATOM GlobalDeleteAtom(ATOM Atom) override;
  bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) override;
  bool UnregisterHotKey(HWND Window, int Id) override;

  bool acceptRegistration = true;
  std::vector<String> atomNames;
  std::vector<ATOM> deletedAtoms;
  std::vector<Registration> registered;    // every call, also refused ones
  std::vector<Registration> unregistered;  // modifiers and key 0

 private:
  HotKeyService* previous_;
};

// A desktop with a notification area, or (Available false) without one.
class SystemTrayDouble : public SystemTrayService {
 public:
  explicit SystemTrayDouble(bool Available = true);
  ~SystemTrayDouble() override;
  SystemTrayDouble(const SystemTrayDouble&) = delete;
  SystemTrayDouble& operator=(const SystemTrayDouble&) = delete;
  bool SystemTrayAvailable() override { return available; }

  bool available;

 private:
  SystemTrayService* previous_;
};

// The program's file is Path (UTF-8), wherever the running program lies: its settings file
// goes beside Path. Fixed for the double's lifetime, so any thread may read it.
class ProgramFileDouble : public ProgramFileService {
 public:
  explicit ProgramFileDouble(const std::string& Path);
  ~ProgramFileDouble() override;
  ProgramFileDouble(const ProgramFileDouble&) = delete;
  ProgramFileDouble& operator=(const ProgramFileDouble&) = delete;
  String ProgramFileName() override { return path_; }

 private:
  const String path_;
  ProgramFileService* previous_;
};
