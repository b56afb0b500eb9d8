/*
 * Keeps each line as a record beside its characters in TTextChunks, with no place stored: reading
 * walks the text in put order from readEnd_, where the previous line ended. Post adds under the
 * lock and trims to the bound, TakeAll swaps the whole batch out, and Append and DropOldestBeyond
 * keep readEnd_, unread_ and snapshotAt_ in step with the lines left.
 */
#include "DisplayQueue.h"

namespace tollos {

void TDisplayBatch::Add(const String& Text, TColor Color) {
  // Put without Break, so an empty line takes no room and the walk passes over it by its zero byte
  // count.
  const TTextChunks::Place at = text_.Put(Text.data(), Text.size());
  items_.push_back({static_cast<std::uint32_t>(Text.size()), Color, at.Wide});
  unread_ += TTextChunks::BytesOf(Text.size(), at.Wide);
}

TUserListSnapshot TDisplayBatch::TakeUserList() {
  TUserListSnapshot names = std::move(*snapshot_);
  snapshot_.reset();
  return names;
}

void TDisplayBatch::NextLine(String& Text, TColor& Color) {
  const Item item = items_.front();
  items_.pop_front();
  if (snapshot_) --snapshotAt_;  // not next, or NextIsUserList
  Color = item.color;
  Text.clear();
  const std::size_t bytes = TTextChunks::BytesOf(item.length, item.wide);
  unread_ -= bytes;
  if (bytes == 0) return;
  // Example: readEnd_ at offset 65530 of chunk 3, which has 65530 bytes used, and a 12-byte line:
  // the line lies at chunk 4, offset 0, chunk 3 is dropped and readEnd_ becomes chunk 4, offset
  // 12.
  const TTextChunks::Place at = text_.Following(readEnd_, bytes, item.wide);
  // A chunk read through goes back at once.
  while (text_.FirstChunk() < at.Chunk) text_.DropFirst();
  text_.Read(at, 0, item.length, Text);
  readEnd_ = {at.Chunk, static_cast<std::uint32_t>(at.Offset + bytes), item.wide};
}

std::size_t TDisplayBatch::BytesHeld() const {
  return items_.size() * sizeof(Item) + text_.BytesHeld();
}

void TDisplayBatch::Append(TDisplayBatch&& Newer) {
  if (Newer.snapshot_) {
    snapshot_ = std::move(Newer.snapshot_);
    // The list keeps its place: with 10 lines here and Newer's list after 3 of its own lines, it
    // comes after 13.
    snapshotAt_ = items_.size() + Newer.snapshotAt_;
  }
  for (const Item& item : Newer.items_) items_.push_back(item);
  unread_ += Newer.unread_;
  // Every text here ends its chunk's used bytes, so the walk goes on into Newer's chunks.
  text_.Splice(std::move(Newer.text_));
  Newer = TDisplayBatch();
}

void TDisplayBatch::DropOldestBeyond(std::size_t Bound) {
  // Example: 300 KiB used, 64 KiB of it in the first chunk, and a Bound of 200 KiB leave 236 KiB,
  // so that chunk goes; two chunks are needed so that one always remains.
  while (text_.EndChunk() - text_.FirstChunk() >= 2 &&
         text_.BytesUsed() - text_.Used(text_.FirstChunk()) >= Bound) {
    const std::uint64_t first = text_.FirstChunk();
    // The lines whose text lies in the first chunk, and the empty ones among them.
    while (!items_.empty()) {
      const Item& item = items_.front();
      const std::size_t bytes = TTextChunks::BytesOf(item.length, item.wide);
      if (bytes > 0) {
        const TTextChunks::Place at = text_.Following(readEnd_, bytes, item.wide);
        if (at.Chunk != first) break;
        readEnd_ = {at.Chunk, static_cast<std::uint32_t>(at.Offset + bytes), item.wide};
      }
      unread_ -= bytes;
      items_.pop_front();
      if (snapshot_ && snapshotAt_ > 0) --snapshotAt_;  // a user list skipped comes next
    }
    text_.DropFirst();
    readEnd_ = {first + 1, 0, false};
  }
}

bool TDisplayQueue::NoteWake() {
  const bool wake = !wakePending_;
  wakePending_ = true;
  return wake;
}

void TDisplayQueue::Post(const TDisplayUpdate& Update) {
  bool wake = false;
  {
    TLock guard(lock_);
    if (stopped_) return;
    if (const auto* line = std::get_if<TLogLineUpdate>(&Update)) {
      waiting_.Add(line->Text, line->Color);
      waiting_.DropOldestBeyond(bound_);
    } else {
      waiting_.snapshot_ = std::get<TUserListSnapshot>(Update);
      waiting_.snapshotAt_ = waiting_.items_.size();
    }
    wake = NoteWake();
  }
  if (wake) wake_();
}

TDisplayBatch TDisplayQueue::TakeAll() {
  TDisplayBatch taken;
  TLock guard(lock_);
  wakePending_ = false;
  if (!stopped_) std::swap(taken, waiting_);
  return taken;
}

void TDisplayQueue::Stop() {
  // Declared before the guard, so the dropped chunks are unmapped only after the lock is released.
  TDisplayBatch dropped;
  TLock guard(lock_);
  stopped_ = true;
  std::swap(dropped, waiting_);
}

bool TDisplayQueue::Stopped() const {
  TLock guard(lock_);
  return stopped_;
}

}  // namespace tollos
