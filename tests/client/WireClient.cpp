/*
 * Speaks the chat log-in over a TCP socket to the local server on port 4080, then hands the socket
 * to a reader thread that appends every later byte to received_ under mutex_. LogIn must come
 * first; Received and Contains return copies and can be called from any thread, and Close stops
 * the reader before the socket is closed. SomeoneListensOn and WaitUntilLogInWorks let a test wait
 * until the server is ready.
 */
#include "WireClient.h"

#include "RawLines.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

WireClient::~WireClient() { Close(); }

// shutdown makes a blocked recv return, so the reader exits and join can finish; the descriptor is
// closed only after that, so the thread never reads from a closed or reused number.
void WireClient::Close() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool WireClient::ReadLine(std::string& line) {
  return ReadRawLine(fd_, pending_, line);
}

bool WireClient::LogIn(const std::string& name, const std::string& password) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A 10 s receive timeout bounds each handshake read; it is later set to {0, 0}, which means no
  // timeout, so the reader waits for data indefinitely.
  timeval timeout{10, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(4080);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  auto say = [&](const std::string& text) {
    std::string line = text + "\r\n";
    return send(fd_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  };
  // In the handshake, each OK! from the server is answered in turn with the name, the password and
  // finally OK!; any other reply fails the log-in.
  std::string reply;
  if (!ReadLine(reply) || reply != "OK!" || !say(name)) return false;
  if (!ReadLine(reply) || reply != "OK!" || !say(password)) return false;
  if (!ReadLine(reply) || reply != "OK!" || !say("OK!")) return false;
  timeval forever{0, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
  // Bytes already read past the last OK! line are the start of what came after the log-in.
  received_ = pending_;
  reader_ = std::thread([this] {
    // Thread: the wire client's reader.
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      // 0 means the server closed the connection or Close shut the socket down; either one ends
      // the thread.
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
    }
  });
  return true;
}

std::string WireClient::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool WireClient::Contains(const std::string& bytes) const {
  return Received().find(bytes) != std::string::npos;
}

bool SomeoneListensOn(int port) {
  char hexPort[8];
  // For example, port 4080 gives ":0FF0", the form in which these tables end a local address.
  std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(table);
    std::string line;
    // The first line of each table is a header.
    std::getline(file, line);
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A means listening; the port is matched whatever the local address.
      if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == hexPort) return true;
    }
  }
  return false;
}

bool WaitUntilLogInWorks(const std::string& password, std::chrono::steady_clock::time_point deadline) {
  // A log-in nobody else sees: no user is logged in yet to hear of its join and leave.
  while (std::chrono::steady_clock::now() < deadline) {
    // Each probe logs out in its destructor before the next try, 50 ms later.
    WireClient probe;
    if (probe.LogIn("probe", password)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
