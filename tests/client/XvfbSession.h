#pragma once
// An X server of the test's own (Xvfb, display number chosen by the server itself through
// -displayfd, so sessions run side by side) whose screen can be read back as pixels, and
// xdotool runs against it. On request a real window manager with a notification area (IceWM
// and its taskbar's tray) runs on it, and the windows can be read as the window manager sees
// them: mapped or not, their frame, their icon.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace xtest {

struct Rgb {
  uint8_t r, g, b;
};

// A copy of the screen's pixels.
class Screen {
 public:
  Screen(int width, int height, std::vector<Rgb> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

using WindowId = uint32_t;

class XvfbSession {
 public:
  XvfbSession();  // starts Xvfb; Ok() tells whether it came up
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool Ok() const { return display_ >= 0; }
  // ":N", for DISPLAY.
  std::string Display() const;

  // Runs xdotool with the arguments against this display; its standard output, or nullopt
  // when it failed.
  std::optional<std::string> Xdotool(const std::vector<std::string>& args) const;
  // The visible top-level windows of a process, as xdotool finds them.
  std::vector<std::string> WindowsOf(int pid) const;
  std::optional<Geometry> GeometryOf(const std::string& window) const;

  // The screen's pixels as they are now.
  std::optional<Screen> Grab() const;

  // Starts IceWM (with a home folder of its own) and waits until its tray has an owner;
  // false when it did not come up within the time-out.
  bool StartWindowManager();

  // The program's top-level windows (by _NET_WM_PID), mapped or not, its tray icon left out.
  std::vector<WindowId> TopLevelsOf(int pid) const;
  // The program's icon in the tray (a window embedded in the tray), if there is one.
  std::optional<WindowId> TrayIconOf(int pid) const;
  // Mapped and so on the screen (its ancestors mapped too).
  bool Viewable(WindowId window) const;
  std::string Title(WindowId window) const;
  // The window's _NET_WM_ICON holds at least one picture.
  bool HasIcon(WindowId window) const;
  // The window on the screen: the window itself, and its outer size (the window manager's
  // frame around it included; without a frame the same as the window).
  std::optional<Geometry> InnerOf(WindowId window) const;
  std::optional<Geometry> OuterOf(WindowId window) const;
  // Whether the window lies inside a frame of the window manager yet.
  bool Framed(WindowId window) const;
  // The first of the program's top-level windows with this title.
  std::optional<WindowId> WindowTitled(int pid, const std::string& title) const;

 private:
  bool Connect() const;
  std::vector<WindowId> WindowsOfPid(int pid) const;
  bool InTray(WindowId window) const;
  int display_ = -1;
  int pid_ = -1;
  int wmPid_ = -1;
  std::string fbdir_;
  mutable xcb_connection_t* connection_ = nullptr;
};

// Polls Condition every 20 ms until it holds or Limit has passed; its last answer.
bool WaitUntil(const std::function<bool()>& Condition, int LimitMs);

// Runs a program and returns its standard output and exit status.
struct RunResult {
  int status = -1;
  std::string out;
};
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// A test binary's own X server, started before its application object connects to it: the
// set-up and tear-down hooks of the one test main (TestMain.h), and the server they started.
bool StartOwnXvfb();
void StopOwnXvfb();
XvfbSession& OwnXvfb();

}  // namespace xtest
