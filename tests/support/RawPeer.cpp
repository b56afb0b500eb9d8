/*
 * Builds loopback listeners and connected peers on plain POSIX sockets, buffers what a peer
 * receives, and reads the kernel's TCP tables and this process's /proc entries. Every RawPeer read
 * other than Receive goes through Fill. Fill appends at most one recv chunk to buffer_ and sets
 * ended_ at end of stream or on an error. ReadLine, ReadBytes and the close checks then consume
 * from buffer_. Deadlines are absolute steady_clock points that Remaining turns into poll
 * timeouts, so a loop of several waits shares one limit.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline) {
  // Rounds up, so 0.3 ms left becomes a 1 ms wait rather than 0. A deadline already passed gives
  // 0, which makes poll return at once.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int CountEntries(const char* path) {
  DIR* dir = opendir(path);
  // -1 when the folder cannot be opened.
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    // Names that begin with a dot are skipped, which leaves out "." and "..".
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}
}  // namespace

RawListener::RawListener(bool ipv6, int receiveBuffer, std::uint16_t port) {
  fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket");
  // Set before listen, so sockets accepted later inherit it.
  if (receiveBuffer > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // SO_REUSEADDR is set only for a fixed port. With port 0 the kernel chooses a free port itself.
  if (port != 0) {
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_storage address{};
  socklen_t length;
  if (ipv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(port);
    length = sizeof *v4;
  }
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 64) != 0)
    throw std::runtime_error("bind/listen");
  length = sizeof address;
  // Reads back the port actually bound, which for port 0 is the one the kernel picked.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

RawListener::~RawListener() { close(fd_); }

int RawListener::Accept() {
  pollfd one{fd_, POLLIN, 0};
  // Waits 5000 ms. Any poll result other than 1, whether a time-out or an error, throws.
  if (poll(&one, 1, 5000) != 1) throw std::runtime_error("no connection came");
  int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) throw std::runtime_error("accept");
  return fd;
}

// The moved-from peer gets fd_ -1, so its destructor's Close leaves the descriptor alone.
RawPeer::RawPeer(RawPeer&& other) noexcept
    : fd_(other.fd_), buffer_(std::move(other.buffer_)), ended_(other.ended_) {
  other.fd_ = -1;
}

RawPeer::~RawPeer() { Close(); }

int RawPeer::ConnectDescriptor(const char* host, std::uint16_t port, int receiveBuffer) {
  sockaddr_storage address{};
  socklen_t length;
  int family;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  // The IPv4 form is tried first. The IPv6 parse writes into the same storage when that fails.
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
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // errno is saved across close, so Connect's strerror reports the connect failure and not the
    // close.
    const int failure = errno;
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

RawPeer RawPeer::Connect(const char* host, std::uint16_t port, int receiveBuffer) {
  int fd = ConnectDescriptor(host, port, receiveBuffer);
  if (fd < 0) throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
  return RawPeer(fd);
}

bool RawPeer::TrySend(const std::string& bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a gone peer fail with an error instead of raising SIGPIPE, so
    // TrySend returns false.
    ssize_t sent = send(fd_, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    offset += static_cast<std::size_t>(sent);
  }
  return true;
}

void RawPeer::Send(const std::string& bytes) {
  if (!TrySend(bytes)) throw std::runtime_error("send");
}

bool RawPeer::Fill(Clock::time_point deadline) {
  // Once ended_ is set, no further recv is tried.
  if (ended_ || fd_ < 0) return false;
  for (;;) {
    pollfd one{fd_, POLLIN, 0};
    int ready = poll(&one, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // 0 means the deadline passed. With a past deadline Remaining gives 0, so only data already
    // present is taken.
    if (ready <= 0) return false;
    char chunk[65536];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    // recv returns 0 on an orderly close and below 0 on a reset or other error; both set ended_.
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    // Returns after one chunk, so callers check buffer_ between reads.
    return true;
  }
}

std::string RawPeer::Receive(std::size_t n, std::chrono::milliseconds limit) {
  // What came before is handed out first; beyond it no more than n is taken from the socket,
  // so what follows stays in the kernel's buffer, as a reader that stops would leave it.
  std::string bytes = buffer_.substr(0, n);
  buffer_.erase(0, bytes.size());
  auto deadline = Clock::now() + limit;
  char chunk[65536];
  while (bytes.size() < n && !ended_) {
    pollfd one{fd_, POLLIN, 0};
    // A time-out, an error, or a recv of 0 ends the loop with what was collected. Unlike Fill,
    // this loop leaves ended_ unset.
    if (poll(&one, 1, Remaining(deadline)) != 1) break;
    ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - bytes.size()), 0);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::optional<std::string> RawPeer::ReadLine(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      // Only one CR directly before the LF is removed, so "ok\r\n" gives "ok".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, lf + 1);
      return line;
    }
    // When Fill fails, a partial line stays in buffer_ for a later call.
    if (!Fill(deadline)) return std::nullopt;
  }
}

std::optional<std::string> RawPeer::ReadBytes(std::size_t n, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  // On failure the bytes gathered stay buffered; nothing is taken unless all n are there.
  while (buffer_.size() < n)
    if (!Fill(deadline)) return std::nullopt;
  std::string bytes = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return bytes;
}

std::optional<std::int32_t> RawPeer::ReadCount(std::chrono::milliseconds limit) {
  auto bytes = ReadBytes(4, limit);
  if (!bytes) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
  // Most significant byte first: bytes 00 00 01 02 give 258.
  return static_cast<std::int32_t>(std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                                   std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]));
}

std::string RawPeer::Received() {
  // A deadline of now makes each poll return at once. This drains only what has already arrived,
  // and the bytes stay in buffer_.
  while (Fill(Clock::now())) {
  }
  return buffer_;
}

bool RawPeer::WaitForClose(std::chrono::milliseconds limit) {
  // Unread bytes are dropped first, and every chunk after them, so only the close decides. A
  // time-out returns ended_ as false.
  buffer_.clear();
  auto deadline = Clock::now() + limit;
  while (Fill(deadline)) buffer_.clear();
  return ended_;
}

bool RawPeer::ClosedSilently(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  // Stops at the first byte or at the close. Any byte, old or new, makes the result false.
  while (buffer_.empty() && Fill(deadline)) {
  }
  return buffer_.empty() && ended_;
}

bool RawPeer::Silent(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (buffer_.empty() && Fill(deadline)) {
  }
  // A byte or a close both make it false; only a time-out with nothing read counts as silence.
  return buffer_.empty() && !ended_;
}

namespace {

std::uint16_t PortOf(const sockaddr_storage& address) {
  return ntohs(address.ss_family == AF_INET6
                   ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                   : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

}  // namespace

std::uint16_t RawPeer::LocalPort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // 0 when getsockname fails, for example after Close.
  return getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? PortOf(address)
                                                                               : 0;
}

std::uint16_t RawPeer::RemotePort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? PortOf(address)
                                                                               : 0;
}

std::vector<TcpSocket> TcpSockets() {
  auto hexAfter = [](const std::string& field, char separator) {
    // Takes the hex text after the last separator. A local field "0100007F:0FF0" gives port 0x0FF0
    // = 4080, and a queues field "00000000:0000000A" gives a receive queue of 10.
    return std::strtoul(field.substr(field.rfind(separator) + 1).c_str(), nullptr, 16);
  };
  std::vector<TcpSocket> sockets;
  // A table that cannot be opened yields no lines and adds nothing.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues;
      // Fields in order are slot, local address, remote address, state, then the transmit:receive
      // queues. The rest of the line is ignored.
      fields >> slot >> local >> remote >> state >> queues;
      sockets.push_back({static_cast<std::uint16_t>(hexAfter(local, ':')),
                         static_cast<std::uint16_t>(hexAfter(remote, ':')), state,
                         hexAfter(queues, ':')});
    }
  }
  return sockets;
}

bool WaitUntilSocketHolds(std::uint16_t localPort, std::uint16_t remotePort, std::size_t unread,
                          bool peerClosed, std::chrono::milliseconds limit) {
  auto holds = [&] {
    for (const TcpSocket& socket : TcpSockets()) {
      // The first socket with both ports decides. The other end of a loopback connection has the
      // ports swapped and does not match.
      if (socket.localPort != localPort || socket.remotePort != remotePort) continue;
      // The peer's close takes a place in the sequence, so it counts as one more byte.
      return socket.receiveQueue == unread + (peerClosed ? 1 : 0) &&
             (!peerClosed || socket.state == "08");
    }
    return false;
  };
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (holds()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Only sending is shut down. The peer sees end of stream while this end can still read.
void RawPeer::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

void RawPeer::Close() {
  // Setting fd_ to -1 turns a second Close, including the destructor's, into a no-op.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string CountBytes(std::int32_t count) {
  // Shifting the unsigned value gives two's-complement bytes: 258 gives 00 00 01 02, and -1 gives
  // FF FF FF FF.
  auto value = static_cast<std::uint32_t>(count);
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Hex(const char* pairs) {
  std::string bytes;
  const char* p = pairs;
  while (*p) {
    // Spaces between pairs are skipped. Every other position reads two characters as one byte, so
    // "0A FF" gives bytes 10 and 255.
    if (*p == ' ') {
      ++p;
      continue;
    }
    char pair[3] = {p[0], p[1], 0};
    bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
    p += 2;
  }
  return bytes;
}

// The count includes the descriptor opendir holds while it reads the folder.
int OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }
int ThreadCount() { return CountEntries("/proc/self/task"); }
