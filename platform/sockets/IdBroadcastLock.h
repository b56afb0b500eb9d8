#pragma once
// A lock for state whose changes are written to many connections (the server's user list).
// A connection thread waiting for it keeps sending its own output queue, so a long wait never
// makes its peer fall behind the others.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <vector>

#include "system/ThreadSafety.h"

class TIdIOHandler;
class TIdSendList;

// One lock; not recursive. Any thread may Enter/Leave; Run is for a connection's own thread.
//
// Run combines: while another thread holds the lock, the section is handed to that thread,
// which runs the sections handed to it, one after another in the order they came, before it
// releases the lock. So a busy lock is never handed from thread to thread (each hand-over
// waited for a sleeping thread to be scheduled), each recipient is sent to once per pass
// instead of once per message, and every section still runs under the lock, alone, in one
// order. A pass ends after IdMostPassBytes for one recipient or kMostCombined sections,
// checked after each section, and what it queued is sent after the lock is released.
class CAPABILITY("broadcast lock") TIdBroadcastLock {
 public:
  TIdBroadcastLock() = default;
  TIdBroadcastLock(const TIdBroadcastLock&) = delete;
  TIdBroadcastLock& operator=(const TIdBroadcastLock&) = delete;

  // Waits for the lock (any thread; one that sends nothing meanwhile).
  void Enter() ACQUIRE() EXCLUDES(mutex_);
  // Runs the sections handed over meanwhile (one pass), then releases the lock and sends
  // what they queued (the thread that entered).
  void Leave() RELEASE() EXCLUDES(mutex_);

  // Runs section under the lock, on this thread or on the one that holds the lock, and
  // returns when it has run; rethrows what it threw. section queues its writes into sends;
  // they are sent after the lock is released (sends is empty on return, but for the queue
  // furthest behind, see TIdSendList::TakeFurthestBehind). While it waits, the calling thread
  // sends own's queue. own's thread only; section must not take the lock.
  void Run(TIdIOHandler& own, TIdSendList& sends, const std::function<void()>& section)
      EXCLUDES(this, mutex_);

 private:
  struct Request;
  // Tells the analysis that this thread now holds the lock: it set held_ itself.
  void Took() ACQUIRE() {}
  // Lock held: runs own's section and one pass of what waits, releases, sends.
  void Combine(Request* own) noexcept RELEASE() EXCLUDES(mutex_);

  TMutex mutex_;  // whether the lock is held, who waits in Enter, the sections handed over
  std::condition_variable released_;
  bool held_ GUARDED_BY(mutex_) = false;
  int enterWaiters_ GUARDED_BY(mutex_) = 0;  // threads in Enter(); Run leaves the lock to them
  std::vector<Request*> pending_ GUARDED_BY(mutex_);  // sections handed over, in order
};
