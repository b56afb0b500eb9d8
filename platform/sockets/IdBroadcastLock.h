#pragma once
// A lock for state whose changes are written to many connections (the server's user list).
// A connection thread waiting for it keeps sending its own output queue, so a long wait never
// makes its peer fall behind the others.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TIdContext;
class TIdWakeList;

namespace idsockets_detail {
class SocketCore;
}

// One lock; not recursive. Any thread may Enter/Leave; Enter(own) and Run are for a
// connection's own thread.
//
// Run combines: while another thread holds the lock, the section is handed to that thread,
// which runs every section handed to it, one after another in the order they came, before it
// releases the lock. So a busy lock is never handed from thread to thread (each hand-over
// waited for a sleeping thread to be scheduled), each recipient is woken once per batch
// instead of once per message, and every section still runs under the lock, alone, in one
// order. The wake-ups that the sections collect are sent after the lock is released.
class TIdBroadcastLock {
 public:
  TIdBroadcastLock() = default;
  TIdBroadcastLock(const TIdBroadcastLock&) = delete;
  TIdBroadcastLock& operator=(const TIdBroadcastLock&) = delete;

  // Waits for the lock (any thread).
  void Enter();
  // Waits for the lock, sending own's queue between short waits (own's thread only).
  void Enter(TIdContext& own);
  // Takes the lock when it is free; never waits.
  bool TryEnter();
  // Runs the sections handed over meanwhile (a bounded number), then releases the lock and
  // sends their wake-ups (the thread that entered).
  void Leave();

  // Runs section under the lock, on this thread or on the one that holds the lock, and
  // returns when it has run; rethrows what it threw. section may queue writes into wakes;
  // they are sent after the lock is released (wakes is empty on return). While it waits, the
  // calling thread sends own's queue. Own's thread only; section must not take the lock.
  void Run(TIdContext& own, TIdWakeList& wakes, const std::function<void()>& section);

  // For std::lock_guard.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  using Core = std::shared_ptr<idsockets_detail::SocketCore>;
  struct Request;
  // Lock held: runs what waits (own first, when given), releases, sends the wake-ups.
  void Combine(Request* own) noexcept;

  std::mutex mutex_;  // guards held_, enterWaiters_ and pending_
  std::condition_variable released_;
  bool held_ = false;
  int enterWaiters_ = 0;           // threads in Enter(); Run leaves the lock to them
  std::vector<Request*> pending_;  // sections handed over, in the order they came
};
