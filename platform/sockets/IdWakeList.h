#pragma once
// Connections with new output, collected while the caller holds its own lock and sent to
// after it has released it, so no send or wake-up happens under that lock.
#include <memory>
#include <vector>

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

 private:
  friend class TIdIOHandler;
  friend class TIdBroadcastLock;
  std::vector<std::shared_ptr<idsockets_detail::SocketCore>> targets_;
};
