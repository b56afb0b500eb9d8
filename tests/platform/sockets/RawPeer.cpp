/*
 * Gives tests a far end for connections built on raw POSIX sockets, so nothing checked is produced
 * or parsed by the code under test. RawListener binds a loopback address with port 0, reads back
 * the port the kernel chose, and hands out accepted descriptors. RawPeer::Connect returns a peer
 * that solely owns its descriptor. Send, Receive, WaitForClose and Silent then act on that
 * descriptor, each read bounded by poll and a deadline. Hex builds byte strings for tests, and the
 * two /proc counters let tests compare descriptor and thread totals before and after an action.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
using Clock = std::chrono::steady_clock;

// Rounds up, so 0.4 ms left becomes a 1 ms poll rather than 0. A passed deadline gives 0, so poll
// only checks readiness and returns at once.
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The '.' test skips "." and "..". Returns -1 when the directory cannot be opened. For
// /proc/self/fd, the count includes the descriptor opendir itself holds, which is the same in
// every call, so before/after comparisons still match.
int CountEntries(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}
}  // namespace

RawListener::RawListener(bool ipv6, int receiveBuffer) {
  fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket");
  // Set before listen so sockets accepted later inherit it.
  if (receiveBuffer > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // Zeroed storage leaves the port at 0, which makes bind pick a free ephemeral port.
  sockaddr_storage address{};
  socklen_t length;
  if (ipv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *v4;
  }
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 64) != 0)
    throw std::runtime_error("bind/listen");
  // length still holds the family's size from the bind branch; getsockname needs the full capacity
  // instead.
  length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

RawListener::~RawListener() { close(fd_); }

int RawListener::Accept() {
  pollfd one{fd_, POLLIN, 0};
  // A time-out (0) or a poll error (-1) both throw; only exactly one ready descriptor goes on to
  // accept.
  if (poll(&one, 1, 5000) != 1) throw std::runtime_error("no connection came");
  int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) throw std::runtime_error("accept");
  return fd;
}

RawPeer::~RawPeer() { Close(); }

RawPeer RawPeer::Connect(const char* host, std::uint16_t port, int receiveBuffer) {
  sockaddr_storage address{};
  socklen_t length;
  int family;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  // IPv4 is tried first, so "::1" fails this parse and takes the IPv6 branch. A host name rather
  // than a literal throws "bad address".
  if (inet_pton(AF_INET, host, &v4->sin_addr) == 1) {
    family = v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, host, &v6->sin6_addr) == 1) {
    family = v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    throw std::runtime_error("bad address");
  }
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connect so the size is in effect from the handshake on.
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // The descriptor is closed before throwing, so a failed connect leaves nothing open.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
  }
  // Moving out sets the source's fd_ to -1, so only the returned peer's destructor closes the
  // socket.
  return RawPeer(fd);
}

void RawPeer::Send(const std::string& bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A short send
    // just advances offset.
    ssize_t sent = send(fd_, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("send");
    offset += static_cast<std::size_t>(sent);
  }
}

std::string RawPeer::Receive(std::size_t n, std::chrono::milliseconds limit) {
  std::string bytes;
  auto deadline = Clock::now() + limit;
  char chunk[65536];
  while (bytes.size() < n) {
    pollfd one{fd_, POLLIN, 0};
    if (poll(&one, 1, Remaining(deadline)) != 1) break;
    // Asks only for what is still missing, so the result never exceeds n. For example, with n = 10
    // and 4 bytes held, at most 6 are requested.
    ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - bytes.size()), 0);
    // 0 is end of stream and negative is an error such as a reset; either returns the bytes
    // gathered so far.
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool RawPeer::WaitForClose(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  char chunk[65536];
  for (;;) {
    pollfd one{fd_, POLLIN, 0};
    if (poll(&one, 1, Remaining(deadline)) != 1) return false;
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    // Orderly close (0) and errors (<0) both count as closed. Positive reads are thrown away and
    // the wait goes on against the same deadline.
    if (got <= 0) return true;
  }
}

bool RawPeer::Silent(std::chrono::milliseconds limit) {
  pollfd one{fd_, POLLIN, 0};
  // Only a time-out counts as silent. End of stream or a reset also wakes poll, so a closed peer
  // is not silent.
  return poll(&one, 1, static_cast<int>(limit.count())) == 0;
}

void RawPeer::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

void RawPeer::Close() {
  // Setting -1 makes a later Close or the destructor a no-op.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string Hex(const char* pairs) {
  std::string bytes;
  const char* p = pairs;
  while (*p) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // Reads two characters at a time in base 16; for example, "0A" gives byte 10.
    char pair[3] = {p[0], p[1], 0};
    bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
    p += 2;
  }
  return bytes;
}

int OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }
// /proc/self/task holds one entry per thread of the process.
int ThreadCount() { return CountEntries("/proc/self/task"); }
