#pragma once
// Modal message boxes with one OK button. The real service shows a Qt box; tests put a double
// in its place so that no test ever waits for a person.
#include "system/Text.h"
#include "system/WindowHandle.h"

// Style bits understood by MessageBoxW.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// MessageBoxW's result when the box was shown and closed.
constexpr int IDOK = 1;

// What shows a message box; implementations are called on the UI thread only.
class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows Text under Caption with the icon of Style, modal to Owner (nullptr: no owner), and
  // returns when it is closed: IDOK, or 0 when no box could be shown.
  virtual int Show(HWND Owner, const String& Text, const String& Caption, unsigned Style) = 0;
};

// Shows a box through the installed service. UI thread only; elsewhere no box is shown and 0
// is returned.
int MessageBoxW(HWND Owner, const String& Text, const String& Caption, unsigned Style);
// Installs Service (nullptr: the real Qt boxes again) and returns the one it replaces, nullptr
// when that was the real one. The caller keeps ownership.
MessageBoxService* SetMessageBoxServiceForTests(MessageBoxService* Service);
