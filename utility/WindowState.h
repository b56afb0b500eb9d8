#pragma once
// The rule by which a main window's state and size are restored from the settings file at
// start and saved at exit: "State" is "Normal" (with "Width" and "Height"), "Maximized" or
// "Minimized", compared exactly; any other value leaves the design state and size. Both
// programs keep them in the section "Main" of their settings file.
#include "forms/Form.h"

// In the creation handler, after the minimum size is set. Reads "State" once, twice or three
// times, as the file holds "Normal", "Maximized" or "Minimized".
void RestoreWindowState(TForm& Form);
// In the destroy handler, by the state at that moment (a window hidden to the tray keeps its
// normal or maximized state).
void SaveWindowState(TForm& Form);
