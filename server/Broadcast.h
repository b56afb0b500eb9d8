#pragma once
// One pass under UsersLock that writes to logged-in users: what it queues is sent after the
// lock is released, and one recipient's failure never stops the others' writes.
#include <functional>

#include "Main.h"
#include "sockets/IdMessageBytes.h"
#include "sockets/IdWakeList.h"

namespace tollos {

class TBroadcast {
 public:
  // Enters UsersLock. With own (the calling connection, its own thread), own's queue is sent
  // while the lock is waited for.
  explicit TBroadcast(TIdContext* own = nullptr);
  // Leaves UsersLock, then sends to the connections queued to.
  ~TBroadcast();
  TBroadcast(const TBroadcast&) = delete;
  TBroadcast& operator=(const TBroadcast&) = delete;

  // Runs section under UsersLock, on this thread or on the thread holding the lock, which
  // runs the passes waiting for it in the order they came; returns when it has run and
  // what it queued is sent, after a short wait for a reader that has fallen far behind.
  // own's thread only.
  static void Run(TIdContext& own, const std::function<void(TBroadcast&)>& section);

  // Queues message to user. A failing recipient is dropped here: its own handler meets the
  // failure in its next read.
  void Queue(const TThreadsAndUsers& user, TIdMessageBytes& message) noexcept;
  // Queues message to every user in UsersList, in join order.
  void QueueToEveryone(TIdMessageBytes& message) noexcept;

 private:
  struct Held {};
  // Under the lock already (Run): queues into wakes, which Run sends.
  TBroadcast(Held, TIdWakeList& wakes) : wakes_(wakes), entered_(false) {}

  TIdWakeList ownWakes_;
  TIdWakeList& wakes_;
  bool entered_;
};

}  // namespace tollos
