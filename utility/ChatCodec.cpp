#include "ChatCodec.h"

#include <utility>

#include "ChatProtocol.h"
#include "forms/Strings.h"

namespace ChatCodec {

namespace {

// The next line of Bytes from At: its text without the LF and one CR before it, and where the
// line after it begins. False without an LF, or when the line is longer than MaxLine.
bool NextLine(std::string_view Bytes, std::size_t& At, std::string_view& Line,
              std::size_t MaxLine) {
  const std::size_t lf = Bytes.find('\n', At);
  if (lf == std::string_view::npos || lf - At > MaxLine) return false;
  std::size_t end = lf;
  if (end > At && Bytes[end - 1] == '\r') --end;
  Line = Bytes.substr(At, end - At);
  At = lf + 1;
  return true;
}

// The 8-bit line equals the token, each byte read as the code point of its value.
bool LineIs(std::string_view Line, std::u16string_view Token) {
  if (Line.size() != Token.size()) return false;
  for (std::size_t i = 0; i < Line.size(); ++i)
    if (static_cast<unsigned char>(Line[i]) != Token[i]) return false;
  return true;
}

bool IsListKindLine(std::string_view Line) {
  return LineIs(Line, ChatProtocol::WelcomeList) || LineIs(Line, ChatProtocol::UserLoggedIn) ||
         LineIs(Line, ChatProtocol::UserLoggedOut);
}

void AddCountedText(TIdMessageBytes& Message, std::u16string_view Text) {
  Message.AddInt32(static_cast<std::int32_t>(Text.size()));
  Message.AddString(Text);
}

}  // namespace

TIdMessageBytes ChatPostMessage(std::u16string_view Text) {
  TIdMessageBytes message;
  message.AddLine(ChatProtocol::ChatPost);
  AddCountedText(message, Text);
  return message;
}

TIdMessageBytes NameListMessage(const String& Kind, const String& UserName,
                                const std::vector<String>& Names) {
  TIdMessageBytes message;
  message.AddLine(Kind);
  message.AddLine(UserName);
  for (const String& name : Names) message.AddLine(name);
  message.AddLine(ChatProtocol::ListEnd);
  return message;
}

TIdMessageBytes ChatRelayMessage(const String& UserName, const String& Text) {
  TIdMessageBytes message;
  AddChatRelay(message, UserName, Text);
  return message;
}

void AddChatRelay(TIdMessageBytes& Message, const String& UserName, const String& Text) {
  Message.AddLine(ChatProtocol::ChatRelay);
  Message.AddLine(UserName);
  AddCountedText(Message, Text);
}

bool IsChatPost(const String& Line) { return Line == ChatProtocol::ChatPost; }

String ReadChatPostText(TIdIOHandler& IO) { return IO.ReadString(IO.ReadInt32()); }

bool HoldsChatPost(const TIdIOHandler& IO) { return IO.HoldsCountedRecord(ChatProtocol::ChatPost); }

void TReply::Clear() {
  Kind.clear();
  Name.clear();
  Data.clear();
}

bool IsListKind(const String& Kind) {
  return Kind == ChatProtocol::WelcomeList || Kind == ChatProtocol::UserLoggedIn ||
         Kind == ChatProtocol::UserLoggedOut;
}

void ReadReply(TIdIOHandler& IO, TReply& Reply) {
  Reply.Kind = IO.ReadLn();
  if (Reply.Kind.empty()) return;
  Reply.Name = IO.ReadLn();
  if (Reply.Name.empty()) return;
  if (!IsListKind(Reply.Kind)) {
    Reply.Data = ReadChatPostText(IO);
    return;
  }
  std::vector<String> names;
  std::size_t characters = 0;
  for (;;) {
    String line = IO.ReadLn();
    if (line.empty() || line == ChatProtocol::ListEnd) break;
    characters += line.size();
    // A list this long is a broken or hostile stream: dropped, and read on from here.
    if (names.size() == ChatProtocol::MaxListNames || characters > ChatProtocol::MaxListCharacters)
      return;
    names.push_back(std::move(line));
  }
  Reply.Data = StringsToCommaText(names);
}

bool HoldsWholeReply(std::string_view Received, std::size_t MaxLine) {
  std::size_t at = 0;
  std::string_view kind, name;
  if (!NextLine(Received, at, kind, MaxLine) || kind.empty()) return false;
  if (!NextLine(Received, at, name, MaxLine) || name.empty()) return false;
  if (IsListKindLine(kind)) {
    // Up to the list's end or an empty line; past the bounds ReadReply stops early, which
    // needs no wait either.
    for (std::string_view line;;) {
      if (!NextLine(Received, at, line, MaxLine)) return false;
      if (line.empty() || LineIs(line, ChatProtocol::ListEnd)) return true;
    }
  }
  if (Received.size() - at < 4) return false;
  const auto* count = reinterpret_cast<const unsigned char*>(Received.data() + at);
  const auto n =
      static_cast<std::int32_t>((std::uint32_t{count[0]} << 24) | (std::uint32_t{count[1]} << 16) |
                                (std::uint32_t{count[2]} << 8) | count[3]);
  if (n > ChatProtocol::MaxTextBytes) return false;
  return n < 1 || Received.size() - at - 4 >= static_cast<std::size_t>(n);
}

}  // namespace ChatCodec
