/*
 * Holds the queues that a locked pass touched and sends them in Send or in the destructor. It also
 * keeps the queue furthest behind for the sender.
 */
#include "sockets/IdSendList.h"

#include "sockets/Delivery.h"
#include "sockets/IdGlobal.h"
#include "sockets/SocketCore.h"

using idsockets_detail::Clock;

TIdSendList::~TIdSendList() { Send(); }

void TIdSendList::Send() noexcept { idsockets_detail::SendAll(sendTo_); }

void TIdSendList::NoteBehind(const Core& queue, std::size_t pending) noexcept {
  // Keeps only the strictly largest count above IdHoldBackBytes: after 5000 pending bytes, a later
  // 3000 or 5000 is ignored.
  if (pending <= IdHoldBackBytes || pending <= furthestPending_) return;
  // No system call here: the caller holds its lock. The sender asks the kernel later.
  if (!queue->MayKeepPace(Clock::now())) return;
  furthest_ = queue;
  furthestPending_ = pending;
}

void TIdSendList::MoveTo(std::vector<Core>& into) {
  into.insert(into.end(), std::make_move_iterator(sendTo_.begin()),
              std::make_move_iterator(sendTo_.end()));
  // Cleared so the destructor does not send these again.
  sendTo_.clear();
}

TIdSendList::Core TIdSendList::TakeFurthestBehind() noexcept {
  furthestPending_ = 0;
  return std::move(furthest_);
}
