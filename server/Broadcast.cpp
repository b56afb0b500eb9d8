/*
 * Runs a section under UsersLock with a pass that gathers every queued write into one send list,
 * then makes own's reads wait behind that list; a failing write is swallowed for its recipient
 * alone.
 */
#include "Broadcast.h"

namespace tollos {

void TBroadcast::Run(TIdContext& own, const std::function<void(TBroadcast&)>& section) {
  TIdIOHandler& io = *own.Connection->IOHandler;
  TIdSendList sends;
  UsersLock->Run(io, sends, [&] {
    TBroadcast pass(sends);
    section(pass);
  });
  io.HoldReadsBehind(sends);
}

void TBroadcast::Queue(const TThreadsAndUsers& user, TIdMessageBytes& message) noexcept {
  try {
    user.Context->Connection->IOHandler->WriteQueued(message, sends_);
  } catch (...) {
  }  // That recipient's own handler meets its failure.
}

void TBroadcast::QueueToEveryone(TIdMessageBytes& message) noexcept {
  for (const TThreadsAndUsers* user : *UsersList) Queue(*user, message);
}

}  // namespace tollos
