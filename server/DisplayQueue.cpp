#include "DisplayQueue.h"

namespace tollos {

void TDisplayQueue::Post(TDisplayUpdate Update) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    if (stopped_) return;
    waiting_.push_back(std::move(Update));
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wake_();
}

std::vector<TDisplayUpdate> TDisplayQueue::TakeAll() {
  std::vector<TDisplayUpdate> taken;
  std::lock_guard guard(lock_);
  wakePending_ = false;
  if (!stopped_) taken.swap(waiting_);
  return taken;
}

void TDisplayQueue::Stop() {
  std::vector<TDisplayUpdate> dropped;
  std::lock_guard guard(lock_);
  stopped_ = true;
  dropped.swap(waiting_);
}

bool TDisplayQueue::Stopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

}  // namespace tollos
