#pragma once
// A chat user on the plain-socket peer: it speaks the protocol from bytes the test writes out
// itself, so neither program is checked against anything of its own.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RawPeer.h"

// One server message as it came: the kind, the name, and the list or the text.
struct ChatMessage {
  std::string kind;
  std::string name;
  std::vector<std::string> names;  // "LF", "LA", "LD"
  std::string text;                // "M"
  bool operator==(const ChatMessage&) const = default;
};

class ChatPeer : public RawPeer {
 public:
  // Connects to 127.0.0.1:port; nullptr when nothing listens.
  static std::unique_ptr<ChatPeer> Connect(std::uint16_t port = 4080);

  // A server that has gone is told by the reads that follow, so a send never throws.
  void Send(const std::string& bytes) { TrySend(bytes); }
  void SendLine(const std::string& line) { Send(line + "\r\n"); }
  // "MSG", the count and the text.
  void SendPost(const std::string& text);

  // One whole server message, or nullopt.
  std::optional<ChatMessage> ReadMessage(std::chrono::milliseconds limit = std::chrono::seconds(5));

  // The whole log-in up to the welcome list; the welcome list, or nullopt when any step failed.
  std::optional<ChatMessage> LogIn(const std::string& name, const std::string& password);
  // The whole log-in, the welcome list and all that follows left unread (Received shows them);
  // false when any step was refused.
  bool Join(const std::string& name, const std::string& password);
  // The handshake up to the password's reply, without the ready line; true when every reply
  // was "OK!".
  bool HandshakeUpToReady(const std::string& name, const std::string& password);

 private:
  explicit ChatPeer(int fd) : RawPeer(fd) {}
};
