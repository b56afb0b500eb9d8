#pragma once
// The hand-off of display updates from connection threads to the UI thread: an ordered queue
// with a short guard of its own. Posting never waits for the UI thread; it wakes it (once per
// batch) through the function given. The UI thread takes everything waiting in one go and
// applies it at its own pace. What waits is held compactly: a log line's characters take one
// byte each when all of them fit in 8 bits, and of the user lists only the newest is kept,
// with its place among the lines (an older list could only ever be shown for a moment).
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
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

// The updates taken in one go, read oldest first. Owned by one thread at a time.
class TDisplayBatch {
 public:
  // Every update read.
  bool Done() const { return read_ == items_.size() && !(snapshot_ && snapshotAt_ == read_); }
  std::size_t Lines() const { return items_.size(); }
  // The next update: a log line into Text and Color, or (returning true for it) the user list.
  // Only while not Done.
  bool NextIsUserList() const { return snapshot_.has_value() && snapshotAt_ == read_; }
  TUserListSnapshot TakeUserList();
  void NextLine(String& Text, TColor& Color);
  // Characters and records held, for the memory figures.
  std::size_t BytesHeld() const;

 private:
  friend class TDisplayQueue;
  void Add(const String& Text, TColor Color);

  struct Item {
    std::uint32_t length;  // code units
    TColor color;
    bool wide;  // two bytes a code unit
  };
  std::deque<Item> items_;
  std::vector<std::string> chunks_;  // the lines' characters, in order, a line in one chunk
  std::optional<TUserListSnapshot> snapshot_;
  std::size_t snapshotAt_ = 0;  // lines before it
  // Reading.
  std::size_t read_ = 0, chunk_ = 0, offset_ = 0;
};

class TDisplayQueue {
 public:
  // Wake asks the UI thread to call TakeAll soon; it must not wait for the UI thread.
  explicit TDisplayQueue(std::function<void()> Wake) : wake_(std::move(Wake)) {}

  // Any thread. Appends the update, or drops it once the queue is stopped.
  void Post(const TDisplayUpdate& Update);
  // UI thread. Everything waiting, oldest first; nothing once the queue is stopped.
  TDisplayBatch TakeAll();
  // From now on every update is discarded, those waiting included.
  void Stop();
  bool Stopped() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex lock_;  // guards the three below; held only to add or take
  TDisplayBatch waiting_;
  bool wakePending_ = false;  // a wake-up is on its way and no TakeAll has run since
  bool stopped_ = false;
};

}  // namespace tollos
