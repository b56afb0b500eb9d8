#pragma once
// The chat protocol both programs speak: its tokens, its port and the limits each side keeps.
// Only this header names them; a change here is a change of the wire for server and client.
//
// Each token and each name stands alone on a line (8-bit text, CR LF), compared exactly.
// A count is a 32-bit signed integer, most significant byte first; a counted text is a count n
// and then n bytes of 8-bit text, none when n is below 1.
//
//   log-in:       server  AcceptReply | RefuseReply          (RefuseReply: no password set)
//                 client  name line        server  AcceptReply | RefuseReply
//                 client  password line    server  AcceptReply | RefuseReply
//                 client  ReadyAck                           (any other line: dropped)
//   client post:  ChatPost counted-text
//   server:       WelcomeList own-name name-list             (to the newcomer only)
//                 UserLoggedIn newcomer name-list            (to every other user)
//                 UserLoggedOut leaver name-list             (to every remaining user)
//                 ChatRelay sender counted-text              (to every user, the sender too)
//   name-list:    one line per logged-in user, in join order, then ListEnd
//
// A log-out is the close of the connection; nothing is written before it.
#include <cstddef>
#include <cstdint>

#include "sockets/IdGlobal.h"

namespace ChatProtocol {

inline constexpr char16_t AcceptReply[] = u"OK!";
inline constexpr char16_t RefuseReply[] = u"N/A";
// The client's last handshake line: the same token as AcceptReply.
inline constexpr char16_t ReadyAck[] = u"OK!";
inline constexpr char16_t ChatPost[] = u"MSG";
inline constexpr char16_t WelcomeList[] = u"LF";
inline constexpr char16_t UserLoggedIn[] = u"LA";
inline constexpr char16_t UserLoggedOut[] = u"LD";
inline constexpr char16_t ChatRelay[] = u"M";
inline constexpr char16_t ListEnd[] = u"@";

inline constexpr std::uint16_t Port = 4080;
// The server's backlog of connections not yet accepted.
inline constexpr int ListenQueue = 15;

// Applied by both sides to every connection before it reads or writes.
inline constexpr int RecvBufferSize = 4096;  // bytes, most taken in one receive
inline constexpr int SendBufferSize = 4096;  // bytes, chunk size of stream writes
inline constexpr int ReadTimeoutMs = 5000;   // per wait for new data, not per line
// The client's connect; the host name lookup before it is not bounded by it.
inline constexpr int ConnectTimeoutMs = 5000;

// Longest counted text: the most a client's message box holds. The socket layer refuses a
// larger count on every read, so the two must agree.
inline constexpr std::int32_t MaxTextBytes = 4096;
static_assert(MaxTextBytes == IdMaxCountedBytes, "the socket layer enforces the text limit");

// Longest chat name the server takes, the most a client's name box holds: every list message
// carries each name as a line, and a far longer one would pass the line limit of every reader.
inline constexpr std::size_t MaxNameLength = 256;

// The most a name list the client collects may hold: with names of up to MaxNameLength the
// largest honest list is 65,536 of them in 16 MiB. Anything beyond is a broken or hostile
// stream, and collecting it would cost memory without bound.
inline constexpr std::size_t MaxListNames = 65536;
inline constexpr std::size_t MaxListCharacters = 16u * 1024 * 1024;

}  // namespace ChatProtocol
