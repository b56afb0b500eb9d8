#include "sockets/IdBroadcastLock.h"

#include <chrono>

#include "sockets/IdContext.h"

void TIdBroadcastLock::Enter() { mutex_.lock(); }

void TIdBroadcastLock::Enter(TIdContext& own) {
  // glibc's mutex is not fair: a waiter that only waited could fall a whole queue limit
  // behind while others broadcast, so it sends its own queue between short waits.
  while (!mutex_.try_lock_for(std::chrono::milliseconds(1))) own.PumpOwnQueue();
}

bool TIdBroadcastLock::TryEnter() { return mutex_.try_lock(); }

void TIdBroadcastLock::Leave() { mutex_.unlock(); }
