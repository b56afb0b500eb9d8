/*
 * Connects a client socket over IPv4. The host becomes an address through dotted decimal, the name
 * LOCALHOST or the system resolver. A non-blocking connect then waits in poll for at most the
 * connect time-out, and the fd is closed on each failure before the throw. On success the local
 * and peer addresses and a SocketCore owning the fd are attached to the I/O handler, which then
 * gets the read time-out.
 */
#include "sockets/IdTCPClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "sockets/SocketCore.h"

namespace {

// Four dot-separated decimal numbers, each 0..255 (leading zeros are still decimal).
std::optional<in_addr> DottedDecimal(const String& host) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::uint32_t part = 0;
    std::size_t digits = 0;
    while (i < host.size() && host[i] >= u'0' && host[i] <= u'9') {
      part = part * 10 + static_cast<std::uint32_t>(host[i] - u'0');
      // Checked after each digit, so no run of digits can overflow: "0300" fails at its fourth
      // digit, while "010" is ten.
      if (part > 255) return std::nullopt;
      ++i;
      ++digits;
    }
    // An empty part, as in "1..2.3", is rejected.
    if (digits == 0) return std::nullopt;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= host.size() || host[i] != u'.') return std::nullopt;
      ++i;
    }
  }
  // Trailing text, as in "1.2.3.4.5", means the host is not an address.
  if (i != host.size()) return std::nullopt;
  in_addr address{};
  address.s_addr = htonl(value);
  return address;
}

bool IsLocalhost(const String& host) {
  static constexpr char16_t kName[] = u"LOCALHOST";
  if (host.size() != 9) return false;
  for (std::size_t i = 0; i < 9; ++i) {
    char16_t c = host[i];
    // Only ASCII letters are folded, so the name matches in any mix of case.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kName[i]) return false;
  }
  return true;
}

in_addr Resolve(const String& host) {
  if (auto address = DottedDecimal(host)) return *address;
  if (IsLocalhost(host)) {
    in_addr address{};
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string name = ToUtf8(host);
  // An empty host is reported as not found without asking the resolver, since the dotted decimal
  // and LOCALHOST tests have already failed.
  if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
    throw EIdHostNotFound(host);
  }
  // Only the first result is used; with AF_INET hints its address is a sockaddr_in.
  sockaddr_in first;
  std::memcpy(&first, found->ai_addr, sizeof first);
  ::freeaddrinfo(found);
  return first.sin_addr;
}

}  // namespace

TIdTCPClient::TIdTCPClient() = default;

TIdTCPClient::~TIdTCPClient() { Disconnect(); }

void TIdTCPClient::SetHost(const String& host) { host_ = host; }
void TIdTCPClient::SetPort(std::uint16_t port) { port_ = port; }
void TIdTCPClient::SetIPVersion(TIdIPVersion version) {
  if (version != Id_IPv4) throw std::invalid_argument("the client connects over IPv4 only");
}
void TIdTCPClient::SetConnectTimeout(int milliseconds) {
  if (milliseconds < 0) throw std::invalid_argument("ConnectTimeout");
  connectTimeout_ = milliseconds;
}
void TIdTCPClient::SetReadTimeout(int milliseconds) {
  if (milliseconds < 0) throw std::invalid_argument("ReadTimeout");
  readTimeout_ = milliseconds;
}

void TIdTCPClient::Connect() {
  Disconnect();
  // The look-up comes before the connect time-out starts and is not bounded by it.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = Resolve(host_);
  address.sin_port = htons(port_);

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) idsockets_detail::ThrowSystemError(errno, "socket");
  auto fail = [fd](int error, const char* doing) {
    ::close(fd);
    idsockets_detail::ThrowSystemError(error, doing);
  };
  // A non-blocking connect normally returns EINPROGRESS; an immediate success skips the wait.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) fail(errno, "connect");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeout_);
    for (;;) {
      // Rounded up, so 0.4 ms left polls for 1 ms, not 0. With ConnectTimeout 0 the poll does not
      // wait, and an unfinished connect throws EIdConnectTimeout.
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd one{fd, POLLOUT, 0};
      int ready = ::poll(&one, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      // An interrupted poll retries with the time left at that point.
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) fail(errno, "poll");
      if (ready == 0) {
        ::close(fd);
        throw EIdConnectTimeout();
      }
      break;
    }
    // poll also reports a failed connect as ready, so SO_ERROR tells success from failure.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) fail(errno, "connect");
    if (error != 0) fail(error, "connect");
  }
  TIdSocketHandle handle;
  handle.IPVersion = Id_IPv4;
  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  // A failed getsockname is not fatal: IP stays empty and Port stays 0.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
    handle.IP = idsockets_detail::AddressText(&local);
    handle.Port = idsockets_detail::AddressPort(&local);
  }
  handle.PeerIP = idsockets_detail::AddressText(&address);
  handle.PeerPort = port_;
  auto core = std::make_shared<idsockets_detail::SocketCore>(fd);  // Closes fd if it throws.
  idsockets_detail::Access::Attach(*IOHandler, std::move(core), handle);
  IOHandler->SetReadTimeout(readTimeout_);
}
