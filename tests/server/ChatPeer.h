#pragma once
// A chat client for the server's tests on plain POSIX sockets: it speaks the protocol from
// bytes the test writes out itself, so the server is checked against nothing of its own.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tollos_test {

using namespace std::chrono_literals;

// One server message as it came: the kind, the name, and the list or the text.
struct ChatMessage {
  std::string kind;
  std::string name;
  std::vector<std::string> names;  // "LF", "LA", "LD"
  std::string text;                // "M"
  bool operator==(const ChatMessage&) const = default;
};

class ChatPeer {
 public:
  // Connects to 127.0.0.1:port; nullptr when nothing listens.
  static std::unique_ptr<ChatPeer> Connect(std::uint16_t port = 4080);
  ~ChatPeer();

  void Send(const std::string& bytes);
  void SendLine(const std::string& line) { Send(line + "\r\n"); }
  // "MSG", the count and the text.
  void SendPost(const std::string& text);

  // The next line without CR LF; nullopt when none comes within the limit or the connection ends.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = 5s);
  // Exactly n bytes, or nullopt.
  std::optional<std::string> ReadBytes(std::size_t n, std::chrono::milliseconds limit = 5s);
  std::optional<std::int32_t> ReadCount(std::chrono::milliseconds limit = 5s);
  // One whole server message, or nullopt.
  std::optional<ChatMessage> ReadMessage(std::chrono::milliseconds limit = 5s);

  // The server closed the connection within the limit with no byte (unread or new) before it.
  bool ClosedSilently(std::chrono::milliseconds limit = 5s);
  // No byte arrives within the limit and the connection stays open.
  bool Quiet(std::chrono::milliseconds limit);

  // The whole log-in up to the welcome list; the welcome list, or nullopt when any step failed.
  std::optional<ChatMessage> LogIn(const std::string& name, const std::string& password);
  // The handshake up to the password's reply, without the ready line; true when every reply
  // was "OK!".
  bool HandshakeUpToReady(const std::string& name, const std::string& password);

  void Close();
  int Fd() const { return fd_; }

 private:
  explicit ChatPeer(int fd) : fd_(fd) {}
  // Waits for more bytes; false on time-out or end of stream.
  bool Fill(std::chrono::steady_clock::time_point deadline);
  int fd_;
  std::string buffer_;
  bool ended_ = false;
};

// The bytes of a count, most significant first.
std::string CountBytes(std::int32_t count);

}  // namespace tollos_test
