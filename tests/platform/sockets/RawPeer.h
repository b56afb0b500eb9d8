#pragma once
// The far end of a test connection, on plain POSIX sockets, so the components are checked
// against bytes that nothing of ours produced or parsed.
#include <chrono>
#include <cstdint>
#include <string>

// A listening socket on 127.0.0.1 (or ::1) with an ephemeral port.
class RawListener {
 public:
  // receiveBuffer > 0 sets SO_RCVBUF, which accepted sockets inherit.
  explicit RawListener(bool ipv6 = false, int receiveBuffer = 0);
  ~RawListener();
  std::uint16_t Port() const { return port_; }
  // Waits up to 5 s for one connection; returns its descriptor.
  int Accept();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// One connected socket, owned.
class RawPeer {
 public:
  explicit RawPeer(int fd) : fd_(fd) {}
  RawPeer(RawPeer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Connects to host:port (an IPv4 or IPv6 literal); receiveBuffer > 0 sets SO_RCVBUF first.
  static RawPeer Connect(const char* host, std::uint16_t port, int receiveBuffer = 0);

  int Fd() const { return fd_; }
  void Send(const std::string& bytes);
  // Collects exactly n bytes, or fewer when the connection ends or the time runs out.
  std::string Receive(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when the peer has closed (end of stream or reset) within the limit; bytes that
  // come meanwhile are discarded.
  bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when no byte arrives within the limit.
  bool Silent(std::chrono::milliseconds limit);
  void ShutdownWrite();
  void Close();

 private:
  int fd_;
};

// Bytes from a list of hexadecimal pairs, e.g. "4D 53 47 0D 0A".
std::string Hex(const char* pairs);
// Counts of this process's open descriptors and threads.
int OpenDescriptorCount();
int ThreadCount();
