/*
 * Decides whether the platform Qt will pick can reach a display. With QT_QPA_PLATFORM unset it
 * tries X11 and then Wayland. Otherwise it walks that list in order and answers true at the first
 * xcb or wayland entry that connects, or at once for any other platform. Each check opens a real
 * connection and closes it again.
 */
#include "system/DesktopDisplay.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

std::string Environment(const char* Name) {
  const char* value = std::getenv(Name);
  return value != nullptr ? value : "";
}

bool X11Reachable() {
  // xcb_connect with a null name uses DISPLAY, so with DISPLAY unset no connection is tried.
  if (Environment("DISPLAY").empty()) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);  // also frees a connection that failed
  return ok;
}

bool WaylandReachable() {
  std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty())
    name = "wayland-0";  // the compositor's default socket, as the client library has it
  std::string path = name;
  // A relative name is joined to XDG_RUNTIME_DIR; a name starting with '/' is used as it is.
  if (name.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the closing NUL, so a path of sizeof sun_path bytes or more is
  // refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool DesktopDisplayReachable() {
  const std::string platforms = Environment("QT_QPA_PLATFORM");
  if (platforms.empty()) return X11Reachable() || WaylandReachable();
  // A list such as "wayland;xcb" is tried in order; each entry may carry ":options".
  std::string_view rest = platforms;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    // For "wayland;xcb" the entry is "wayland" and rest becomes "xcb"; for the last entry find
    // gives npos and rest becomes empty.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    entry = entry.substr(0, entry.find(':'));
    if (entry.empty()) continue;
    if (entry == "xcb") {
      if (X11Reachable()) return true;
    } else if (entry.rfind("wayland", 0) == 0) {
      if (WaylandReachable()) return true;
    } else {
      return true;
    }
  }
  // Reached only when every xcb or wayland entry failed, or every entry was empty.
  return false;
}

std::string NoDesktopDisplayMessage(const std::string& Program) {
  return Program + " needs a graphical desktop (an X11 or Wayland display), and none was found.";
}
