#include "DisplayPacer.h"

#include <algorithm>

namespace tollos {

namespace {

// Shortest time between two batches shown: a busy chat then costs the window a few edits a
// second instead of one per message, and no one can read faster.
constexpr auto kDisplayPace = std::chrono::milliseconds(40);
// Longest stretch of applying before the UI thread goes back to its event loop.
constexpr auto kDisplaySlice = std::chrono::milliseconds(20);
// Lines of one colour in a row become one edit of the log, up to a size that keeps each edit
// short.
constexpr std::size_t kRunSize = 32 * 1024;

}  // namespace

TDisplayPacer::TDisplayPacer(TComponent* Owner, std::shared_ptr<TDisplayQueue> Queue,
                             std::size_t Bound,
                             std::function<void(const String&, TColor)> ShowLines,
                             std::function<void(const std::vector<String>&)> ShowUserList,
                             std::function<void(std::size_t)> MakeRoom)
    : queue_(std::move(Queue)),
      showLines_(std::move(ShowLines)),
      showUserList_(std::move(ShowUserList)),
      makeRoom_(std::move(MakeRoom)),
      bound_(Bound),
      timer_(new TTimer(Owner)) {
  // Until the timer has applied, the queue's wake-up is pending: posts in between wake nobody.
  // It also carries a batch too big for one slice on, after the event loop's turn.
  timer_->SetEnabled(false);
  timer_->OnTimer = [this](TObject*) {
    timer_->SetEnabled(false);
    if (!queue_->Stopped()) Apply();
  };
}

void TDisplayPacer::Woken() {
  if (timer_->Enabled()) return;  // the timer takes this update too
  const auto now = std::chrono::steady_clock::now();
  if (now - lastApplied_ >= kDisplayPace) {
    Apply();
    return;
  }
  const auto rest = std::chrono::ceil<std::chrono::milliseconds>(lastApplied_ + kDisplayPace - now);
  timer_->SetInterval(static_cast<int>(rest.count()));
  timer_->SetEnabled(true);
}

void TDisplayPacer::Stop() {
  timer_->SetEnabled(false);
  applying_ = TDisplayBatch();
}

void TDisplayPacer::Apply() {
  const auto start = std::chrono::steady_clock::now();
  if (applying_.Done()) lastApplied_ = start;  // a new batch
  applying_.Append(queue_->TakeAll());
  if (applying_.Done()) return;  // nothing came since the last batch
  applying_.DropOldestBeyond(bound_);
  makeRoom_(applying_.TextBytes() + applying_.Lines());  // a line break counts too
  ApplySlice(start + kDisplaySlice);
  // The rest of a batch after the event loop has had its turn (a timer of 0 ms never fires);
  // after a whole batch, one more look once the pace is over, for updates whose wake-up came
  // while the batch was applied.
  int wait = 1;
  if (applying_.Done()) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(
        lastApplied_ + kDisplayPace - std::chrono::steady_clock::now());
    wait = static_cast<int>(std::max<std::int64_t>(rest.count(), 1));
  }
  timer_->SetInterval(wait);
  timer_->SetEnabled(true);
}

void TDisplayPacer::ApplySlice(std::chrono::steady_clock::time_point Until) {
  // A line break inside a line starts a further line in the same colour anyway.
  String run, line;
  TColor runColor = clGreen, color = clGreen;
  auto flush = [&] {
    if (!run.empty()) showLines_(run, runColor);
    run.clear();
  };
  while (!applying_.Done()) {
    if (applying_.NextIsUserList()) {
      flush();
      showUserList_(applying_.TakeUserList().Names);
      continue;
    }
    applying_.NextLine(line, color);
    if (line.empty()) continue;
    if (!run.empty() && color != runColor) flush();
    if (!run.empty()) run += u"\r\n";
    run += line;
    runColor = color;
    if (run.size() >= kRunSize) {
      flush();
      if (std::chrono::steady_clock::now() >= Until) break;
    }
  }
  flush();
}

}  // namespace tollos
