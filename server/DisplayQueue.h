#pragma once
// The hand-off of display updates from connection threads to the UI thread: an ordered queue
// with a short guard of its own. Posting never waits for the UI thread; it wakes it (once per
// batch) through the function given. The UI thread takes everything waiting in one go.
#include <deque>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

#include "forms/Color.h"
#include "system/Text.h"

namespace tollos {

// The names of every logged-in user, in list order.
struct TUserListSnapshot {
  std::vector<String> Names;
};
// One log line and its colour.
struct TLogLineUpdate {
  String Text;
  TColor Color;
};
using TDisplayUpdate = std::variant<TUserListSnapshot, TLogLineUpdate>;

class TDisplayQueue {
 public:
  // Wake asks the UI thread to call TakeAll soon; it must not wait for the UI thread.
  explicit TDisplayQueue(std::function<void()> Wake) : wake_(std::move(Wake)) {}

  // Any thread. Appends the update, or drops it once the queue is stopped.
  void Post(TDisplayUpdate Update);
  // UI thread. Everything waiting, oldest first; nothing once the queue is stopped.
  std::vector<TDisplayUpdate> TakeAll();
  // From now on every update is discarded, those waiting included.
  void Stop();
  bool Stopped() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex lock_;  // guards the three below; held only to add or take
  std::vector<TDisplayUpdate> waiting_;
  bool wakePending_ = false;  // a wake-up is on its way and no TakeAll has run since
  bool stopped_ = false;
};

}  // namespace tollos
