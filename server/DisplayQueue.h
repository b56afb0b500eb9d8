#pragma once
// The hand-off of display updates from connection threads to the UI thread: an ordered queue
// with a short guard of its own. Posting never waits for the UI thread; it wakes it (once per
// batch) through the function given. The UI thread takes everything waiting in one go and
// applies it at its own pace. What waits is held compactly (TTextChunks): a log line's
// characters take one byte each when all of them fit in 8 bits, beside a 12-byte record, and
// the chunks read through are let go at once; of the user lists only the newest is kept,
// with its place among the lines (an older list could only ever be shown for a moment).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "forms/Color.h"
#include "system/Text.h"
#include "system/TextChunks.h"
#include "system/ThreadSafety.h"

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
  bool Done() const { return items_.empty() && !snapshot_; }
  // Lines not yet read.
  std::size_t Lines() const { return items_.size(); }
  // The next update: a log line into Text and Color, or (returning true for it) the user list.
  // Only while not Done.
  bool NextIsUserList() const { return snapshot_.has_value() && snapshotAt_ == 0; }
  TUserListSnapshot TakeUserList();
  void NextLine(String& Text, TColor& Color);
  // Characters and records held, for the memory figures.
  std::size_t BytesHeld() const;
  // Bytes of the text of the lines not yet read.
  std::size_t TextBytes() const { return unread_; }

  // Newer's updates, made after all of these, follow them; its user list replaces this one.
  void Append(TDisplayBatch&& Newer);
  // Skips the oldest lines not yet read, in whole chunks, while what is left is still at least
  // Bound bytes of text: a log that keeps only its newest Bound would drop them anyway.
  void DropOldestBeyond(std::size_t Bound);

 private:
  friend class TDisplayQueue;
  void Add(const String& Text, TColor Color);

  struct Item {
    std::uint32_t length;  // code units
    TColor color;
    bool wide;  // two bytes a code unit
  };
  std::deque<Item> items_;       // the lines not yet read
  TTextChunks text_{64 * 1024};  // the lines' characters, in order; where each lies follows
  std::optional<TUserListSnapshot> snapshot_;
  std::size_t snapshotAt_ = 0;  // lines not yet read before it
  std::size_t unread_ = 0;      // bytes of their text
  // Where the text read so far ends.
  TTextChunks::Place readEnd_;
};

class TDisplayQueue {
 public:
  // Wake asks the UI thread to call TakeAll soon; it must not wait for the UI thread. Of the
  // lines waiting, at least the newest Bound bytes are kept (the most the log keeps): a UI
  // thread far behind never makes the queue hold more.
  explicit TDisplayQueue(std::function<void()> Wake, std::size_t Bound = std::size_t(256) << 20)
      : wake_(std::move(Wake)), bound_(Bound) {}

  // Any thread. Appends the update, or drops it once the queue is stopped.
  void Post(const TDisplayUpdate& Update) EXCLUDES(lock_);
  // UI thread. Everything waiting, oldest first; nothing once the queue is stopped.
  TDisplayBatch TakeAll() EXCLUDES(lock_);
  // From now on every update is discarded, those waiting included.
  void Stop() EXCLUDES(lock_);
  bool Stopped() const EXCLUDES(lock_);

 private:
  // Wakes the UI thread once per batch: the first post after a TakeAll.
  bool NoteWake() REQUIRES(lock_);

  const std::function<void()> wake_;  // called outside the lock
  const std::size_t bound_;
  mutable TMutex lock_;  // held only to add or take; taken after UsersLock, never before it
  TDisplayBatch waiting_ GUARDED_BY(lock_);
  bool wakePending_ GUARDED_BY(lock_) = false;  // a wake-up is on its way, no TakeAll since
  bool stopped_ GUARDED_BY(lock_) = false;
};

}  // namespace tollos
