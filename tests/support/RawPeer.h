#pragma once
// The far end of a test connection, on plain POSIX sockets, so the code under test is checked
// against bytes that nothing of ours produced or parsed. The one plain-socket peer of every
// layer's tests; ChatPeer speaks the chat on top of it. Reads and writes may run on two
// threads at once; each of them on one thread only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A listening socket on 127.0.0.1 (or ::1) with an ephemeral port, or the port given.
class RawListener {
 public:
  // receiveBuffer > 0 sets SO_RCVBUF, which accepted sockets inherit. A port given is bound
  // with SO_REUSEADDR, so a listener that follows another in one test process gets it too.
  explicit RawListener(bool ipv6 = false, int receiveBuffer = 0, std::uint16_t port = 0);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  std::uint16_t Port() const { return port_; }
  // For a poll beside other descriptors; Accept then takes the connection at once.
  int Fd() const { return fd_; }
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
  RawPeer(RawPeer&& other) noexcept;
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Connects to host:port (an IPv4 or IPv6 literal); receiveBuffer > 0 sets SO_RCVBUF first.
  // Throws when nothing listens.
  static RawPeer Connect(const char* host, std::uint16_t port, int receiveBuffer = 0);
  // The same, without throwing: the descriptor, or -1.
  static int ConnectDescriptor(const char* host, std::uint16_t port, int receiveBuffer = 0);

  int Fd() const { return fd_; }
  // The ports of this end and of the other.
  std::uint16_t LocalPort() const;
  std::uint16_t RemotePort() const;
  // Sends all of Bytes; throws when the other end has gone.
  void Send(const std::string& bytes);
  // Sends all of Bytes; false when the other end has gone.
  bool TrySend(const std::string& bytes);

  // Collects exactly n bytes, or fewer when the connection ends or the time runs out.
  std::string Receive(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The next line without its LF and one CR before it; nullopt when none comes within the
  // limit or the connection ends.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Exactly n bytes, or nullopt.
  std::optional<std::string> ReadBytes(std::size_t n,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5));
  // A 32-bit count, most significant byte first, or nullopt.
  std::optional<std::int32_t> ReadCount(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Every byte come so far and not yet read, without waiting; it stays unread.
  std::string Received();
  bool Contains(const std::string& bytes) { return Received().find(bytes) != std::string::npos; }

  // True when the peer has closed (end of stream or reset) within the limit; bytes that
  // come meanwhile are discarded.
  bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The peer closed within the limit with no byte (unread or new) before it.
  bool ClosedSilently(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when no byte arrives within the limit and the connection stays open.
  bool Silent(std::chrono::milliseconds limit);
  void ShutdownWrite();
  void Close();

 private:
  // Waits for more bytes until the deadline (none: only those there now); false on time-out
  // or end of stream.
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int fd_;
  std::string buffer_;  // received, not yet read
  bool ended_ = false;  // the peer closed
};

// One socket of the kernel's TCP tables (/proc/net/tcp and tcp6), as the tests look at it.
struct TcpSocket {
  std::uint16_t localPort = 0, remotePort = 0;
  std::string state;             // two hexadecimal digits: "0A" listens, "08" CLOSE_WAIT
  std::size_t receiveQueue = 0;  // bytes received, not yet read by the owner
};
std::vector<TcpSocket> TcpSockets();

// Waits until the loopback socket with these ports holds Unread bytes not yet read by its
// owner and, when PeerClosed, has seen its peer's close (from /proc/net/tcp and tcp6); false
// after Limit.
bool WaitUntilSocketHolds(std::uint16_t localPort, std::uint16_t remotePort, std::size_t unread,
                          bool peerClosed,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

// The bytes of a count, most significant first.
std::string CountBytes(std::int32_t count);
// Bytes from a list of hexadecimal pairs, e.g. "4D 53 47 0D 0A".
std::string Hex(const char* pairs);
// Counts of this process's open descriptors and threads.
int OpenDescriptorCount();
int ThreadCount();
