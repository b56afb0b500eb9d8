#pragma once
// One pass under UsersLock that writes to logged-in users: what it queues is sent after the
// lock is released, and one recipient's failure never stops the others' writes.
#include <functional>

#include "Main.h"
#include "sockets/IdMessageBytes.h"
#include "sockets/IdSendList.h"

namespace tollos {

class TBroadcast {
 public:
  // Runs section under UsersLock, on this thread or on the thread holding the lock, which
  // runs the passes waiting for it in the order they came; returns when it has run and what
  // it queued is sent. When a recipient is far behind and still keeps pace, own reads no more
  // of its input until that recipient has room: a flood slows at its senders. own's thread
  // only; while it waits for the lock it keeps sending own's queue.
  static void Run(TIdContext& own, const std::function<void(TBroadcast&)>& section);

  // Queues message to user. A failing recipient is dropped here: its own handler meets the
  // failure in its next read.
  void Queue(const TThreadsAndUsers& user, TIdMessageBytes& message) noexcept;
  // Queues message to every user in UsersList, in join order.
  void QueueToEveryone(TIdMessageBytes& message) noexcept;

 private:
  explicit TBroadcast(TIdSendList& sends) : sends_(sends) {}
  TIdSendList& sends_;
};

}  // namespace tollos
