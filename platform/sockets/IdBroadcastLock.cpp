#include "sockets/IdBroadcastLock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "sockets/IdContext.h"
#include "sockets/IdGlobal.h"
#include "sockets/SocketCore.h"

using idsockets_detail::Clock;
using idsockets_detail::SocketCore;

namespace {

// Upper bound of one sleep: a lost wake-up can only delay, never hang, a waiter.
constexpr int kLongestSleepMs = 50;

// Sleeps until core is woken, its socket takes bytes again (when full), or the sleep bound.
void SleepOnConnection(SocketCore& core, bool full) {
  SocketCore::Use use(core);
  const int fd = use.Fd();
  int timeout = kLongestSleepMs;
  if (core.Pending() > 0) {
    auto stall = core.LastProgress() + std::chrono::milliseconds(IdWriteStallTimeout);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(stall - Clock::now()).count();
    if (left < timeout) timeout = left > 0 ? static_cast<int>(left) : 0;
  }
  pollfd fds[2] = {{core.WakeFd(), POLLIN, 0}, {fd, static_cast<short>(full ? POLLOUT : 0), 0}};
  // A closed connection has no descriptor to watch; its wake-up still ends the sleep.
  int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
  if (ready > 0 && (fds[0].revents & POLLIN)) core.ClearWake();
  core.CheckStall(Clock::now());
}

}  // namespace

void TIdBroadcastLock::Enter() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  released_.wait(lock, [this] { return !held_; });
  --waiters_;
  held_ = true;
}

void TIdBroadcastLock::Enter(TIdContext& own) {
  Core core = idsockets_detail::Access::Core(*own.Connection->IOHandler);
  if (!core) return Enter();
  std::unique_lock lock(mutex_);
  while (held_) {
    connectionWaiters_.push_back(core);
    lock.unlock();
    // A waiter that only waited could fall a whole queue limit behind while others broadcast
    // to it, so it sends whatever the holders queued for it while it sleeps.
    const bool full = core->Pump();
    SleepOnConnection(*core, full);
    lock.lock();
    // Leave may have taken it off the list already when it woke this thread.
    auto entry = std::find(connectionWaiters_.begin(), connectionWaiters_.end(), core);
    if (entry != connectionWaiters_.end()) connectionWaiters_.erase(entry);
  }
  held_ = true;
}

bool TIdBroadcastLock::TryEnter() {
  std::lock_guard lock(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

void TIdBroadcastLock::Leave() {
  bool wakeWaiter;
  Core next;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    wakeWaiter = waiters_ > 0;
    if (!connectionWaiters_.empty()) {
      next = std::move(connectionWaiters_.front());
      connectionWaiters_.erase(connectionWaiters_.begin());
    }
  }
  if (wakeWaiter) released_.notify_one();
  if (next) next->Wake();
}
