#include "ScriptedServer.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace scripted {

// Line("") gives just the line end, which tests use as an empty line.
std::string Line(const std::string& text) { return text + "\r\n"; }

std::string Count(int32_t value) { return CountBytes(value); }

std::string Counted(const std::string& text) {
  // The count comes first and the text right after it; for example, "hi" gives Count(2) followed
  // by the two bytes "hi".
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

// Sends first and reads last: three "OK!" lines alternate with three line reads, so the script
// finishes only after the client's third line has been read.
std::vector<Step> AcceptingHandshake() {
  // clang-format off
  return {Send(Line("OK!")), ReadLine(), Send(Line("OK!")), ReadLine(), Send(Line("OK!")),
          ReadLine()};
  // clang-format on
}

ScriptedServer::ScriptedServer(uint16_t port) : listener_(false, 8192, port) {
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("the scripted server cannot listen");
  thread_ = std::thread([this] { Serve(); });
}

// The order matters. The wake byte goes first, so pauses, holds and delayed senders end. The
// delayed senders are joined before stopping_ is set. The shutdown then wakes a blocked ReadLine
// or recv, and the pipe is closed only once no thread polls it.
ScriptedServer::~ScriptedServer() {
  char byte = 0;
  (void)!write(wake_[1], &byte, 1);
  // The wake byte is never read, so each later poll on wake_[0] sees it at once. A delayed send
  // still waiting returns without sending.
  for (std::thread& sender : later_) sender.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (conn_ != nullptr) shutdown(conn_->Fd(), SHUT_RDWR);
  }
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}

void ScriptedServer::SetScript(std::vector<Step> steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(steps);
}

void ScriptedServer::SendNow(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (conn_ != nullptr) conn_->TrySend(bytes);
}

void ScriptedServer::SendAfter(int millis, std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  later_.emplace_back([this, millis, bytes = std::move(bytes)] {
    // Thread: one delayed send of the stand-in.
    pollfd wake = {wake_[0], POLLIN, 0};
    // Zero means the full delay passed with no wake byte. Anything else, the wake byte or an
    // error, drops the send.
    if (poll(&wake, 1, millis) != 0) return;
    SendNow(bytes);
  });
}

bool ScriptedServer::PeerTookAll() const {
  int port;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (conn_ == nullptr) return false;
    int unsent = 0;
    // The connection's send queue must be empty before the client's receive queue is checked.
    if (ioctl(conn_->Fd(), TIOCOUTQ, &unsent) != 0 || unsent != 0) return false;
    // The port is copied under the lock, because conn_ may be gone once the lock is released.
    port = peer_port_;
  }
  // The client's end must hold no unread byte.
  for (const TcpSocket& socket : TcpSockets())
    if (socket.localPort == port && socket.remotePort == listener_.Port())
      return socket.receiveQueue == 0;
  // No socket matched the saved port, so nothing shows that the client took the bytes.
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
  if (conn_ != nullptr) shutdown(conn_->Fd(), SHUT_RDWR);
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
    pollfd fds[2] = {{listener_.Fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake byte ends the thread, even if a connection is waiting to be accepted.
    if (fds[1].revents != 0) return;
    int fd;
    try {
      fd = listener_.Accept();
    } catch (const std::exception&) {
      // A failed accept goes back to polling, and the thread does not end.
      continue;
    }
    // The peer lives on this thread's stack. conn_ points to it only during RunConnection, which
    // resets conn_ to null before the peer goes out of scope.
    RawPeer peer(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      peer_port_ = peer.RemotePort();
    }
    int one = 1;
    // Turns off send coalescing, so each small reply leaves at once and the timing of stalls and
    // splits stays as the test wrote it.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    RunConnection(peer);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
  }
}

void ScriptedServer::RunConnection(RawPeer& peer) {
  const int fd = peer.Fd();
  std::vector<Step> steps;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps = std::move(script_);
    // A moved-from vector has no guaranteed contents; clearing it gives the next connection an
    // empty script.
    script_.clear();
    ++connections_;
    conn_ = &peer;
    lines_read_.clear();
    received_.clear();
    peer_closed_ = false;
    script_done_ = false;
    // If the destructor has already run its shutdown, this connection is shut down at once, so its
    // reads end instead of blocking.
    if (stopping_) shutdown(fd, SHUT_RDWR);
  }
  bool open = true;
  for (const Step& step : steps) {
    if (!open) break;
    switch (step.What) {
      case Step::Kind::Send: {
        std::lock_guard<std::mutex> lock(mutex_);
        // The write is made under the lock, so a SendNow from another thread cannot interleave
        // with it.
        open = peer.TrySend(step.Bytes);
        break;
      }
      case Step::Kind::ReadLine: {
        // As long as it takes: the stand-in's end wakes it by a shutdown.
        std::optional<std::string> line = peer.ReadLine(std::chrono::hours(1));
        open = line.has_value();
        if (open) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_read_.push_back(*line);
        }
        break;
      }
      case Step::Kind::Pause: {
        pollfd wake = {wake_[0], POLLIN, 0};
        // The wake byte ends the connection early; a plain timeout just moves on to the next step.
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
        // Waits until the wake byte arrives, retrying only on EINTR.
        while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
        open = false;
        break;
      }
    }
  }
  {
    // The bytes read past the script's last line are the first the client wrote after it.
    std::string past = open ? peer.Received() : std::string();
    // script_done_ is set here for every way the script can end, including Close, Hold and a
    // failed step.
    std::lock_guard<std::mutex> lock(mutex_);
    script_done_ = true;
    received_ = std::move(past);
  }
  // Records bytes until EOF or an error; EINTR retries. Each chunk is appended under the lock, so
  // Received can run meanwhile.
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
  conn_ = nullptr;
}

}  // namespace scripted
