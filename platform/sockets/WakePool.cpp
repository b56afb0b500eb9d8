#include "sockets/WakePool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sockets/SocketCore.h"

namespace idsockets_detail {

namespace {

// Below this many targets one thread wakes them all: a split costs more than it saves.
constexpr std::size_t kSplitFrom = 48;
// The smallest part a helper is given.
constexpr std::size_t kPart = 24;
constexpr unsigned kMostHelpers = 7;

using Targets = std::vector<std::shared_ptr<SocketCore>>;

// Empty entries were handed to a helper already.
void WakeEach(const Targets& targets, std::size_t from, std::size_t to) noexcept {
  for (std::size_t i = from; i < to; ++i)
    if (targets[i]) targets[i]->Wake();
}

class Helper {
 public:
  Helper() {
    // Wake helper thread: sends the wake-ups handed to it, for the rest of the process.
    std::thread([this] { Run(); }).detach();
  }

  void Take(Targets::iterator from, Targets::iterator to) {
    bool idle;
    {
      std::lock_guard guard(lock_);
      idle = work_.empty();
      work_.insert(work_.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    }
    if (idle) ready_.notify_one();
  }

 private:
  void Run() {
    ::pthread_setname_np(::pthread_self(), "tollo-wake");
    Targets mine;
    for (;;) {
      {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [this] { return !work_.empty(); });
        mine.swap(work_);
      }
      WakeEach(mine, 0, mine.size());
      mine.clear();  // the last references may free connections: outside the lock
    }
  }

  std::mutex lock_;  // guards work_
  std::condition_variable ready_;
  Targets work_;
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

}  // namespace

void WakeAll(Targets& targets) noexcept {
  const std::size_t n = targets.size();
  std::size_t own = n;
  if (n >= kSplitFrom) {
    try {
      std::vector<Helper*>& helpers = Helpers();
      const std::size_t parts = std::min(helpers.size() + 1, n / kPart);
      if (parts > 1) {
        own = n / parts;
        std::size_t from = own;
        for (std::size_t i = 1; i < parts; ++i) {
          std::size_t to = i + 1 == parts ? n : from + (n - own) / (parts - 1);
          helpers[i - 1]->Take(targets.begin() + static_cast<std::ptrdiff_t>(from),
                               targets.begin() + static_cast<std::ptrdiff_t>(to));
          from = to;
        }
      }
    } catch (...) {
      own = n;  // What no helper took is woken from here.
    }
  }
  WakeEach(targets, 0, own);
  targets.clear();
}

}  // namespace idsockets_detail
