#include "sockets/IdBroadcastLock.h"

#include <chrono>

#include "sockets/IdContext.h"

void TIdBroadcastLock::Enter() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  released_.wait(lock, [this] { return !held_; });
  --waiters_;
  held_ = true;
}

void TIdBroadcastLock::Enter(TIdContext& own) {
  // A waiter that only waited could fall a whole queue limit behind while others broadcast
  // to it, so it sends its own queue between short waits.
  std::unique_lock lock(mutex_);
  while (held_) {
    ++waiters_;
    released_.wait_for(lock, std::chrono::milliseconds(1));
    --waiters_;
    if (!held_) break;
    lock.unlock();
    own.PumpOwnQueue();
    lock.lock();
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
  bool wake;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    wake = waiters_ > 0;
  }
  if (wake) released_.notify_one();
}
