#include "Broadcast.h"

namespace tollos {

TBroadcast::TBroadcast(TIdContext* own) : wakes_(ownWakes_), entered_(true) {
  if (own != nullptr) {
    UsersLock->Enter(*own);
  } else {
    UsersLock->Enter();
  }
}

TBroadcast::~TBroadcast() {
  if (!entered_) return;
  UsersLock->Leave();
  wakes_.Flush();
}

void TBroadcast::Run(TIdContext& own, const std::function<void(TBroadcast&)>& section) {
  TIdWakeList wakes;
  UsersLock->Run(own, wakes, [&] {
    TBroadcast held(Held{}, wakes);
    section(held);
  });
  wakes.Flush();
  // A sender faster than its slowest reader waits for it here, outside the lock, rather
  // than have it cut at the queue limit.
  wakes.WaitForReaders(own);
}

void TBroadcast::Queue(const TThreadsAndUsers& user, TIdMessageBytes& message) noexcept {
  try {
    user.Context->Connection->IOHandler->WriteQueued(message, wakes_);
  } catch (...) {
  }  // That recipient's own handler meets its failure.
}

void TBroadcast::QueueToEveryone(TIdMessageBytes& message) noexcept {
  for (const TThreadsAndUsers* user : *UsersList) Queue(*user, message);
}

}  // namespace tollos
