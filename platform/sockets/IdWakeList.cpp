#include "sockets/IdWakeList.h"

#include <chrono>
#include <thread>

#include "sockets/IdContext.h"
#include "sockets/IdGlobal.h"
#include "sockets/SocketCore.h"
#include "sockets/WakePool.h"

using idsockets_detail::Clock;

namespace {

// A reader that took no byte for this long is not waited for: it may have stalled.
constexpr auto kProgressWindow = std::chrono::milliseconds(IdSlowReaderProgress);
// Between two looks at the reader, the own queue is sent.
constexpr auto kLookEvery = std::chrono::microseconds(500);

}  // namespace

TIdWakeList::~TIdWakeList() { Flush(); }

void TIdWakeList::Flush() noexcept { idsockets_detail::SendAll(targets_); }

void TIdWakeList::WaitForReaders(TIdContext& own) noexcept {
  if (!furthest_) return;
  std::shared_ptr<idsockets_detail::SocketCore> reader = std::move(furthest_);  // empties it
  furthestPending_ = 0;
  std::shared_ptr<idsockets_detail::SocketCore> mine =
      idsockets_detail::Access::Core(*own.Connection->IOHandler);
  const auto until = Clock::now() + std::chrono::milliseconds(IdSlowReaderWait);
  for (;;) {
    const auto now = Clock::now();
    if (reader->IsClosed() || reader->Pending() <= IdSlowReaderBytes / 2) return;
    if (now - reader->LastProgress() > kProgressWindow || now >= until) return;
    if (mine) mine->Pump();
    std::this_thread::sleep_for(kLookEvery);
  }
}
