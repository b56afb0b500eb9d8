#include "sockets/IdBroadcastLock.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

#include "sockets/Delivery.h"
#include "sockets/IdGlobal.h"
#include "sockets/IdSendList.h"
#include "sockets/SocketCore.h"

using idsockets_detail::Clock;
using idsockets_detail::SocketCore;

namespace {

using Core = std::shared_ptr<SocketCore>;

// Most sections one holder runs for others before it lets go: it has a connection of its own.
constexpr std::size_t kMostCombined = 256;
// Every hand-over wakes the waiter it concerns; this only bounds what a wake-up lost to a
// fault could cost, it is not a pace of looking.
constexpr int kLongestSleepMs = 1000;

// Sleeps until core is woken, or its socket takes bytes again when it was full, or the stall
// bound is due (the next Pump judges it, after trying to send).
void SleepOnConnection(SocketCore& core, SocketCore::SendState sent) {
  SocketCore::Use use(core);
  const int fd = use.Fd();
  const bool full = sent == SocketCore::SendState::Full;
  // A full socket's acknowledged bytes are looked at now and then (Pump does it).
  int timeout = full ? IdAcknowledgedLook : kLongestSleepMs;
  if (core.Pending() > 0) {
    auto stall = core.LastProgress() + IdWriteStallBound();
    auto left = std::chrono::ceil<std::chrono::milliseconds>(stall - Clock::now()).count();
    if (left < timeout) timeout = left > 0 ? static_cast<int>(left) : 0;
  }
  pollfd fds[2] = {{core.WakeFd(), POLLIN, 0}, {fd, static_cast<short>(full ? POLLOUT : 0), 0}};
  // A closed connection has no descriptor to watch; its wake-up still ends the sleep.
  int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
  if (ready > 0 && (fds[0].revents & POLLIN)) core.ClearWake();
}

}  // namespace

// Lives on the stack of the thread in Run until done is set; the holder touches it only before.
struct TIdBroadcastLock::Request {
  const std::function<void()>* section = nullptr;
  TIdSendList* sends = nullptr;
  Core core;  // the waiting thread's connection: woken when done
  std::exception_ptr error;
  std::atomic<bool> done{false};
};

void TIdBroadcastLock::Enter() {
  TLock lock(mutex_);
  ++enterWaiters_;
  while (held_) released_.wait(lock.Native());
  --enterWaiters_;
  held_ = true;
}

void TIdBroadcastLock::Leave() { Combine(nullptr); }

void TIdBroadcastLock::Run(TIdIOHandler& own, TIdSendList& sends,
                           const std::function<void()>& section) {
  Request request;
  request.section = &section;
  request.sends = &sends;
  request.core = idsockets_detail::Access::Core(own);
  bool mine = false;
  {
    TLock lock(mutex_);
    // A free lock is taken at once, unless a thread waits in Enter: it goes first.
    if (!held_ && enterWaiters_ == 0) {
      held_ = true;
      mine = true;
    } else if (request.core) {
      pending_.push_back(&request);
    }
  }
  if (mine) {
    Took();
    Combine(&request);
  } else if (!request.core) {
    // No connection to send meanwhile: a plain wait for the lock.
    Enter();
    Combine(&request);
  } else {
    for (;;) {
      if (request.done.load(std::memory_order_acquire)) break;
      bool takeOver = false;
      {
        TLock lock(mutex_);
        // Released while this section still waits (the holder had run its share): this
        // thread takes over and runs it with the rest.
        if (!held_ && enterWaiters_ == 0 && !request.done.load(std::memory_order_acquire)) {
          held_ = true;
          takeOver = true;
        }
      }
      if (takeOver) {
        Took();
        Combine(nullptr);
        continue;
      }
      const SocketCore::SendState sent = request.core->Pump();
      if (request.done.load(std::memory_order_acquire)) break;
      SleepOnConnection(*request.core, sent);
    }
  }
  if (request.error) std::rethrow_exception(request.error);
}

void TIdBroadcastLock::Combine(Request* own) noexcept {
  // Sent to, and woken, after the release.
  std::vector<Core> sendTo;    // recipients whose queues went from empty to non-empty
  std::vector<Core> finished;  // threads whose sections ran
  std::size_t passBytes = 0;   // most bytes the pass has queued for one recipient
  auto execute = [&](Request& request) {
    try {
      (*request.section)();
    } catch (...) {
      request.error = std::current_exception();
    }
    passBytes += request.sends->TakeBytes();
    try {
      request.sends->MoveTo(sendTo);
      if (&request != own) finished.push_back(request.core);
    } catch (...) {
      // Out of memory: wake what the request holds now, under the lock rather than never.
      TIdSendList& left = *request.sends;
      left.Send();
      if (&request != own) request.core->Wake();
    }
    if (&request != own) request.done.store(true, std::memory_order_release);
  };
  if (own) execute(*own);
  std::size_t ran = 0;
  std::vector<Request*> batch;
  Core successor;
  bool enterWaits = false;
  for (;;) {
    {
      TLock lock(mutex_);
      if (pending_.empty() || ran >= kMostCombined || passBytes >= IdMostPassBytes) {
        held_ = false;
        enterWaits = enterWaiters_ > 0;
        // What is left is taken over by the first waiting thread (or by Enter's holder).
        if (!enterWaits && !pending_.empty()) successor = pending_.front()->core;
        break;
      }
      batch.swap(pending_);
    }
    // Checked after each section: one pass never holds more than its bounds for a recipient.
    std::size_t done = 0;
    while (done < batch.size() && ran < kMostCombined && passBytes < IdMostPassBytes) {
      execute(*batch[done++]);
      ++ran;
    }
    if (done < batch.size()) {
      TLock lock(mutex_);
      pending_.insert(pending_.begin(), batch.begin() + static_cast<std::ptrdiff_t>(done),
                      batch.end());
    }
    batch.clear();
  }
  if (enterWaits) released_.notify_all();
  if (successor) successor->Wake();
  idsockets_detail::SendAll(sendTo);
  idsockets_detail::WakeAll(finished);
}
