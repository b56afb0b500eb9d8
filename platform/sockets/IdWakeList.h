#pragma once
// Connections with new output, collected while the caller holds its own lock and sent to
// after it has released it, so no send or wake-up happens under that lock.
#include <cstddef>
#include <memory>
#include <vector>

class TIdContext;

namespace idsockets_detail {
class SocketCore;
}

// Filled by TIdIOHandler::WriteQueued (only for queues that went from empty to non-empty),
// flushed by Flush() or by the destructor. One thread owns a list; not shared between threads.
class TIdWakeList {
 public:
  TIdWakeList() = default;
  ~TIdWakeList();  // flushes what is left
  TIdWakeList(const TIdWakeList&) = delete;
  TIdWakeList& operator=(const TIdWakeList&) = delete;

  // Sends every collected connection's queue, waking its owner only where bytes remain, and
  // empties the list; call it after releasing the lock under which the writes were queued.
  void Flush() noexcept;
  bool Empty() const noexcept { return targets_.empty(); }

  // After Flush, own's thread: while the connection queued to that is furthest behind holds
  // more than IdSlowReaderBytes and still takes bytes, waits (at most IdSlowReaderWait ms,
  // sending own's queue meanwhile) for it to catch up to half of that. So a fast sender is
  // slowed to what its slowest live reader takes, instead of that reader being cut at the
  // queue limit; a reader that takes nothing slows nobody and meets the stall bound.
  void WaitForReaders(TIdContext& own) noexcept;

 private:
  friend class TIdIOHandler;
  friend class TIdBroadcastLock;
  std::vector<std::shared_ptr<idsockets_detail::SocketCore>> targets_;
  // The connection queued to with the most bytes waiting, above IdSlowReaderBytes, of those
  // that still take bytes.
  std::shared_ptr<idsockets_detail::SocketCore> furthest_;
  std::size_t furthestPending_ = 0;
};
