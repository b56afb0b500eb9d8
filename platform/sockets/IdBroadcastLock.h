#pragma once
// A lock for state whose changes are written to many connections (the server's user list).
// A connection thread waiting for it keeps sending its own output queue, so a long wait never
// makes its peer fall behind the others.
#include <condition_variable>
#include <mutex>

class TIdContext;

// One mutex; not recursive. Any thread may Enter/Leave; Enter(own) is for a connection's own
// thread. Waiting is in short slices, the own queue being sent between them.
class TIdBroadcastLock {
 public:
  TIdBroadcastLock() = default;
  TIdBroadcastLock(const TIdBroadcastLock&) = delete;
  TIdBroadcastLock& operator=(const TIdBroadcastLock&) = delete;

  // Waits for the lock (any thread).
  void Enter();
  // Waits for the lock, sending own's queue every millisecond meanwhile (own's thread only).
  void Enter(TIdContext& own);
  // Takes the lock when it is free; never waits.
  bool TryEnter();
  // Releases the lock (the thread that entered).
  void Leave();

  // For std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  std::mutex mutex_;  // guards held_ and waiters_
  std::condition_variable released_;
  bool held_ = false;
  int waiters_ = 0;
};
