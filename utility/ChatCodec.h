#pragma once
// The chat's messages as bytes, for both programs: every message either side writes is built
// here, and every message either side reads is read here, by the rules of ChatProtocol.h. No
// sockets or threads of its own: it builds TIdMessageBytes and reads through a TIdIOHandler.
//
//   post      ChatPost LF-line, count, text           (client to server, one write)
//   relay     ChatRelay, sender, count, text          (server to every user)
//   list      kind, name, a name per line, ListEnd    (WelcomeList, UserLoggedIn, UserLoggedOut)
//   reply     what the client reads after the log-in: kind, name, then for the list kinds the
//             names up to ListEnd or an empty line, for every other kind a counted text
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sockets/IdIOHandler.h"
#include "sockets/IdMessageBytes.h"
#include "system/Text.h"

namespace ChatCodec {

// --- Built.

// ChatPost and the text as a counted text: the count and the bytes from one reading of Text.
TIdMessageBytes ChatPostMessage(std::u16string_view Text);
// Kind WelcomeList, UserLoggedIn or UserLoggedOut: the kind, the name it is about, every name
// of Names, then ListEnd.
TIdMessageBytes NameListMessage(const String& Kind, const String& UserName,
                                const std::vector<String>& Names);
// ChatRelay, the sender's name, then the text as a counted text.
TIdMessageBytes ChatRelayMessage(const String& UserName, const String& Text);
// The same relay appended to Message, which may hold relays already: the bytes on the wire
// are those of the relays one after another.
void AddChatRelay(TIdMessageBytes& Message, const String& UserName, const String& Text);

// --- Read by the server, after the log-in.

// The line that begins a post (compared exactly: case, blanks and all).
bool IsChatPost(const String& Line);
// A post's counted text, right after its line. Throws what ReadInt32 and ReadString throw:
// a stalled or cut count or text, or a count above the protocol's limit.
String ReadChatPostText(TIdIOHandler& IO);
// True when a whole post (its line, count and text) is received already, so that ReadLn and
// ReadChatPostText take it without waiting.
bool HoldsChatPost(const TIdIOHandler& IO);

// --- Read by the client, after the log-in.

// One server message as the client reads it. Complete, and to be applied, only when all three
// parts are non-empty.
struct TReply {
  String Kind;
  String Name;
  String Data;  // the list kinds: the names as a comma text; any other kind: the text

  bool Complete() const { return !Kind.empty() && !Name.empty() && !Data.empty(); }
  bool Empty() const { return Kind.empty() && Name.empty() && Data.empty(); }
  void Clear();
};

bool IsListKind(const String& Kind);

// Reads one reply into Reply, which is empty, as far as it goes: the kind, then, when the kind
// is not empty, the name, then, when the name is not empty, the data. A name list past the
// client's bounds (ChatProtocol::MaxListNames, MaxListCharacters) is dropped where it passes
// them, leaving the data empty; the rest of it is read on as new replies. Throws what the
// reads throw; Reply then holds the parts read so far.
void ReadReply(TIdIOHandler& IO, TReply& Reply);

// True when Received (bytes not yet read, as they came) begins with one whole reply whose
// every read ReadReply can make without waiting. False when in doubt (a line over MaxLine, a
// count above the protocol's limit, an empty kind or name): the caller then reads as usual.
bool HoldsWholeReply(std::string_view Received,
                     std::size_t MaxLine = static_cast<std::size_t>(IdDefaultMaxLineLength));

}  // namespace ChatCodec
