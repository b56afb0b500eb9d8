#pragma once
// The I/O handler of one TCP connection: buffered line, count and text reads with the chat's
// framing rules, direct writes, and an output queue that other threads append shared messages
// to and that the connection's own thread sends while it waits in its reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sockets/IdException.h"
#include "sockets/IdGlobal.h"
#include "sockets/IdMessageBytes.h"
#include "sockets/IdSocketHandle.h"
#include "sockets/IdSendList.h"
#include "system/Text.h"

namespace idsockets_detail {
class SocketCore;
struct Access;
}  // namespace idsockets_detail

// Threads: settings are changed by the thread that owns the connection before it shares it.
// Reads and Connected() belong to one reading thread at a time. Direct writes belong to one
// writing thread at a time (they are serialised with the queue's sending internally).
// WriteQueued, Close and QueuedBytes may be called from any thread at any time; a close wakes
// a blocked read or write at once and the descriptor is released only when no call holds it.
class TIdIOHandler {
 public:
  TIdIOHandler();
  ~TIdIOHandler();
  TIdIOHandler(const TIdIOHandler&) = delete;
  TIdIOHandler& operator=(const TIdIOHandler&) = delete;

  // --- Per-connection settings (owner thread, before reading or writing). The defaults are
  // --- the protocol's values; out-of-range values throw std::invalid_argument.
  void SetDefStringEncoding(TIdTextEncoding encoding);
  // Most bytes taken from the socket by one receive (1 .. 1 MiB).
  void SetRecvBufferSize(int bytes);
  int RecvBufferSize() const noexcept { return recvBufferSize_; }
  // Chunk size of direct writes (1 .. 1 MiB).
  void SetSendBufferSize(int bytes);
  int SendBufferSize() const noexcept { return sendBufferSize_; }
  // Longest wait for new data in any read, in ms (0 .. ; applies to each wait, not to a whole read).
  void SetReadTimeout(int milliseconds);
  int ReadTimeout() const noexcept { return readTimeout_; }
  // Most bytes before the LF of a line, a CR counted (1 .. 1 MiB).
  void SetMaxLineLength(int bytes);

  // --- Reads (reading thread). Each takes bytes already received before it waits; while
  // --- waiting it also sends this connection's output queue.
  // The next line without its LF and one CR before it. The empty line when a wait lasts
  // ReadTimeout ms (bytes received so far stay for the next read). Throws
  // EIdReadLnMaxLineLengthExceeded over the limit, EIdConnClosedGracefully when the peer
  // closed before the LF, EIdNotConnected after this side closed, EIdSocketError.
  String ReadLn();
  // A 32-bit count, most significant byte first. Throws EIdReadTimeout when a wait lasts
  // ReadTimeout ms, EIdConnClosedGracefully, EIdNotConnected, EIdSocketError.
  std::int32_t ReadInt32();
  // A text of count bytes; the empty text without reading when count < 1. Throws
  // EIdCountTooLarge above IdMaxCountedBytes, taking nothing, else as ReadInt32. Never
  // allocates for bytes that have not arrived.
  String ReadString(std::int32_t count);
  // True when the bytes received and not yet read already hold a whole record of line, a
  // count of at most IdMaxCountedBytes and that many bytes (none below 1): ReadLn, ReadInt32
  // and ReadString then read it without waiting. Looks only; reading thread.
  bool HoldsCountedRecord(std::u16string_view line) const noexcept;
  // The bytes received and not yet read, as they came, for a look ahead of whole messages;
  // valid until the next read. Looks only; reading thread.
  std::string_view Unread() const noexcept;
  // Takes in what the socket holds already, without waiting: one receive of at most
  // RecvBufferSize bytes. True when bytes came; false when none wait, the peer has closed or
  // the receive failed (the next read meets that). Reading thread.
  bool ReceiveHeld();

  // --- Direct writes (writing thread): the bytes go straight to the socket, after anything
  // --- still queued. Each fails with EIdWriteTimeout (and closes the connection) when the
  // --- peer takes no byte for IdWriteStallTimeout ms; EIdNotConnected, EIdSocketError.
  // The text's 8-bit bytes, then CR LF, in one send.
  void WriteLn(std::u16string_view text);
  // 4 bytes, most significant first.
  void Write(std::int32_t value);
  // The text's 8-bit bytes only; nothing for the empty text.
  void Write(std::u16string_view text);
  // Prebuilt bytes (several lines, a count and a text in one send).
  void Write(const TIdMessageBytes& message);

  // --- Output queue (any thread).
  // Appends the message to this connection's queue and returns at once. When the queue was
  // empty the connection is added to sends, whose Send() after the caller has released its
  // locks sends what the socket takes and leaves the rest to the connection's own thread,
  // waking it. Otherwise whoever is sending the queue sends the message too. Returns false,
  // queueing nothing, when the connection is closed; when the queue's pending bytes would pass
  // IdOutputQueueLimit it closes the connection and returns false. Never blocks on the network.
  bool WriteQueued(TIdMessageBytes& message, TIdSendList& sends);
  // The same, sending at once.
  bool WriteQueued(TIdMessageBytes& message);
  // Sends as much of the queue as the socket takes now, without waiting, and applies the
  // queue's bounds. For the owner while it is busy outside a read.
  void SendQueued();
  // The owner's thread, after sends was sent: when a queue it wrote to is far behind and its
  // reader keeps pace, this connection reads no more of its input until that queue has room
  // (see IdHoldBackBytes). Holds no lock and never waits here: the pause is in the reads.
  void HoldReadsBehind(TIdSendList& sends) noexcept;
  // Bytes queued and not yet handed to the system.
  std::size_t QueuedBytes() const noexcept;

  // --- State.
  // True while open; after the peer's close, true as long as bytes it sent remain unread;
  // false once this side has closed, whatever remains. Reading thread (it looks at the read
  // buffer; it only peeks at the socket, so it takes in nothing).
  bool Connected();
  // Closes the connection without writing anything: wakes blocked calls (shutdown), drops
  // the queue; the descriptor goes when no call holds it. Any thread; a second call does nothing.
  void Close() noexcept;

  // The connection's addresses; valid while the connection is open and after it closed.
  TIdSocketHandle* const Binding = &binding_;

 private:
  friend struct idsockets_detail::Access;

  enum class WaitResult { Data, TimedOut, PeerClosed };
  WaitResult ReceiveMore();
  void MakeRoom();  // room for one receive after tail_
  void WriteBytes(std::string_view bytes);

  std::shared_ptr<idsockets_detail::SocketCore> core_;
  TIdSocketHandle binding_;

  TIdTextEncoding encoding_ = TIdTextEncoding::EightBit;
  int recvBufferSize_ = IdDefaultRecvBufferSize;
  int sendBufferSize_ = IdDefaultSendBufferSize;
  int readTimeout_ = IdDefaultReadTimeout;
  int maxLineLength_ = IdDefaultMaxLineLength;

  // Reading thread only: received bytes not yet taken, buffer_[head_, tail_).
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::size_t scanned_ = 0;  // bytes after head_ known to hold no LF
  bool peerClosed_ = false;  // the peer's end of stream has been received
};
