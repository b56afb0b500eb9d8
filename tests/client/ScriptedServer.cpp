#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <cstdio>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace scripted {

std::string Line(const std::string& text) { return text + "\r\n"; }

std::string Count(int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((u >> (24 - 8 * i)) & 0xFF);
  return bytes;
}

std::string Counted(const std::string& text) {
  return Count(static_cast<int32_t>(text.size())) + text;
}

std::string Latin1(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += static_cast<char>(c & 0xFF);
  return bytes;
}

Step Send(std::string bytes) { return Step{Step::Kind::Send, std::move(bytes), 0}; }
Step ReadLine() { return Step{Step::Kind::ReadLine, {}, 0}; }
Step Pause(int millis) { return Step{Step::Kind::Pause, {}, millis}; }
Step Close() { return Step{Step::Kind::Close, {}, 0}; }
Step Hold() { return Step{Step::Kind::Hold, {}, 0}; }

std::vector<Step> AcceptingHandshake() {
  // clang-format off
  return {Send(Line("OK!")), ReadLine(), Send(Line("OK!")), ReadLine(), Send(Line("OK!")),
          ReadLine()};
  // clang-format on
}

namespace {

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ScriptedServer::ScriptedServer(uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Small buffers, so a client whose writes go unread fills them after a few messages.
  int small = 8192;
  setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 15) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the scripted server cannot listen");
  }
  thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
  char byte = 0;
  (void)!write(wake_[1], &byte, 1);
  for (std::thread& sender : later_) sender.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (conn_fd_ >= 0) shutdown(conn_fd_, SHUT_RDWR);
  }
  thread_.join();
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
}

void ScriptedServer::SetScript(std::vector<Step> steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(steps);
}

void ScriptedServer::SendNow(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (conn_fd_ >= 0) SendAll(conn_fd_, bytes);
}

void ScriptedServer::SendAfter(int millis, std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  later_.emplace_back([this, millis, bytes = std::move(bytes)] {
    // Thread: one delayed send of the stand-in.
    pollfd wake = {wake_[0], POLLIN, 0};
    if (poll(&wake, 1, millis) != 0) return;
    SendNow(bytes);
  });
}

bool ScriptedServer::PeerTookAll() const {
  int port;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (conn_fd_ < 0) return false;
    int unsent = 0;
    if (ioctl(conn_fd_, TIOCOUTQ, &unsent) != 0 || unsent != 0) return false;
    port = peer_port_;
  }
  // The client's end: local address 127.0.0.1 and its port; its receive queue must be empty.
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remoteAddress, state, queues;
    fields >> slot >> localAddress >> remoteAddress >> state >> queues;
    if (localAddress != local) continue;
    return queues.substr(queues.find(':') + 1) == "00000000";
  }
  return false;
}

bool WaitForPeerToTakeAll(const ScriptedServer& server, int millis) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (std::chrono::steady_clock::now() < deadline) {
    if (server.PeerTookAll()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void ScriptedServer::CloseNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (conn_fd_ >= 0) shutdown(conn_fd_, SHUT_RDWR);
}

int ScriptedServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

std::vector<std::string> ScriptedServer::LinesRead() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_read_;
}

std::string ScriptedServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool ScriptedServer::PeerClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peer_closed_;
}

bool ScriptedServer::ScriptDone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return script_done_;
}

void ScriptedServer::Serve() {
  // Thread: the stand-in server, one connection at a time.
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      peer_port_ = ntohs(peer.sin_port);
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    RunConnection(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
  }
}

bool ScriptedServer::ReadOneLine(int fd, std::string& line) {
  // Up to LF, one CR before it dropped; pending_ keeps the bytes read past it.
  for (;;) {
    size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      line = pending_.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, lf + 1);
      return true;
    }
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

void ScriptedServer::RunConnection(int fd) {
  std::vector<Step> steps;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps = std::move(script_);
    script_.clear();
    ++connections_;
    conn_fd_ = fd;
    lines_read_.clear();
    pending_.clear();
    received_.clear();
    peer_closed_ = false;
    script_done_ = false;
    if (stopping_) shutdown(fd, SHUT_RDWR);
  }
  bool open = true;
  for (const Step& step : steps) {
    if (!open) break;
    switch (step.What) {
      case Step::Kind::Send: {
        std::lock_guard<std::mutex> lock(mutex_);
        open = SendAll(fd, step.Bytes);
        break;
      }
      case Step::Kind::ReadLine: {
        std::string line;
        open = ReadOneLine(fd, line);
        if (open) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_read_.push_back(line);
        }
        break;
      }
      case Step::Kind::Pause: {
        pollfd wake = {wake_[0], POLLIN, 0};
        if (poll(&wake, 1, step.Millis) > 0) open = false;
        break;
      }
      case Step::Kind::Close:
        shutdown(fd, SHUT_RDWR);
        open = false;
        break;
      case Step::Kind::Hold: {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          script_done_ = true;
        }
        pollfd wake = {wake_[0], POLLIN, 0};
        while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
        open = false;
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    script_done_ = true;
    received_ = pending_;
  }
  while (open) {
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mutex_);
    received_.append(buffer, static_cast<size_t>(n));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  peer_closed_ = true;
  conn_fd_ = -1;
  close(fd);
}

}  // namespace scripted
