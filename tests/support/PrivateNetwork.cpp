/*
 * Moves the calling process into a network namespace of its own, together with a new user
 * namespace when a plain unshare is refused. It then brings up that namespace's loopback, which a
 * new namespace starts with down.
 */
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool WriteFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A user namespace that maps the caller to root inside, for developers who are not root.
bool EnterUserAndNetworkNamespace() {
  // The ids are read before unshare, because inside the new user namespace they would show as
  // unmapped.
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // An unprivileged process must deny setgroups before it may write gid_map.
  WriteFile("/proc/self/setgroups", "deny");
  // Maps id 0 inside the namespace to the caller's own id outside, a range one id long.
  return WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

bool BringLoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  // The current flags were read first, so adding UP and RUNNING keeps the others.
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool EnterPrivateNetwork() {
  if (unshare(CLONE_NEWNET) != 0 && !EnterUserAndNetworkNamespace()) {
    std::fprintf(stderr, "cannot enter a private network namespace: %s\n", std::strerror(errno));
    return false;
  }
  if (!BringLoopbackUp()) {
    std::fprintf(stderr, "cannot bring loopback up: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}
