#pragma once
// Whether the graphical desktop that the toolkit will use can be reached. Qt aborts the
// process when its platform finds no display, so the programs ask first and end with a
// plain word instead.
#include <string>

// Reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR. A platform that needs no
// display (offscreen, a frame buffer, VNC, ...) counts as reachable. Any thread.
bool DesktopDisplayReachable();

// The one line a program prints on standard error when there is none.
std::string NoDesktopDisplayMessage(const std::string& Program);
