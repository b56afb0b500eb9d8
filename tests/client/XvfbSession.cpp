#include "XvfbSession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xtest {

namespace {

uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         uint32_t{b[at + 3]};
}

int ShiftOf(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  RunResult result;
  // Everything the child needs is made before the fork: the parent has other threads.
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || mine.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

XvfbSession::XvfbSession() {
  char pattern[] = "/tmp/tollo-xvfb-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  fbdir_ = pattern;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x900x24", "-fbdir",
           fbdir_.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  pid_ = pid;
  std::string number;
  pollfd wait = {fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (poll(&wait, 1, 200) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return;
  display_ = std::atoi(number.c_str());
}

XvfbSession::~XvfbSession() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (!fbdir_.empty()) {
    std::remove((fbdir_ + "/Xvfb_screen0").c_str());
    rmdir(fbdir_.c_str());
  }
}

std::string XvfbSession::Display() const { return ":" + std::to_string(display_); }

std::optional<std::string> XvfbSession::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = RunProgram(argv, {"DISPLAY=" + Display()});
  if (r.status != 0) return std::nullopt;
  return r.out;
}

std::vector<std::string> XvfbSession::WindowsOf(int pid) const {
  std::vector<std::string> windows;
  auto out = Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
  if (!out) return windows;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) windows.push_back(line);
  }
  return windows;
}

std::optional<Geometry> XvfbSession::GeometryOf(const std::string& window) const {
  auto out = Xdotool({"getwindowgeometry", "--shell", window});
  if (!out) return std::nullopt;
  Geometry g;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

std::optional<Screen> XvfbSession::Grab() const {
  std::ifstream file(fbdir_ + "/Xvfb_screen0", std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 100) return std::nullopt;
  uint32_t header = Big32(bytes, 0);
  int width = static_cast<int>(Big32(bytes, 4 * 4));
  int height = static_cast<int>(Big32(bytes, 5 * 4));
  uint32_t byteOrder = Big32(bytes, 7 * 4);
  uint32_t bitsPerPixel = Big32(bytes, 11 * 4);
  uint32_t bytesPerLine = Big32(bytes, 12 * 4);
  uint32_t masks[3] = {Big32(bytes, 14 * 4), Big32(bytes, 15 * 4), Big32(bytes, 16 * 4)};
  uint32_t colours = Big32(bytes, 19 * 4);
  size_t start = header + static_cast<size_t>(colours) * 12;
  if (bitsPerPixel != 32 || start + static_cast<size_t>(height) * bytesPerLine > bytes.size()) {
    return std::nullopt;
  }
  std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t at = start + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4;
      uint32_t value = byteOrder == 0
                           ? (uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) |
                              (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 3]} << 24))
                           : Big32(bytes, at);
      uint8_t c[3];
      for (int i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>((value & masks[i]) >> ShiftOf(masks[i]));
      pixels[static_cast<size_t>(y) * width + x] = Rgb{c[0], c[1], c[2]};
    }
  }
  return Screen(width, height, std::move(pixels));
}

}  // namespace xtest
