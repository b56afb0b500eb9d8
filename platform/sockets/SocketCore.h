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

// Thread-safe: the descriptor guard and the queue each have their own mutex; sending is
// serialised by sendMutex_. The descriptor is shut down by Close() from any thread and
// closed only when no Use holds it.
class SocketCore {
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

  // Any thread: shutdown() wakes blocked calls; the descriptor is closed when no Use holds it.
  void Close() noexcept;
  bool IsClosed() const noexcept { return closed_.load(std::memory_order_acquire); }
  int WakeFd() const noexcept { return wakeFd_; }

  // --- Output queue.
  enum class QueueResult { Queued, QueuedWakeOwner, Refused };
  // Any thread. Refused when closed; closes the connection and refuses when the limit would
  // be passed or the peer has stalled.
  QueueResult Enqueue(SharedBytes* shared);
  // Wakes the owner (any thread; harmless after close).
  void Wake() noexcept;
  // Owner: clears the wake-up.
  void ClearWake() noexcept;
  // Sends what the socket takes now without waiting; returns true when bytes remain because
  // the socket is full or another thread is sending them. Applies the stall bound (closes
  // the connection). Any thread.
  bool Pump() noexcept;
  // Sends for the owner from another thread, and wakes the owner only when bytes remain (the
  // socket is full, or another thread is sending): a recipient whose bytes all left is not
  // woken at all. Any thread.
  void SendForOwner() noexcept;
  std::size_t Pending() const noexcept { return pending_.load(std::memory_order_acquire); }
  // Time at which the peer last took bytes while some waited (meaningful while Pending() > 0).
  Clock::time_point LastProgress() const noexcept {
    return Clock::time_point(Clock::duration(lastProgress_.load(std::memory_order_acquire)));
  }
  // True (and the connection closed) when bytes have waited IdWriteStallTimeout ms with no progress.
  bool CheckStall(Clock::time_point now) noexcept;

  // --- Direct writes (one writing thread at a time): everything queued, then bytes, in
  // --- chunks of at most chunk bytes; bounded by the stall time-out. Throws.
  void SendDirect(std::string_view bytes, std::size_t chunk);

 private:
  int Acquire() noexcept;
  void Release() noexcept;
  // sendMutex_ held: moves new entries from queue_ to sending_ and sends without waiting.
  bool PumpLocked(int fd) noexcept;
  void DropAll() noexcept;

  const int fd_;
  const int wakeFd_;

  std::mutex guardMutex_;  // guards users_, fdOpen_ (and the order of shutdown and close)
  int users_ = 0;
  bool fdOpen_ = true;
  std::atomic<bool> closed_{false};

  std::mutex queueMutex_;  // guards queue_ and every change of pending_
  std::vector<SharedBytes*> queue_;
  std::atomic<std::size_t> pending_{0};  // bytes in queue_ and sending_
  std::atomic<Clock::rep> lastProgress_{0};

  std::mutex sendMutex_;  // guards sending_, sentOffset_ and the order of bytes on the wire
  std::vector<SharedBytes*> sending_;
  std::size_t sendingHead_ = 0;
  std::size_t sentOffset_ = 0;  // bytes of sending_[sendingHead_] already sent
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
