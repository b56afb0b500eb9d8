#include "sockets/Delivery.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sockets/SocketCore.h"

namespace idsockets_detail {

namespace {

// How a list is split: below splitFrom targets one thread does them all, since a split costs
// more than it saves; no helper is given fewer than part targets.
struct Split {
  std::size_t splitFrom;
  std::size_t part;
};
// A send is a system call that copies the bytes: worth a helper from a few targets on.
constexpr Split kSends{12, 6};
// A wake-up is a short system call.
constexpr Split kWakes{48, 24};
constexpr unsigned kMostHelpers = 7;
// A helper that finds more sends waiting than this has fallen behind: it wakes those owners
// instead, and they send side by side on their own threads.
constexpr std::size_t kMostSendsAtOnce = 48;

// Empty entries were handed to a helper already.
void SendEach(const Targets& targets, std::size_t from, std::size_t to) noexcept {
  for (std::size_t i = from; i < to; ++i)
    if (targets[i]) targets[i]->SendForOwner();
}
void WakeEach(const Targets& targets, std::size_t from, std::size_t to) noexcept {
  for (std::size_t i = from; i < to; ++i)
    if (targets[i]) targets[i]->Wake();
}

class Helper {
 public:
  Helper() {
    // Delivery helper thread: sends and wakes what is handed to it, for the rest of the
    // process.
    std::thread([this] { Run(); }).detach();
  }

  void Take(Targets& into, Targets::iterator from, Targets::iterator to) {
    bool idle;
    {
      std::lock_guard guard(lock_);
      idle = sends_.empty() && wakes_.empty();
      into.insert(into.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    }
    if (idle) ready_.notify_one();
  }
  Targets& Sends() { return sends_; }
  Targets& Wakes() { return wakes_; }

 private:
  void Run() {
    ::pthread_setname_np(::pthread_self(), "tollo-deliver");
    Targets sends;
    Targets wakes;
    for (;;) {
      {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [this] { return !sends_.empty() || !wakes_.empty(); });
        sends.swap(sends_);
        wakes.swap(wakes_);
      }
      if (sends.size() > kMostSendsAtOnce) {
        WakeEach(sends, 0, sends.size());
      } else {
        SendEach(sends, 0, sends.size());
      }
      WakeEach(wakes, 0, wakes.size());
      // The last references may free connections: outside the lock.
      sends.clear();
      wakes.clear();
    }
  }

  std::mutex lock_;  // guards sends_ and wakes_
  std::condition_variable ready_;
  Targets sends_;
  Targets wakes_;
};

// Made on first use and never freed: connection threads may still flush while the process
// exits, and the helpers sleep until then.
std::vector<Helper*>& Helpers() {
  static std::vector<Helper*>* helpers = [] {
    auto* made = new std::vector<Helper*>;
    made->reserve(kMostHelpers);
    unsigned cores = std::thread::hardware_concurrency();
    unsigned count = std::min(cores > 1 ? cores - 1 : 0u, kMostHelpers);
    try {
      for (unsigned i = 0; i < count; ++i) made->push_back(new Helper);
    } catch (...) {
    }  // No more threads to be had: the helpers made so far do the work.
    return made;
  }();
  return *helpers;
}

// Hands all but the first part of targets to helpers, leaving empty entries in their place.
template <typename List>
void HandOut(Targets& targets, Split split, List list) noexcept {
  const std::size_t n = targets.size();
  if (n < split.splitFrom) return;
  try {
    std::vector<Helper*>& helpers = Helpers();
    const std::size_t parts = std::min(helpers.size() + 1, n / split.part);
    if (parts > 1) {
      const std::size_t own = n / parts;
      std::size_t from = own;
      for (std::size_t i = 1; i < parts; ++i) {
        std::size_t to = i + 1 == parts ? n : from + (n - own) / (parts - 1);
        Helper& helper = *helpers[i - 1];
        helper.Take(list(helper), targets.begin() + static_cast<std::ptrdiff_t>(from),
                    targets.begin() + static_cast<std::ptrdiff_t>(to));
        from = to;
      }
    }
  } catch (...) {
  }  // What no helper took is done by the caller.
}

}  // namespace

void SendAll(Targets& targets) noexcept {
  HandOut(targets, kSends, [](Helper& helper) -> Targets& { return helper.Sends(); });
  SendEach(targets, 0, targets.size());
  targets.clear();
}

void WakeAll(Targets& targets) noexcept {
  HandOut(targets, kWakes, [](Helper& helper) -> Targets& { return helper.Wakes(); });
  WakeEach(targets, 0, targets.size());
  targets.clear();
}

}  // namespace idsockets_detail
