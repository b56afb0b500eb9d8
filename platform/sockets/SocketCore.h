#pragma once
// Inside the socket components: one connected descriptor with its close rules, its output
// queue and the owner's wake-up. POSIX lives here and in the .cpp files, never in the public
// headers.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sockets/IdSocketHandle.h"
#include "system/ThreadSafety.h"

class TIdIOHandler;

namespace idsockets_detail {

// Bytes shared by every queue a TIdMessageBytes was appended to. refs starts at kBuilderBias
// so that queues can release before the builder settles the count once.
struct SharedBytes {
  static constexpr std::int64_t kBuilderBias = std::int64_t{1} << 40;
  // On a cache line of its own: every recipient's release writes it, while every sender
  // still reads bytes.
  alignas(64) std::atomic<std::int64_t> refs{kBuilderBias};
  alignas(64) std::string bytes;
  bool frozen = false;  // builder thread only
};
// Drops count references; the last one frees.
void ReleaseShared(SharedBytes* shared, std::int64_t count) noexcept;

// Throws EIdSocketError for errorCode with what the call was doing.
[[noreturn]] void ThrowSystemError(int errorCode, const char* doing);

using Clock = std::chrono::steady_clock;

// Thread-safe: the descriptor guard, the queue and the sending each have their own mutex,
// taken in the order sendMutex_, queueMutex_ (guardMutex_ and paceMutex_ alone). The
// descriptor is shut down by Close() from any thread and closed only when no Use holds it.
//
// Who sends a queue: whoever takes sendMutex_ (the owner in its waits, or the thread that
// queued, after its lock, see Delivery.h). A thread that finds it taken leaves the bytes to
// the one holding it, which sends what was queued meanwhile before it lets go; a sender that
// leaves bytes behind because the socket is full wakes the owner, which waits for room.
class SocketCore : public std::enable_shared_from_this<SocketCore> {
 public:
  // Takes ownership of a connected stream socket; makes it non-blocking with TCP_NODELAY.
  explicit SocketCore(int fd);
  ~SocketCore();
  SocketCore(const SocketCore&) = delete;
  SocketCore& operator=(const SocketCore&) = delete;

  // Holds the descriptor open for one system call sequence; Fd() is -1 when closed.
  class Use {
   public:
    explicit Use(SocketCore& core) : core_(core), fd_(core.Acquire()) {}
    ~Use() {
      if (fd_ >= 0) core_.Release();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    int Fd() const { return fd_; }

   private:
    SocketCore& core_;
    int fd_;
  };

  // Any thread: shutdown() wakes blocked calls; the descriptor is closed when no Use holds
  // it. Wakes the senders held back for this queue.
  void Close() noexcept EXCLUDES(guardMutex_, queueMutex_);
  bool IsClosed() const noexcept { return closed_.load(std::memory_order_acquire); }
  int WakeFd() const noexcept { return wakeFd_; }

  // --- Output queue.
  enum class QueueResult { Queued, QueuedWakeOwner, Refused };
  // Any thread. Refused when closed; closes the connection and refuses when the limit would
  // be passed. Never judges a stall: only a thread that has just tried to send may.
  QueueResult Enqueue(SharedBytes* shared) EXCLUDES(queueMutex_);
  // Wakes the owner (any thread; harmless after close).
  void Wake() noexcept;
  // Owner: clears the wake-up.
  void ClearWake() noexcept;
  // What a send left: nothing (Done), bytes the socket did not take (Full: wait for POLLOUT),
  // or bytes another thread is sending (Busy: that thread sends what comes meanwhile, and
  // wakes the owner if it leaves any).
  enum class SendState { Done, Full, Busy };
  // Sends what the socket takes now without waiting, then applies the stall bound (closes
  // the connection). Any thread; the owner in its waits.
  SendState Pump() noexcept EXCLUDES(sendMutex_, queueMutex_);
  // Sends for the owner from another thread, and wakes the owner only when bytes remain (the
  // socket is full, or another thread is sending): a recipient whose bytes all left is not
  // woken at all. Any thread.
  void SendForOwner() noexcept EXCLUDES(sendMutex_, queueMutex_);
  std::size_t Pending() const noexcept { return pending_.load(std::memory_order_acquire); }
  // Time at which the peer last took bytes while some waited (meaningful while Pending() > 0):
  // a send that succeeded, or bytes the peer acknowledged.
  Clock::time_point LastProgress() const noexcept {
    return Clock::time_point(Clock::duration(lastProgress_.load(std::memory_order_acquire)));
  }
  // After a send was tried: true (and the connection closed) when bytes have waited
  // IdWriteStallTimeout ms and the peer has acknowledged none of what was sent meanwhile.
  bool CheckStall(Clock::time_point now) noexcept;

  // --- Pace of the reader (any thread; each look asks the kernel what the peer has
  // --- acknowledged, so it is for the rare queue that is far behind).
  // True while this queue's reader is worth holding senders back for: open, it took bytes
  // within IdLiveReaderWindow ms, and over its last measured stretch of at least
  // IdReaderPaceWindow ms it took IdReaderFloorRate bytes a second or more.
  bool KeepsPace(Clock::time_point now) noexcept EXCLUDES(paceMutex_);
  // When KeepsPace may next turn false without anything else happening.
  Clock::time_point PaceVerdictDue() noexcept EXCLUDES(paceMutex_);
  // A cheap look without a system call, under a lock of the caller's: not known to be slow,
  // or its verdict is due again.
  bool MayKeepPace(Clock::time_point now) const noexcept;

  // Owner, before it sleeps with reads paused for its own long queue: true while the queue
  // still holds more than IdOwnQueueReadPause bytes. Until it next looks, whoever sends the
  // queue down to that wakes it, so no other sender's drain leaves it asleep.
  bool OwnQueueLong() noexcept;

  // --- Holding a sender back (the sender's own thread).
  // Reads of this connection pause while behind's queue is long and its reader keeps pace;
  // behind wakes this connection when its queue has room again, closes, or the pace verdict
  // is due. No lock is held while reads pause.
  void HoldReadsFor(std::shared_ptr<SocketCore> behind) noexcept;
  // True while reads pause for a queue behind; until tells when to look again.
  bool ReadsHeld(Clock::time_point now, Clock::time_point& until) noexcept;

  // --- Direct writes (one writing thread at a time): everything queued, then bytes, in
  // --- chunks of at most chunk bytes; bounded by the stall time-out. Throws.
  void SendDirect(std::string_view bytes, std::size_t chunk) EXCLUDES(sendMutex_, queueMutex_);

 private:
  int Acquire() noexcept EXCLUDES(guardMutex_);
  void Release() noexcept EXCLUDES(guardMutex_);
  // Moves new entries from queue_ to sending_ and sends without waiting; true when bytes
  // remain because the socket is full.
  bool PumpLocked(int fd) noexcept REQUIRES(sendMutex_) EXCLUDES(queueMutex_);
  // Takes what the peer has acknowledged since the last look as progress; true when it
  // acknowledged bytes.
  bool NoteAcknowledged(Clock::time_point now) noexcept EXCLUDES(paceMutex_);
  // Bytes sent and acknowledged by the peer, by the kernel's count of those it still holds.
  std::uint64_t AcknowledgedBytes() noexcept;
  void WakeHeldBack() noexcept EXCLUDES(queueMutex_);
  void DropAll() noexcept EXCLUDES(sendMutex_, queueMutex_);

  const int fd_;
  const int wakeFd_;

  TMutex guardMutex_;  // the descriptor's users and whether it is open
  int users_ GUARDED_BY(guardMutex_) = 0;
  bool fdOpen_ GUARDED_BY(guardMutex_) = true;
  std::atomic<bool> closed_{false};  // set under guardMutex_

  TMutex queueMutex_;  // what is queued, its count, and the senders held back for it
  std::vector<SharedBytes*> queue_ GUARDED_BY(queueMutex_);
  // Senders whose reads pause for this queue.
  std::vector<std::shared_ptr<SocketCore>> heldBack_ GUARDED_BY(queueMutex_);
  std::atomic<std::size_t> pending_{0};  // bytes in queue_ and sending_; changed under queueMutex_
  std::atomic<Clock::rep> lastProgress_{0};
  std::atomic<std::uint64_t> sentTotal_{0};  // bytes handed to the kernel; under sendMutex_
  std::atomic<bool> caughtUp_{false};        // the queue emptied since the last pace look
  std::atomic<bool> ownerPaused_{false};     // the owner sleeps with reads paused for queue_

  TMutex sendMutex_;  // what is being sent, and so the order of bytes on the wire
  std::vector<SharedBytes*> sending_ GUARDED_BY(sendMutex_);
  std::size_t sendingHead_ GUARDED_BY(sendMutex_) = 0;
  std::size_t sentOffset_ GUARDED_BY(sendMutex_) = 0;  // bytes of sending_[sendingHead_] sent

  TMutex paceMutex_;  // the reader's measured pace: what it acknowledged and when
  std::uint64_t acknowledged_ GUARDED_BY(paceMutex_) = 0;  // at the last look
  bool marked_ GUARDED_BY(paceMutex_) = false;             // a stretch is being measured
  Clock::time_point markTime_ GUARDED_BY(paceMutex_){};
  std::uint64_t markAcknowledged_ GUARDED_BY(paceMutex_) = 0;
  std::atomic<bool> slow_{false};  // the last measured stretch was below the floor
  // When the stretch being measured is long enough for a verdict: a reader found slow is
  // looked at again from then on, so one that speeds up is waited for again.
  std::atomic<Clock::rep> verdictDue_{0};

  // Owner's thread only: the queue its reads pause for. Weak: two connections may hold
  // each other back, and neither may keep the other alive.
  std::weak_ptr<SocketCore> readsHeldFor_;
};

// What the components need of each other's insides.
struct Access {
  // Gives handler a new connection (fresh read state); the old one, if any, is closed.
  static void Attach(TIdIOHandler& handler, std::shared_ptr<SocketCore> core,
                     const TIdSocketHandle& binding);
  static std::shared_ptr<SocketCore> Core(const TIdIOHandler& handler);
};

// Text of an address: dotted decimal for IPv4 and IPv4-mapped IPv6, compressed for IPv6.
// sockaddr is passed as its bytes to keep POSIX types out of the callers.
String AddressText(const void* sockaddrBytes);
std::uint16_t AddressPort(const void* sockaddrBytes);

}  // namespace idsockets_detail
