/*
 * A test client on a loopback TCP socket. Received bytes collect in buffer_, and ReadLine,
 * ReadBytes and ReadCount take lines, exact byte counts and four-byte big-endian counts off its
 * front. When the buffer runs short they call Fill, which waits for more bytes until a deadline
 * set once per call. ReadMessage builds on these. Once recv reports an end or an error, ended_
 * stays set and every later Fill returns false; this is how ClosedSilently and Quiet tell a closed
 * connection from an open, silent one. LogIn runs the handshake, sends the ready line and checks
 * the welcome list.
 */
#include "ChatPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tollos_test {

// The count is split most significant byte first: 3 becomes 00 00 00 03. A negative count wraps
// through uint32, so -1 becomes four 0xFF bytes.
std::string CountBytes(std::int32_t count) {
  auto value = static_cast<std::uint32_t>(count);
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::unique_ptr<ChatPeer> ChatPeer::Connect(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return nullptr;
  }
  int on = 1;
  // Without TCP_NODELAY the stack may hold a small write back; the result of setsockopt is
  // ignored.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::unique_ptr<ChatPeer>(new ChatPeer(fd));
}

ChatPeer::~ChatPeer() { Close(); }

void ChatPeer::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ChatPeer::Send(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
    ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    // On EINTR the same offset is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // The server has gone; the reads that follow tell.
    at += static_cast<size_t>(n);
  }
}

void ChatPeer::SendPost(const std::string& text) {
  Send("MSG\r\n" + CountBytes(static_cast<std::int32_t>(text.size())) + text);
}

// Appends at most one recv's worth of bytes per call and returns true as soon as any arrive.
bool ChatPeer::Fill(std::chrono::steady_clock::time_point deadline) {
  if (ended_ || fd_ < 0) return false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on each pass, so EINTR retries do not extend the deadline.
    // duration_cast truncates, so less than 1 ms left counts as expired.
    if (left.count() <= 0) return false;
    pollfd waiting{fd_, POLLIN, 0};
    int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll time-out returns 0; that, or an error other than EINTR, returns false without setting
    // ended_.
    if (ready <= 0) return false;
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv gives 0 on an orderly close; that or an error marks the stream as ended for good.
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

std::optional<std::string> ChatPeer::ReadLine(std::chrono::milliseconds limit) {
  // One deadline covers all the Fill calls this line needs.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      // Only one trailing CR is removed, so a line ending in a bare LF is accepted as well.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, lf + 1);
      return line;
    }
    if (!Fill(deadline)) return std::nullopt;
  }
}

std::optional<std::string> ChatPeer::ReadBytes(std::size_t n, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // On time-out the partial bytes stay in buffer_ for the next read.
  while (buffer_.size() < n)
    if (!Fill(deadline)) return std::nullopt;
  std::string bytes = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return bytes;
}

std::optional<std::int32_t> ChatPeer::ReadCount(std::chrono::milliseconds limit) {
  auto bytes = ReadBytes(4, limit);
  if (!bytes) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
  // Reverses CountBytes: the first byte is the most significant.
  return static_cast<std::int32_t>(std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                                   std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]));
}

std::optional<ChatMessage> ChatPeer::ReadMessage(std::chrono::milliseconds limit) {
  ChatMessage message;
  auto kind = ReadLine(limit);
  // Each ReadLine starts its own limit, so a whole message may take longer than one limit.
  auto name = kind ? ReadLine(limit) : std::nullopt;
  if (!name) return std::nullopt;
  message.kind = *kind;
  message.name = *name;
  // The list kinds carry name lines up to a line "@"; every other kind carries a count and text.
  if (message.kind == "LF" || message.kind == "LA" || message.kind == "LD") {
    for (;;) {
      auto entry = ReadLine(limit);
      if (!entry) return std::nullopt;
      if (*entry == "@") return message;
      message.names.push_back(*entry);
    }
  }
  auto count = ReadCount(limit);
  if (!count) return std::nullopt;
  // A count of zero or less reads no text, so text stays empty. This is the case for an empty
  // relay.
  if (*count > 0) {
    auto text = ReadBytes(static_cast<std::size_t>(*count), limit);
    if (!text) return std::nullopt;
    message.text = *text;
  }
  return message;
}

bool ChatPeer::ClosedSilently(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Fill is called only while nothing is buffered; it stops at the first byte, at a time-out or at
  // the end of the stream.
  while (buffer_.empty() && Fill(deadline)) {
  }
  return buffer_.empty() && ended_;
}

bool ChatPeer::Quiet(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (buffer_.empty() && Fill(deadline)) {
  }
  // A stream that has ended counts as not quiet, just as any byte that arrives does.
  return buffer_.empty() && !ended_;
}

bool ChatPeer::HandshakeUpToReady(const std::string& name, const std::string& password) {
  // A ReadLine that gives nullopt compares unequal to "OK!", so a time-out also fails the
  // handshake.
  if (ReadLine() != "OK!") return false;
  SendLine(name);
  if (ReadLine() != "OK!") return false;
  SendLine(password);
  return ReadLine() == "OK!";
}

std::optional<ChatMessage> ChatPeer::LogIn(const std::string& name, const std::string& password) {
  if (!HandshakeUpToReady(name, password)) return std::nullopt;
  SendLine("OK!");
  auto welcome = ReadMessage();
  // The welcome must be an "LF" list addressed to the name that just logged in.
  if (!welcome || welcome->kind != "LF" || welcome->name != name) return std::nullopt;
  return welcome;
}

}  // namespace tollos_test
