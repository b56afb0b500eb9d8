/*
 * Reads and writes one connection for its own thread, over a shared SocketCore. Received bytes sit
 * in buffer_ between head_ and tail_. ReadLn, ReadInt32 and ReadString take bytes from there and
 * call ReceiveMore only when the buffer lacks what they need. ReceiveMore is where the thread
 * waits: each round it sends its own queue through Pump, then receives or polls until data, the
 * peer's close or the read timeout. Direct writes go to SendDirect; WriteQueued queues a shared
 * message and notes in a TIdSendList what must be sent afterwards.
 */
#include "sockets/IdIOHandler.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "sockets/SocketCore.h"
#include "sockets/Text8Bit.h"

using idsockets_detail::Clock;
using idsockets_detail::SocketCore;

namespace {

constexpr int kMaxSetting = 1024 * 1024;

// Throws std::invalid_argument naming the setting for any value outside 1..kMaxSetting.
int CheckedSize(int bytes, const char* what) {
  if (bytes < 1 || bytes > kMaxSetting) throw std::invalid_argument(what);
  return bytes;
}

// Rounds up, so poll() does not return just short of the deadline and cost one more round: 0.3 ms
// left gives 1, and a passed deadline gives 0. The 1,000,000 ms cap keeps the value within poll's
// int.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// Most protocol lines are a few bytes long: the first eight bytes are looked at as one word,
// so a short line costs no call; anything longer goes to memchr.
inline const char* FindLf(const char* from, const char* end) {
  const std::size_t size = static_cast<std::size_t>(end - from);
  if (size == 0) return nullptr;
  // Only on a little-endian machine is the lowest byte of the loaded word the first in memory; on
  // other machines memchr does the whole search.
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= 8) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      const std::uint64_t x = word ^ (kOnes * '\n');
      // The lowest marked byte is the first LF (marks above it may be false).
      const std::uint64_t marks = (x - kOnes) & ~x & (kOnes << 7);
      // A marked byte k sets bit 8k+7, so the trailing-zero count shifted right by three gives k.
      // An LF at byte 2 marks bit 23, and 23 >> 3 is 2.
      if (marks != 0) return from + (std::countr_zero(marks) >> 3);
      if (size == 8) return nullptr;
      return static_cast<const char*>(std::memchr(from + 8, '\n', size - 8));
    }
  }
  return static_cast<const char*>(std::memchr(from, '\n', size));
}

// The 32-bit count at from, most significant byte first.
inline std::int32_t CountAt(const char* from) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(from);
  // The bytes 00 00 01 00 give 256; a first byte of 0x80 or more gives a negative count.
  return static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) |
                                   (std::uint32_t{bytes[1]} << 16) |
                                   (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
}

// Lines shorter than this fit in String's own storage.
constexpr std::size_t kShortLine = 8;

}  // namespace

TIdIOHandler::TIdIOHandler() = default;

TIdIOHandler::~TIdIOHandler() { Close(); }

void TIdIOHandler::SetDefStringEncoding(TIdTextEncoding encoding) { encoding_ = encoding; }
void TIdIOHandler::SetRecvBufferSize(int bytes) {
  recvBufferSize_ = CheckedSize(bytes, "RecvBufferSize");
}
void TIdIOHandler::SetSendBufferSize(int bytes) {
  sendBufferSize_ = CheckedSize(bytes, "SendBufferSize");
}
void TIdIOHandler::SetReadTimeout(int milliseconds) {
  if (milliseconds < 0) throw std::invalid_argument("ReadTimeout");
  readTimeout_ = milliseconds;
}
void TIdIOHandler::SetMaxLineLength(int bytes) {
  maxLineLength_ = CheckedSize(bytes, "MaxLineLength");
}

// Leaves at least recvBufferSize_ free bytes after tail_. It first moves the unread bytes to the
// front and grows the buffer only if that is not enough. With room 4096, head_ 10000 and tail_
// 16000 in a 16384-byte buffer, the move leaves tail_ at 6000 with 10384 bytes free. Pointers into
// the buffer do not survive this, but scanned_ counts from head_ and stays right.
void TIdIOHandler::MakeRoom() {
  const std::size_t room = static_cast<std::size_t>(recvBufferSize_);
  if (head_ == tail_) head_ = tail_ = 0;
  if (capacity_ - tail_ < room) {
    if (head_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + head_, tail_ - head_);
      tail_ -= head_;
      head_ = 0;
    }
    if (capacity_ - tail_ < room) {
      // Room for several receives, so leftovers of a line are seldom moved.
      std::size_t grown = std::max({capacity_ * 2, tail_ + room, 4 * room, std::size_t{16384}});
      std::unique_ptr<char[]> bigger(new char[grown]);
      if (tail_ > 0) std::memcpy(bigger.get(), buffer_.get(), tail_);
      buffer_ = std::move(bigger);
      capacity_ = grown;
    }
  }
}

// One non-blocking receive that neither waits nor sends the queue. It returns false for no bytes
// or a closed side; an error is not reported here.
bool TIdIOHandler::ReceiveHeld() {
  if (!core_ || peerClosed_) return false;
  MakeRoom();
  SocketCore::Use use(*core_);
  const int fd = use.Fd();
  if (fd < 0 || core_->IsClosed()) return false;
  ssize_t got;
  do {
    got =
        ::recv(fd, buffer_.get() + tail_, static_cast<std::size_t>(recvBufferSize_), MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got > 0) tail_ += static_cast<std::size_t>(got);
  // From here on, a read throws EIdConnClosedGracefully once the buffer lacks what it needs.
  if (got == 0) peerClosed_ = true;
  return got > 0;  // an error is met by the next read
}

// Polls the socket and the wake descriptor until the earliest of four times: the read deadline,
// the end of a hold, the write-stall bound, and the next look at acknowledged bytes. Returns Data,
// PeerClosed or TimedOut. Throws EIdNotConnected once this side has closed, and a system error for
// any other failure.
TIdIOHandler::WaitResult TIdIOHandler::ReceiveMore() {
  if (!core_) throw EIdNotConnected();
  SocketCore& core = *core_;
  const std::size_t room = static_cast<std::size_t>(recvBufferSize_);
  MakeRoom();
  auto deadline = Clock::now() + std::chrono::milliseconds(readTimeout_);
  bool forceReceive = false;
  // Receive at once (bytes may have come while nobody polled), then only when poll() says the
  // socket is readable: a wake-up to send the own queue costs no receive that cannot succeed.
  bool mayReceive = true;
  for (;;) {
    SocketCore::Use use(core);
    const int fd = use.Fd();
    if (fd < 0) throw EIdNotConnected();
    // The send is tried before any stall is judged (Pump does both, in that order).
    const SocketCore::SendState sent = core.Pump();
    if (core.IsClosed()) throw EIdNotConnected();
    auto now = Clock::now();
    // Reads pause while the own queue is long, or while a queue that this connection's relays
    // fill is far behind and its reader keeps pace: a fast sender is slowed instead of its
    // readers cut.
    auto heldUntil = Clock::time_point::max();
    const bool ownLong = core.OwnQueueLong();
    const bool held = core.ReadsHeld(now, heldUntil);
    const bool paused = (ownLong || held) && !forceReceive;
    if (!paused && mayReceive) {
      ssize_t got = ::recv(fd, buffer_.get() + tail_, room, MSG_DONTWAIT);
      if (got > 0) {
        tail_ += static_cast<std::size_t>(got);
        return WaitResult::Data;
      }
      if (got == 0) {
        if (core.IsClosed()) throw EIdNotConnected();
        peerClosed_ = true;
        return WaitResult::PeerClosed;
      }
      int error = errno;
      if (error == EINTR) continue;
      // EAGAIN means nothing has come yet and goes on to poll(); any other error is thrown.
      if (error != EAGAIN && error != EWOULDBLOCK) {
        if (core.IsClosed()) throw EIdNotConnected();
        idsockets_detail::ThrowSystemError(error, "recv");
      }
    } else if (paused) {
      // Time spent held back is not time spent waiting for the peer.
      deadline = now + std::chrono::milliseconds(readTimeout_);
    }
    forceReceive = false;
    now = Clock::now();
    if (now >= deadline) return WaitResult::TimedOut;
    // A thread paused by a hold wakes when the hold may end, to look again. Because the deadline
    // moves forward in every paused round, a paused read never times out.
    auto until = std::min(deadline, paused && held ? heldUntil : deadline);
    if (core.Pending() > 0) {
      auto stall = core.LastProgress() + IdWriteStallBound();
      if (stall < until) until = stall;
    }
    const bool full = sent == SocketCore::SendState::Full;
    // A full socket's acknowledged bytes are looked at now and then (Pump does it).
    if (full) until = std::min(until, now + std::chrono::milliseconds(IdAcknowledgedLook));
    // A paused socket is not polled for input, so waiting bytes do not wake it round after round;
    // hangups and errors are reported anyway.
    pollfd fds[2] = {{fd, static_cast<short>((paused ? 0 : POLLIN) | (full ? POLLOUT : 0)), 0},
                     {core.WakeFd(), POLLIN, 0}};
    int ready = ::poll(fds, 2, MillisecondsUntil(until));
    if (ready < 0 && errno != EINTR) idsockets_detail::ThrowSystemError(errno, "poll");
    // A wake-up that only asks this thread to send its queue leads to no receive. A paused round
    // may receive as soon as the pause ends.
    mayReceive = ready < 0 || paused || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (ready > 0 && (fds[1].revents & POLLIN)) core.ClearWake();
    // A hangup or error seen while paused forces one receive in the next round, so it is met
    // without waiting for the hold to end.
    if (ready > 0 && paused && (fds[0].revents & (POLLHUP | POLLERR))) forceReceive = true;
  }
}

// Returns the bytes before the next LF, minus one CR just before it, each byte as one code point.
// For "hi\r\n", length is 3, the text is 2 code units long, and head_ moves 4. A timeout returns
// the empty string, the same value as an empty line.
String TIdIOHandler::ReadLn() {
  if (!core_ || core_->IsClosed()) throw EIdNotConnected();
  const std::size_t limit = static_cast<std::size_t>(maxLineLength_);
  for (;;) {
    const char* begin = buffer_.get() + head_;
    const std::size_t available = tail_ - head_;
    // Only the bytes not looked at by an earlier call: a long line arriving in pieces is
    // scanned once.
    const char* lf = FindLf(begin + scanned_, begin + available);
    if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(lf - begin);
      // A line that is too long is left in the buffer, since head_ has not moved yet.
      if (length > limit) throw EIdReadLnMaxLineLengthExceeded();
      std::size_t textLength = length > 0 && begin[length - 1] == '\r' ? length - 1 : length;
      head_ += length + 1;
      scanned_ = 0;
      if (textLength < kShortLine) {
        // Fits the string's own storage: no allocation, no call.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(begin);
        return String(bytes, bytes + textLength);  // every byte is the code point of its value
      }
      String line(textLength, u'\0');
      idsockets_detail::WidenEightBit(line.data(), begin, textLength);
      return line;
    }
    scanned_ = available;
    // The bytes already exceed the limit without an LF, so this throws before waiting for more.
    if (available > limit) throw EIdReadLnMaxLineLengthExceeded();
    if (peerClosed_) throw EIdConnClosedGracefully();
    if (ReceiveMore() == WaitResult::TimedOut) return String();
  }
}

// Unlike ReadLn, a timeout here throws EIdReadTimeout.
std::int32_t TIdIOHandler::ReadInt32() {
  if (!core_ || core_->IsClosed()) throw EIdNotConnected();
  while (tail_ - head_ < 4) {
    if (peerClosed_) throw EIdConnClosedGracefully();
    if (ReceiveMore() == WaitResult::TimedOut) throw EIdReadTimeout();
  }
  const std::int32_t value = CountAt(buffer_.get() + head_);
  head_ += 4;
  scanned_ = 0;
  return value;
}

// A count below 1 reads nothing, and a count over IdMaxCountedBytes throws before any byte is
// taken. Otherwise bytes are widened as they arrive, over as many receives as needed, each bounded
// by the read timeout.
String TIdIOHandler::ReadString(std::int32_t count) {
  if (count < 1) return String();
  if (count > IdMaxCountedBytes) throw EIdCountTooLarge(count);
  if (!core_ || core_->IsClosed()) throw EIdNotConnected();
  String text;
  std::size_t missing = static_cast<std::size_t>(count);
  for (;;) {
    std::size_t take = std::min(missing, tail_ - head_);
    idsockets_detail::AppendFromEightBit(text, std::string_view(buffer_.get() + head_, take));
    head_ += take;
    scanned_ = 0;
    missing -= take;
    if (missing == 0) return text;
    if (peerClosed_) throw EIdConnClosedGracefully();
    if (ReceiveMore() == WaitResult::TimedOut) throw EIdReadTimeout();
  }
}

// Tells, without receiving, whether a whole record is already buffered: a line equal to line, a
// 4-byte count, then that many bytes. For line "MSG" and the 12 bytes MSG CR LF 00 00 00 03 abc,
// length is 4, rest is 7 and count is 3, and 7 - 4 >= 3 holds, so the answer is true.
bool TIdIOHandler::HoldsCountedRecord(std::u16string_view line) const noexcept {
  const char* begin = buffer_.get() + head_;
  const std::size_t available = tail_ - head_;
  const char* lf = FindLf(begin, begin + available);
  if (lf == nullptr) return false;
  const std::size_t length = static_cast<std::size_t>(lf - begin);
  const std::size_t textLength = length > 0 && begin[length - 1] == '\r' ? length - 1 : length;
  if (textLength != line.size()) return false;
  // Each byte is read as the code point of its value.
  for (std::size_t i = 0; i < textLength; ++i)
    if (static_cast<unsigned char>(begin[i]) != line[i]) return false;
  const std::size_t rest = available - length - 1;
  if (rest < 4) return false;
  const std::int32_t count = CountAt(lf + 1);
  if (count > IdMaxCountedBytes) return false;
  return rest - 4 >= (count < 1 ? 0u : static_cast<std::size_t>(count));
}

// Valid only until the next receive moves or grows the buffer.
std::string_view TIdIOHandler::Unread() const noexcept {
  if (tail_ == head_) return {};
  return std::string_view(buffer_.get() + head_, tail_ - head_);
}

void TIdIOHandler::WriteBytes(std::string_view bytes) {
  if (!core_) throw EIdNotConnected();
  core_->SendDirect(bytes, static_cast<std::size_t>(sendBufferSize_));
}

// The text and its CRLF go out in one WriteBytes call.
void TIdIOHandler::WriteLn(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 2);
  idsockets_detail::AppendEightBit(bytes, text);
  bytes += "\r\n";
  WriteBytes(bytes);
}

void TIdIOHandler::Write(std::int32_t value) {
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                         static_cast<char>(bits >> 8), static_cast<char>(bits)};
  WriteBytes(std::string_view(bytes, 4));
}

void TIdIOHandler::Write(std::u16string_view text) {
  std::string bytes;
  idsockets_detail::AppendEightBit(bytes, text);
  WriteBytes(bytes);
}

void TIdIOHandler::Write(const TIdMessageBytes& message) { WriteBytes(message.Bytes()); }

// Returns false when there is no core or the queue refuses the message. An empty message queues
// nothing and only reports whether the connection is open. The message's size counts into sends
// once, however many connections it is queued for. A QueuedWakeOwner result puts the connection on
// the list to be sent after the lock; any other result only records how far behind it is.
bool TIdIOHandler::WriteQueued(TIdMessageBytes& message, TIdSendList& sends) {
  if (!core_) return false;
  if (message.shared_ == nullptr || message.shared_->bytes.empty()) return !core_->IsClosed();
  message.shared_->frozen = true;
  const SocketCore::QueueResult result = core_->Enqueue(message.shared_);
  if (result == SocketCore::QueueResult::Refused) return false;
  if (message.queuedCount_++ == 0) sends.CountBytes(message.shared_->bytes.size());
  if (result == SocketCore::QueueResult::QueuedWakeOwner) {
    sends.Add(core_);
  } else {
    sends.NoteBehind(core_, core_->Pending());
  }
  return true;
}

bool TIdIOHandler::WriteQueued(TIdMessageBytes& message) {
  TIdSendList sends;
  return WriteQueued(message, sends);
}

// Makes this connection's reads wait, through ReadsHeld in ReceiveMore, on the queue furthest
// behind among those that sends recorded.
void TIdIOHandler::HoldReadsBehind(TIdSendList& sends) noexcept {
  TIdSendList::Core behind = sends.TakeFurthestBehind();
  if (core_ && behind) core_->HoldReadsFor(std::move(behind));
}

void TIdIOHandler::SendQueued() {
  if (core_) core_->Pump();
}

std::size_t TIdIOHandler::QueuedBytes() const noexcept { return core_ ? core_->Pending() : 0; }

// Buffered bytes count as connected even after the peer has closed. Otherwise one byte is peeked:
// 0 means the peer closed, unless this side closed first. Nothing yet, or a signal, counts as
// still open.
bool TIdIOHandler::Connected() {
  if (!core_ || core_->IsClosed()) return false;
  if (tail_ > head_) return true;
  if (peerClosed_) return false;
  SocketCore::Use use(*core_);
  if (use.Fd() < 0) return false;
  char byte;
  ssize_t got = ::recv(use.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return true;
  if (got == 0) {
    peerClosed_ = !core_->IsClosed();
    return false;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

void TIdIOHandler::Close() noexcept {
  if (core_) core_->Close();
}

namespace idsockets_detail {

void Access::Attach(TIdIOHandler& handler, std::shared_ptr<SocketCore> core,
                    const TIdSocketHandle& binding) {
  // The previous core is closed and the indices reset, so no byte of the old connection is read on
  // the new one.
  handler.Close();
  handler.core_ = std::move(core);
  handler.binding_ = binding;
  handler.head_ = handler.tail_ = handler.scanned_ = 0;
  handler.peerClosed_ = false;
}

std::shared_ptr<SocketCore> Access::Core(const TIdIOHandler& handler) { return handler.core_; }

}  // namespace idsockets_detail
