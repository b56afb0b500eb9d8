#pragma once
// The connections a pass under a lock has queued new output to, sent to after the caller has
// released that lock, so no send or wake-up happens under it.
#include <cstddef>
#include <memory>
#include <vector>

namespace idsockets_detail {
class SocketCore;
}

// Filled by TIdIOHandler::WriteQueued, sent to by Send() or by the destructor. One thread owns
// a list at a time (a broadcast lock's holder fills it for the thread that handed its pass
// over, and moves what it holds out before that thread goes on); not shared otherwise.
class TIdSendList {
 public:
  using Core = std::shared_ptr<idsockets_detail::SocketCore>;

  TIdSendList() = default;
  ~TIdSendList();  // sends to what is left
  TIdSendList(const TIdSendList&) = delete;
  TIdSendList& operator=(const TIdSendList&) = delete;

  // Sends every listed connection's queue, waking its owner only where bytes remain, and
  // empties the list; call it after releasing the lock under which the writes were queued.
  void Send() noexcept;
  bool Empty() const noexcept { return sendTo_.empty(); }

  // --- Filled while the lock is held.
  // A queue that went from empty to non-empty: it is sent to after the lock.
  void Add(Core queue) { sendTo_.push_back(std::move(queue)); }
  // A queue that holds pending bytes: remembered when it is the furthest behind of those
  // whose readers may keep pace, so the sender can be held back for it.
  void NoteBehind(const Core& queue, std::size_t pending) noexcept;
  // The bytes of a message queued for the first time: what the pass adds to one recipient's
  // queue is at most the sum of these.
  void CountBytes(std::size_t bytes) noexcept { bytes_ += bytes; }

  // --- For the lock's holder.
  // Moves the listed connections to the end of into (which is sent to later).
  void MoveTo(std::vector<Core>& into);
  // The bytes counted since the last call, and none from then on.
  std::size_t TakeBytes() noexcept {
    std::size_t bytes = bytes_;
    bytes_ = 0;
    return bytes;
  }

  // --- For the sender, after Send: the queue furthest behind, if any (emptied).
  Core TakeFurthestBehind() noexcept;

 private:
  std::vector<Core> sendTo_;
  Core furthest_;
  std::size_t furthestPending_ = 0;
  std::size_t bytes_ = 0;
};
