#pragma once
// An X server of the test's own (Xvfb, display number chosen by the server itself through
// -displayfd) whose screen can be read back as pixels, and xdotool runs against it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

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

 private:
  int display_ = -1;
  int pid_ = -1;
  std::string fbdir_;
};

// Runs a program and returns its standard output and exit status.
struct RunResult {
  int status = -1;
  std::string out;
};
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);

}  // namespace xtest
