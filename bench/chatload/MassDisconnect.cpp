#include "MassDisconnect.h"

#include "Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace chatload {
namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// A blocking peer with a deadline: collects bytes until a parser takes a whole item.
class Peer {
 public:
  Peer(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  bool Line(std::string_view expected) {
    std::string_view line;
    return Take([&](std::string_view in) { return ParseLine(in, line); }) && line == expected;
  }
  bool Message(ServerMessage& message) {
    return Take([&](std::string_view in) { return ParseServerMessage(in, message); });
  }

 private:
  template <typename Parse>
  bool Take(Parse parse) {
    buffer_.erase(0, used_);
    used_ = 0;
    for (;;) {
      size_t used = parse(std::string_view(buffer_));
      if (used == kBad) return false;
      if (used > 0) {
        used_ = used;  // what the parser points into stays until the next read
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      pollfd one{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&one, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[65536];
      ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  int fd_;
  Clock::time_point deadline_;
  std::string buffer_;
  size_t used_ = 0;
};

}  // namespace

DisconnectResult MassDisconnect(int port, const std::string& password, int connections) {
  DisconnectResult result;
  std::mutex openLock;  // guards open
  std::vector<int> open;
  std::atomic<bool> failed{false};
  std::atomic<bool> opened{false};
  const auto start = Clock::now();
  // Keep-alive thread: each byte of a name that never ends restarts the server's 5 s wait,
  // so the early connections are still in the log-in when the last one opens.
  std::thread keepAlive([&] {
    while (!opened) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::lock_guard guard(openLock);
      for (int fd : open) send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  });
  // Opening threads: a few at a time, each waiting for the server's first answer, so the
  // listen queue never overflows into SYN retries.
  constexpr int kOpeners = 8;
  std::atomic<int> next{0};
  std::vector<std::thread> openers;
  for (int t = 0; t < kOpeners; ++t) {
    openers.emplace_back([&] {
      while (!failed && next.fetch_add(1) < connections) {
        int fd = Connect(port);
        Peer peer(fd, Clock::now() + std::chrono::seconds(10));
        if (fd < 0 || !peer.Line("OK!") || !peer.Send("x")) {
          if (fd >= 0) close(fd);
          failed = true;
          return;
        }
        std::lock_guard guard(openLock);
        open.push_back(fd);
      }
    });
  }
  for (std::thread& opener : openers) opener.join();
  opened = true;
  keepAlive.join();
  result.connections = static_cast<int>(open.size());
  result.openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failed) {
    for (int fd : open) close(fd);
    result.error = "could not open " + std::to_string(connections) + " connections";
    return result;
  }
  // A zero linger time makes each close a reset.
  for (int fd : open) {
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
  }
  const auto resetAt = Clock::now();
  int fd = Connect(port);
  if (fd < 0) {
    result.error = "the new user could not connect";
    return result;
  }
  Peer peer(fd, resetAt + std::chrono::seconds(30));
  std::string out;
  auto line = [&](std::string_view text) {
    out.clear();
    AppendLine(out, text);
    return peer.Send(out);
  };
  const std::string name = "newcomer";
  const std::string text = "hello after the reset";
  ServerMessage message;
  bool ok = peer.Line("OK!") && line(name) && peer.Line("OK!") && line(password) &&
            peer.Line("OK!") && line("OK!") && peer.Message(message) && message.kind == "LF";
  if (ok) {
    out.clear();
    AppendLine(out, "MSG");
    AppendCountedText(out, text);
    ok = peer.Send(out);
    // Lists of the leaves of others may come first; the own message ends the wait.
    while (ok && !(message.kind == "M" && message.name == name && message.text == text))
      ok = peer.Message(message);
  }
  result.newUserSeconds = std::chrono::duration<double>(Clock::now() - resetAt).count();
  close(fd);
  if (!ok) {
    result.error = "the new user did not log in and chat within 30 s";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace chatload
