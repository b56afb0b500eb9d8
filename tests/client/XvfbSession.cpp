/*
 * Runs a private X server for tests and inspects it from outside. The constructor starts Xvfb,
 * which picks a free display and mirrors its screen to a file in a new temporary folder. Grab
 * decodes that file, the xdotool helpers ask that tool, and the xcb helpers walk the window tree
 * over one connection that Connect opens lazily and keeps in connection_. StartWindowManager
 * starts IceWM with its home in the same folder and waits for its tray. StartOwnXvfb keeps one
 * such session for the process and points DISPLAY at it.
 */
#include "XvfbSession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace xtest {

namespace {

// Reads the four bytes at b[at] as a big-endian number, e.g. 00 00 01 00 gives 256.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         uint32_t{b[at + 3]};
}

// Counts the zero bits below the mask's lowest set bit, e.g. 0x00FF0000 gives 16; a zero mask
// gives 0.
int ShiftOf(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

// Runs argv with stdout captured and stderr discarded, and waits for the child to finish; status
// is its exit code, or -1 when a signal ended it.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  RunResult result;
  // Everything the child needs is made before the fork: the parent has other threads.
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& mine : env)
      replaced = replaced || mine.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  // The pipe is close-on-exec, but dup2 onto descriptor 1 clears that flag on the copy, so only
  // the child's stdout stays open across exec.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvpe(args[0], args.data(), envp.data());
    // 127 is the exit code when exec fails.
    _exit(127);
  }
  // The parent must drop its write end, or read would never see end of file.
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

// -displayfd 3 makes Xvfb choose a display and write its number and a newline to descriptor 3,
// which is the pipe here; -fbdir makes it keep the screen in the file Xvfb_screen0, which Grab
// reads.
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
  // Reads byte by byte with 200 ms polls until a newline comes or 20 s pass; without a newline
  // display_ keeps its initial value, and the child stays recorded in pid_ for the destructor.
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

// The connection is closed first, then the window manager and the server are each stopped and
// reaped in that order, before the files they wrote are removed.
XvfbSession::~XvfbSession() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  if (wmPid_ > 0) {
    kill(wmPid_, SIGTERM);
    int status;
    waitpid(wmPid_, &status, 0);
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (!fbdir_.empty()) {
    // The screen file has to go before rmdir, which removes only an empty folder.
    std::remove((fbdir_ + "/Xvfb_screen0").c_str());
    // The window manager's home folder, with whatever it wrote there.
    RunProgram({"rm", "-rf", fbdir_ + "/home"}, {});
    rmdir(fbdir_.c_str());
  }
}

std::string XvfbSession::Display() const { return ":" + std::to_string(display_); }

// Runs xdotool against this display; gives nullopt when it exits non-zero, otherwise its stdout.
std::optional<std::string> XvfbSession::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = RunProgram(argv, {"DISPLAY=" + Display()});
  if (r.status != 0) return std::nullopt;
  return r.out;
}

// xdotool prints one window id per line; a failed search gives an empty list.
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

// The --shell output is KEY=value lines; only X, Y, WIDTH and HEIGHT are taken, and the others
// keep Geometry's defaults.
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

// The screen file has the XWD layout: big-endian 32-bit header fields, among them width, height,
// byte order, bits per pixel, bytes per line and the red, green and blue masks, then colours
// entries of 12 bytes each, then the pixel rows.
std::optional<Screen> XvfbSession::Grab() const {
  std::ifstream file(fbdir_ + "/Xvfb_screen0", std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  // The fields read here reach word 19, which ends at byte 80, so a file under 100 bytes cannot
  // hold them.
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
  // Only 32-bit pixels are decoded, and every row must lie inside the file.
  if (bitsPerPixel != 32 || start + static_cast<size_t>(height) * bytesPerLine > bytes.size()) {
    return std::nullopt;
  }
  std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t at = start + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4;
      // Byte order 0 stores the least significant byte first; any other value means big-endian.
      uint32_t value = byteOrder == 0
                           ? (uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) |
                              (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 3]} << 24))
                           : Big32(bytes, at);
      uint8_t c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = static_cast<uint8_t>((value & masks[i]) >> ShiftOf(masks[i]));
      pixels[static_cast<size_t>(y) * width + x] = Rgb{c[0], c[1], c[2]};
    }
  }
  return Screen(width, height, std::move(pixels));
}

// Polls Condition every 20 ms until the deadline and asks once more after it, so a condition met
// at the last moment still counts and a limit of 0 still checks once.
bool WaitUntil(const std::function<bool()>& Condition, int LimitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Condition();
}

namespace {

// Interns the name, creating the atom when the server has none yet; returns XCB_ATOM_NONE when the
// request fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (r == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = r->atom;
  free(r);
  return atom;
}

xcb_window_t RootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The property's bytes, empty when it is missing.
std::vector<uint8_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  // Asks for up to 1 << 20 32-bit units of any type from offset 0; the reply is freed once its
  // value is copied.
  std::vector<uint8_t> bytes;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
  if (r == nullptr) return bytes;
  const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r));
  bytes.assign(data, data + xcb_get_property_value_length(r));
  free(r);
  return bytes;
}

// The first four bytes, read in host byte order; a property shorter than that gives nullopt, which
// never equals a pid.
std::optional<uint32_t> Cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  std::vector<uint8_t> bytes = Property(c, w, property);
  if (bytes.size() < 4) return std::nullopt;
  uint32_t value;
  std::memcpy(&value, bytes.data(), 4);
  return value;
}

xcb_window_t ParentOf(xcb_connection_t* c, xcb_window_t w) {
  xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  if (r == nullptr) return XCB_WINDOW_NONE;
  const xcb_window_t parent = r->parent;
  free(r);
  return parent;
}

// Depth-first, each window before its children; the child list is copied so the reply can be freed
// before the recursion.
void Descendants(xcb_connection_t* c, xcb_window_t w, std::vector<xcb_window_t>& out) {
  xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  if (r == nullptr) return;
  const xcb_window_t* children = xcb_query_tree_children(r);
  std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(r));
  free(r);
  for (xcb_window_t child : list) {
    out.push_back(child);
    Descendants(c, child, out);
  }
}

// The owner of the _NET_SYSTEM_TRAY_S0 selection is the system tray of screen 0; XCB_WINDOW_NONE
// while there is no tray.
xcb_window_t TrayOwner(xcb_connection_t* c) {
  xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, Atom(c, "_NET_SYSTEM_TRAY_S0")), nullptr);
  if (r == nullptr) return XCB_WINDOW_NONE;
  const xcb_window_t owner = r->owner;
  free(r);
  return owner;
}

// The size includes the border on both sides, e.g. 100 by 50 with border 1 gives 102 by 52; the
// position is the window's origin translated into root coordinates.
std::optional<Geometry> AbsoluteGeometry(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g == nullptr) return std::nullopt;
  Geometry result{0, 0, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
  free(g);
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, RootOf(c), 0, 0), nullptr);
  if (t == nullptr) return std::nullopt;
  result.x = t->dst_x;
  result.y = t->dst_y;
  free(t);
  return result;
}

}  // namespace

// Opens the connection once and keeps it in connection_, even from const methods; a failed
// connection is released at once, so the next call tries again.
bool XvfbSession::Connect() const {
  if (connection_ != nullptr) return true;
  if (!Ok()) return false;
  xcb_connection_t* c = xcb_connect(Display().c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return false;
  }
  connection_ = c;
  return true;
}

bool XvfbSession::StartWindowManager() {
  if (!Connect()) return false;
  // HOME inside the session's folder keeps IceWM's files there, where the destructor removes them.
  const std::string home = fbdir_ + "/home";
  mkdir(home.c_str(), 0700);
  const std::string display = "DISPLAY=" + Display();
  const std::string homeVariable = "HOME=" + home;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The window manager gets only DISPLAY, HOME and a fixed PATH.
    char* const envp[] = {const_cast<char*>(display.c_str()),
                          const_cast<char*>(homeVariable.c_str()),
                          const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    execle("/usr/bin/icewm", "icewm", static_cast<char*>(nullptr), envp);
    _exit(127);
  }
  if (pid < 0) return false;
  wmPid_ = pid;
  // Under load the window manager may take a while; its tray is the last thing it sets up.
  return WaitUntil([&] { return TrayOwner(connection_) != XCB_WINDOW_NONE; }, 30000);
}

// A tray icon lies inside the tray: the window manager does not manage it (managed windows
// carry WM_STATE; the tray itself may be one, as IceWM's taskbar is), and it is not a child of
// the root, as a window not yet or no longer managed is.
bool XvfbSession::InTray(WindowId window) const {
  // connection_ must already be open; WindowsOfPid, through which both callers get their windows,
  // connects first.
  const xcb_window_t root = RootOf(connection_);
  const xcb_atom_t state = Atom(connection_, "WM_STATE");
  if (!Property(connection_, window, state).empty()) return false;
  return ParentOf(connection_, window) != root;
}

// Walks every window under the root and keeps those whose _NET_WM_PID equals pid.
std::vector<WindowId> XvfbSession::WindowsOfPid(int pid) const {
  std::vector<WindowId> result;
  if (!Connect()) return result;
  const xcb_atom_t pidAtom = Atom(connection_, "_NET_WM_PID");
  std::vector<xcb_window_t> all;
  Descendants(connection_, RootOf(connection_), all);
  for (xcb_window_t w : all)
    if (Cardinal(connection_, w, pidAtom) == static_cast<uint32_t>(pid)) result.push_back(w);
  return result;
}

std::vector<WindowId> XvfbSession::TopLevelsOf(int pid) const {
  std::vector<WindowId> result;
  for (WindowId w : WindowsOfPid(pid))
    if (!InTray(w)) result.push_back(w);
  return result;
}

// The first viewable window of the pid that lies in the tray, or nullopt when there is none.
std::optional<WindowId> XvfbSession::TrayIconOf(int pid) const {
  for (WindowId w : WindowsOfPid(pid))
    if (Viewable(w) && InTray(w)) return w;
  return std::nullopt;
}

bool XvfbSession::Viewable(WindowId window) const {
  if (!Connect()) return false;
  xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr);
  if (r == nullptr) return false;
  const bool viewable = r->map_state == XCB_MAP_STATE_VIEWABLE;
  free(r);
  return viewable;
}

// _NET_WM_NAME first, WM_NAME when that is missing; the bytes are returned unchanged.
std::string XvfbSession::Title(WindowId window) const {
  if (!Connect()) return {};
  std::vector<uint8_t> name = Property(connection_, window, Atom(connection_, "_NET_WM_NAME"));
  if (name.empty()) name = Property(connection_, window, XCB_ATOM_WM_NAME);
  return std::string(name.begin(), name.end());
}

// _NET_WM_ICON holds width and height followed by width × height 32-bit pixels, e.g. 16 by 16
// needs 8 + 1024 = 1032 bytes; 12 bytes is the size of a 1 by 1 icon, the smallest there is.
bool XvfbSession::HasIcon(WindowId window) const {
  if (!Connect()) return false;
  std::vector<uint8_t> icon = Property(connection_, window, Atom(connection_, "_NET_WM_ICON"));
  if (icon.size() < 12) return false;
  uint32_t width, height;
  std::memcpy(&width, icon.data(), 4);
  std::memcpy(&height, icon.data() + 4, 4);
  return width > 0 && height > 0 && icon.size() >= 8 + 4 * static_cast<size_t>(width) * height;
}

std::optional<Geometry> XvfbSession::InnerOf(WindowId window) const {
  if (!Connect()) return std::nullopt;
  return AbsoluteGeometry(connection_, window);
}

// Climbs to the ancestor just below the root, which for a managed window is its frame; a window
// with no frame is its own outer window.
std::optional<Geometry> XvfbSession::OuterOf(WindowId window) const {
  if (!Connect()) return std::nullopt;
  const xcb_window_t root = RootOf(connection_);
  xcb_window_t w = window;
  for (xcb_window_t p = ParentOf(connection_, w); p != root && p != XCB_WINDOW_NONE;
       p = ParentOf(connection_, w))
    w = p;
  return AbsoluteGeometry(connection_, w);
}

// A parent other than the root means the window was reparented, as a window manager does when it
// adds a frame.
bool XvfbSession::Framed(WindowId window) const {
  if (!Connect()) return false;
  const xcb_window_t parent = ParentOf(connection_, window);
  return parent != XCB_WINDOW_NONE && parent != RootOf(connection_);
}

std::optional<WindowId> XvfbSession::WindowTitled(int pid, const std::string& title) const {
  for (WindowId w : TopLevelsOf(pid))
    if (Title(w) == title) return w;
  return std::nullopt;
}

namespace {
// The process's one session, made by StartOwnXvfb and ended by StopOwnXvfb; OwnXvfb needs it to
// exist.
std::unique_ptr<XvfbSession> ownSession;
}  // namespace

bool StartOwnXvfb() {
  ownSession = std::make_unique<XvfbSession>();
  if (!ownSession->Ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return false;
  }
  // DISPLAY is overwritten so that programs started and connections opened later use this server.
  setenv("DISPLAY", ownSession->Display().c_str(), 1);
  return true;
}

void StopOwnXvfb() { ownSession.reset(); }

XvfbSession& OwnXvfb() { return *ownSession; }

}  // namespace xtest
