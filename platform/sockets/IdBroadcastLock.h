#pragma once
// A lock for state whose changes are written to many connections (the server's user list).
// A connection thread waiting for it keeps sending its own output queue, so a long wait never
// makes its peer fall behind the others.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class TIdContext;

namespace idsockets_detail {
class SocketCore;
}

// One mutex; not recursive. Any thread may Enter/Leave; Enter(own) is for a connection's own
// thread. Such a waiter sleeps on its connection's wake-up, which fires when bytes are queued
// for it or when the lock is released to it, so it sends its queue without polling the lock.
class TIdBroadcastLock {
 public:
  TIdBroadcastLock() = default;
  TIdBroadcastLock(const TIdBroadcastLock&) = delete;
  TIdBroadcastLock& operator=(const TIdBroadcastLock&) = delete;

  // Waits for the lock (any thread).
  void Enter();
  // Waits for the lock, sending own's queue whenever it has bytes meanwhile (own's thread only).
  void Enter(TIdContext& own);
  // Takes the lock when it is free; never waits.
  bool TryEnter();
  // Releases the lock (the thread that entered); wakes one waiter of each kind.
  void Leave();

  // For std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  using Core = std::shared_ptr<idsockets_detail::SocketCore>;

  std::mutex mutex_;  // guards held_, waiters_ and connectionWaiters_
  std::condition_variable released_;
  bool held_ = false;
  int waiters_ = 0;  // threads in Enter()
  // Connections whose threads wait in Enter(own), oldest first; Leave wakes the first.
  std::vector<Core> connectionWaiters_;
};
