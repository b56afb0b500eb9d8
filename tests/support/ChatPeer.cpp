/*
 * Builds the test's chat client on RawPeer's line, count and byte reads. Connect opens the socket,
 * and HandshakeUpToReady answers the server's three "OK!" prompts with the name and then the
 * password. Join and LogIn finish with the ready line, and ReadMessage parses what the server
 * sends next.
 */
#include "ChatPeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

std::unique_ptr<ChatPeer> ChatPeer::Connect(std::uint16_t port) {
  int fd = ConnectDescriptor("127.0.0.1", port);
  if (fd < 0) return nullptr;
  int on = 1;
  // Turns off Nagle's algorithm so each small write leaves at once instead of waiting to be
  // coalesced.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::unique_ptr<ChatPeer>(new ChatPeer(fd));
}

void ChatPeer::SendPost(const std::string& text) {
  Send("MSG\r\n" + CountBytes(static_cast<std::int32_t>(text.size())) + text);
}

std::optional<ChatMessage> ChatPeer::ReadMessage(std::chrono::milliseconds limit) {
  ChatMessage message;
  auto kind = ReadLine(limit);
  auto name = kind ? ReadLine(limit) : std::nullopt;
  if (!name) return std::nullopt;
  message.kind = *kind;
  message.name = *name;
  // List kinds end at a lone "@" line and carry no count; every other kind carries a count, then
  // that many bytes.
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
  // A count of zero or below reads no bytes and leaves text empty.
  if (*count > 0) {
    auto text = ReadBytes(static_cast<std::size_t>(*count), limit);
    if (!text) return std::nullopt;
    message.text = *text;
  }
  return message;
}

bool ChatPeer::HandshakeUpToReady(const std::string& name, const std::string& password) {
  if (ReadLine() != "OK!") return false;
  SendLine(name);
  if (ReadLine() != "OK!") return false;
  SendLine(password);
  return ReadLine() == "OK!";
}

bool ChatPeer::Join(const std::string& name, const std::string& password) {
  if (!HandshakeUpToReady(name, password)) return false;
  SendLine("OK!");
  return true;
}

std::optional<ChatMessage> ChatPeer::LogIn(const std::string& name, const std::string& password) {
  if (!HandshakeUpToReady(name, password)) return std::nullopt;
  SendLine("OK!");
  auto welcome = ReadMessage();
  // Only a list whose name is the user's own counts as a welcome; anything else fails the log-in.
  if (!welcome || welcome->kind != "LF" || welcome->name != name) return std::nullopt;
  return welcome;
}
