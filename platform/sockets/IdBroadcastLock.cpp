#include "sockets/IdBroadcastLock.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <exception>

#include "sockets/IdContext.h"
#include "sockets/IdGlobal.h"
#include "sockets/IdWakeList.h"
#include "sockets/SocketCore.h"
#include "sockets/WakePool.h"

using idsockets_detail::Clock;
using idsockets_detail::SocketCore;

namespace {

// Upper bound of one sleep: a lost wake-up can only delay, never hang, a waiter.
constexpr int kLongestSleepMs = 50;
// Longest wait of Enter(own) between two sends of its own queue.
constexpr auto kEnterSlice = std::chrono::milliseconds(2);
// Most sections one holder runs for others before it lets go: it has a connection of its own.
constexpr std::size_t kMostCombined = 256;

// Sleeps until core is woken, its socket takes bytes again (when full), or the sleep bound.
void SleepOnConnection(SocketCore& core, bool full) {
  SocketCore::Use use(core);
  const int fd = use.Fd();
  int timeout = kLongestSleepMs;
  if (core.Pending() > 0) {
    auto stall = core.LastProgress() + std::chrono::milliseconds(IdWriteStallTimeout);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(stall - Clock::now()).count();
    if (left < timeout) timeout = left > 0 ? static_cast<int>(left) : 0;
  }
  pollfd fds[2] = {{core.WakeFd(), POLLIN, 0}, {fd, static_cast<short>(full ? POLLOUT : 0), 0}};
  // A closed connection has no descriptor to watch; its wake-up still ends the sleep.
  int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
  if (ready > 0 && (fds[0].revents & POLLIN)) core.ClearWake();
  core.CheckStall(Clock::now());
}

}  // namespace

// Lives on the stack of the thread in Run until done is set; the holder touches it only before.
struct TIdBroadcastLock::Request {
  const std::function<void()>* section = nullptr;
  TIdWakeList* wakes = nullptr;
  Core core;  // the waiting thread's connection: woken when done
  std::exception_ptr error;
  std::atomic<bool> done{false};
};

void TIdBroadcastLock::Enter() {
  std::unique_lock lock(mutex_);
  ++enterWaiters_;
  released_.wait(lock, [this] { return !held_; });
  --enterWaiters_;
  held_ = true;
}

void TIdBroadcastLock::Enter(TIdContext& own) {
  Core core = idsockets_detail::Access::Core(*own.Connection->IOHandler);
  std::unique_lock lock(mutex_);
  ++enterWaiters_;
  while (held_) {
    if (core) {
      // A waiter that only waited could fall a whole queue limit behind while others
      // broadcast to it, so it sends whatever was queued for it between short waits.
      lock.unlock();
      core->Pump();
      lock.lock();
      if (!held_) break;
    }
    released_.wait_for(lock, kEnterSlice);
  }
  --enterWaiters_;
  held_ = true;
}

bool TIdBroadcastLock::TryEnter() {
  std::lock_guard lock(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

void TIdBroadcastLock::Leave() { Combine(nullptr); }

void TIdBroadcastLock::Run(TIdContext& own, TIdWakeList& wakes,
                           const std::function<void()>& section) {
  Request request;
  request.section = &section;
  request.wakes = &wakes;
  request.core = idsockets_detail::Access::Core(*own.Connection->IOHandler);
  bool mine = false;
  {
    std::lock_guard lock(mutex_);
    // A free lock is taken at once, unless a thread waits in Enter: it goes first.
    if (!held_ && enterWaiters_ == 0) {
      held_ = true;
      mine = true;
    } else if (request.core) {
      pending_.push_back(&request);
    }
  }
  if (mine) {
    Combine(&request);
  } else if (!request.core) {
    // No connection to send meanwhile: a plain wait for the lock.
    Enter();
    Combine(&request);
  } else {
    for (;;) {
      if (request.done.load(std::memory_order_acquire)) break;
      {
        std::unique_lock lock(mutex_);
        // Released while this section still waits (the holder had run its share): this
        // thread takes over and runs it with the rest.
        if (!held_ && enterWaiters_ == 0 && !request.done.load(std::memory_order_acquire)) {
          held_ = true;
          lock.unlock();
          Combine(nullptr);
          continue;
        }
      }
      const bool full = request.core->Pump();
      if (request.done.load(std::memory_order_acquire)) break;
      SleepOnConnection(*request.core, full);
    }
  }
  if (request.error) std::rethrow_exception(request.error);
}

void TIdBroadcastLock::Combine(Request* own) noexcept {
  // Sends to the recipients and wake-ups of the threads whose sections ran, after the release.
  std::vector<Core> woken;     // recipients whose queues went from empty to non-empty
  std::vector<Core> finished;  // threads whose sections ran
  auto execute = [&](Request& request) {
    try {
      (*request.section)();
    } catch (...) {
      request.error = std::current_exception();
    }
    std::vector<Core>& targets = request.wakes->targets_;
    try {
      woken.insert(woken.end(), std::make_move_iterator(targets.begin()),
                   std::make_move_iterator(targets.end()));
      if (&request != own) finished.push_back(request.core);
    } catch (...) {
      // Out of memory: wake what the request holds now, under the lock rather than never.
      for (Core& target : targets) target->Wake();
      if (&request != own) request.core->Wake();
    }
    targets.clear();
    if (&request != own) request.done.store(true, std::memory_order_release);
  };
  if (own) execute(*own);
  std::size_t ran = 0;
  std::vector<Request*> batch;
  Core successor;
  bool enterWaits = false;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty() || ran >= kMostCombined) {
        held_ = false;
        enterWaits = enterWaiters_ > 0;
        // What is left is taken over by the first waiting thread (or by Enter's holder).
        if (!enterWaits && !pending_.empty()) successor = pending_.front()->core;
        break;
      }
      batch.swap(pending_);
    }
    for (Request* request : batch) execute(*request);
    ran += batch.size();
    batch.clear();
  }
  if (enterWaits) released_.notify_all();
  if (successor) successor->Wake();
  idsockets_detail::SendAll(woken);
  idsockets_detail::WakeAll(finished);
}
