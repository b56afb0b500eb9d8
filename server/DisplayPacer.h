#pragma once
// The UI thread's side of the display hand-off: it takes what waits on the display queue and
// applies it at a pace a reader can follow, in slices that give the event loop its turn (it
// paints, takes input and serves the close box and signals there). UI thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "DisplayQueue.h"
#include "forms/Forms.h"

namespace tollos {

class TDisplayPacer {
 public:
  // ShowLines gets runs of lines of one colour, joined by CR LF; ShowUserList each list in
  // its place among them. The log keeps the newest Bound bytes of text; MakeRoom tells it how
  // many bytes are about to come. Owner owns the pacer's timer.
  TDisplayPacer(TComponent* Owner, std::shared_ptr<TDisplayQueue> Queue, std::size_t Bound,
                std::function<void(const String& Lines, TColor Color)> ShowLines,
                std::function<void(const std::vector<String>& Names)> ShowUserList,
                std::function<void(std::size_t Bytes)> MakeRoom);

  // On a wake-up from the queue: applies at once, or, when a batch was applied less than a
  // pace ago, once the pace is over.
  void Woken();
  // Nothing more is applied, and what was taken and not yet applied is let go.
  void Stop();

 private:
  // Takes the updates waiting (a new batch, or more of the one begun), and applies of them what
  // one slice allows; the timer carries the rest on. Of a batch that the UI thread is far
  // behind with, only what the log would keep is held, and the log makes room for it first:
  // the log and the lines on their way to it never hold much more than the bound together.
  void Apply();
  // Applies updates of the batch, one edit of the log per run of lines in one colour, until
  // the batch is done or the time is up.
  void ApplySlice(std::chrono::steady_clock::time_point Until);

  std::shared_ptr<TDisplayQueue> queue_;
  std::function<void(const String&, TColor)> showLines_;
  std::function<void(const std::vector<String>&)> showUserList_;
  std::function<void(std::size_t)> makeRoom_;
  std::size_t bound_;
  TTimer* timer_;           // one shot: the end of the current pace, or the next slice
  TDisplayBatch applying_;  // the batch being applied
  std::chrono::steady_clock::time_point lastApplied_{};
};

}  // namespace tollos
