#pragma once
// Values shared by the socket components: address families, text encoding, line policy and
// the limits that keep one connection from costing unbounded memory or time.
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
// While its own queue holds more than this, a connection reads no more of its own input.
inline constexpr std::size_t IdOwnQueueReadPause = 256u * 1024;
// A sender waits for a reader whose queue holds more than this while it still takes bytes
// (it took some within the last IdSlowReaderProgress ms), for at most IdSlowReaderWait ms per
// broadcast (TIdWakeList::WaitForReaders).
inline constexpr std::size_t IdSlowReaderBytes = 1024u * 1024;
inline constexpr int IdSlowReaderProgress = 200;  // ms
inline constexpr int IdSlowReaderWait = 250;      // ms
