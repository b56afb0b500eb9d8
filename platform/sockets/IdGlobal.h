#pragma once
// Values shared by the socket components: address families, text encoding, line policy and
// the limits that keep one connection from costing unbounded memory or time.
#include <chrono>
#include <cstddef>
#include <cstdint>

// Address family of a binding or of the client's connect.
enum TIdIPVersion { Id_IPv4, Id_IPv6 };

// Text encoding of lines and texts on a connection. Only the 8-bit one exists: one byte per
// UTF-16 code unit (its low 8 bits) when writing, every byte as the code point of its value
// when reading.
enum class TIdTextEncoding { EightBit };

// Defaults of every new connection: the values the chat protocol runs with.
inline constexpr int IdDefaultRecvBufferSize = 4096;  // most bytes one receive takes
inline constexpr int IdDefaultSendBufferSize = 4096;  // chunk size of direct writes
inline constexpr int IdDefaultReadTimeout = 5000;     // ms, per wait for new data
inline constexpr int IdDefaultMaxLineLength = 16384;  // bytes before the LF, a CR counted
inline constexpr int IdDefaultConnectTimeout = 5000;  // ms
inline constexpr int IdDefaultListenQueue = 15;

// Largest count a counted read accepts: the longest text a chat client can send. A larger
// count is a failed read that takes nothing, so no relay is bigger and a burst of the largest
// posts to every user stays far below IdOutputQueueLimit.
inline constexpr std::int32_t IdMaxCountedBytes = 4096;
// An output queue whose pending bytes pass this has failed and its connection is closed.
inline constexpr std::size_t IdOutputQueueLimit = 4u * 1024 * 1024;
// A peer that takes no byte for this long while bytes wait has failed (queued and direct writes).
inline constexpr int IdWriteStallTimeout = 5000;  // ms
// The write-stall bound every connection judges by: IdWriteStallTimeout, unless a test has
// shortened it. Any thread.
std::chrono::milliseconds IdWriteStallBound() noexcept;
// A shorter write-stall bound for every connection while it lives, so that a test of a peer
// that takes nothing waits a fraction of a second instead of the bound's seconds. The programs
// never make one; one at a time, made and ended on the test's thread before and after its
// connections write.
class TIdScopedWriteStallTimeout {
 public:
  explicit TIdScopedWriteStallTimeout(int Ms) noexcept;
  ~TIdScopedWriteStallTimeout();
  TIdScopedWriteStallTimeout(const TIdScopedWriteStallTimeout&) = delete;
  TIdScopedWriteStallTimeout& operator=(const TIdScopedWriteStallTimeout&) = delete;
};
// While a socket stays full, what its peer acknowledges is looked at this often, so a stall is
// judged from the last byte the peer took, not from the last send that succeeded.
inline constexpr int IdAcknowledgedLook = 100;  // ms
// While its own queue holds more than this, a connection reads no more of its own input.
inline constexpr std::size_t IdOwnQueueReadPause = 256u * 1024;
// A flood slows at its senders, and no reader that keeps pace is cut: while a queue holds
// more than IdHoldBackBytes and its reader keeps pace, the connections whose relays fill it
// read no more of their input, outside every lock, until it is down to IdResumeBytes; TCP
// then holds the flooding clients back. A reader keeps pace while it took bytes within
// IdLiveReaderWindow ms and took at least IdReaderFloorRate bytes a second over its last
// stretch of IdReaderPaceWindow ms; a slower one is not waited for and meets
// IdOutputQueueLimit, one that takes nothing meets IdWriteStallTimeout.
inline constexpr std::size_t IdHoldBackBytes = 1024u * 1024;
inline constexpr std::size_t IdResumeBytes = 512u * 1024;
inline constexpr std::size_t IdReaderFloorRate = 64u * 1024;  // bytes per second
inline constexpr int IdReaderPaceWindow = 250;                // ms
inline constexpr int IdLiveReaderWindow = 200;                // ms
// A combined pass under a broadcast lock ends once it has queued this many bytes for one
// recipient, so no recipient waits for more than this before its first byte is sent.
inline constexpr std::size_t IdMostPassBytes = 256u * 1024;
