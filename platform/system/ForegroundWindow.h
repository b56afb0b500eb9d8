#pragma once
// Which top-level window is in front, and bringing one to the front. The real service asks
// Qt: a form is in front exactly when it is Qt's active window, so the program's own dialog
// or message box in front means its main window is not. Tests install a double.
#include "system/WindowHandle.h"

// UI thread only.
class ForegroundWindowService {
 public:
  virtual ~ForegroundWindowService() = default;
  // The window in front, nullptr when none of this program's windows is.
  virtual HWND GetForegroundWindow() = 0;
  // Shows, raises and activates Window; false when Window is nullptr. The desktop may still
  // keep it behind others.
  virtual bool SetForegroundWindow(HWND Window) = 0;
};

HWND GetForegroundWindow();
bool SetForegroundWindow(HWND Window);
// Installs Service (nullptr: the real one again) and returns the one it replaces (nullptr
// when that was the real one). The caller keeps ownership.
ForegroundWindowService* SetForegroundWindowServiceForTests(ForegroundWindowService* Service);
