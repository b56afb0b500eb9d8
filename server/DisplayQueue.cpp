#include "DisplayQueue.h"

#include <algorithm>
#include <cstring>

namespace tollos {

namespace {

// Lines share chunks of this size; a longer one gets a chunk of its own.
constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

void TDisplayBatch::Add(const String& Text, TColor Color) {
  const bool wide = std::any_of(Text.begin(), Text.end(), [](char16_t c) { return c > 0xFF; });
  const std::size_t bytes = wide ? Text.size() * 2 : Text.size();
  if (chunks_.empty() || chunks_.back().size() + bytes > chunks_.back().capacity()) {
    chunks_.emplace_back();
    chunks_.back().reserve(std::max(bytes, kChunkSize));
  }
  std::string& to = chunks_.back();
  if (wide) {
    to.append(reinterpret_cast<const char*>(Text.data()), bytes);
  } else {
    const std::size_t at = to.size();
    to.resize(at + bytes);
    std::transform(Text.begin(), Text.end(), to.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char16_t c) { return static_cast<char>(c); });
  }
  items_.push_back({static_cast<std::uint32_t>(Text.size()), Color, wide});
}

TUserListSnapshot TDisplayBatch::TakeUserList() {
  TUserListSnapshot names = std::move(*snapshot_);
  snapshot_.reset();
  return names;
}

void TDisplayBatch::NextLine(String& Text, TColor& Color) {
  const Item& item = items_[read_++];
  Color = item.color;
  const std::size_t bytes = item.wide ? std::size_t(item.length) * 2 : item.length;
  if (bytes == 0) {
    Text.clear();
    return;
  }
  if (offset_ + bytes > chunks_[chunk_].size()) {
    std::string().swap(chunks_[chunk_]);  // read through: its memory goes back at once
    ++chunk_;
    offset_ = 0;
  }
  const char* from = chunks_[chunk_].data() + offset_;
  Text.resize(item.length);
  if (item.wide)
    std::memcpy(Text.data(), from, bytes);
  else
    std::transform(from, from + bytes, Text.begin(),
                   [](char c) { return static_cast<unsigned char>(c); });
  offset_ += bytes;
}

std::size_t TDisplayBatch::BytesHeld() const {
  std::size_t bytes = items_.size() * sizeof(Item);
  for (const std::string& chunk : chunks_) bytes += chunk.capacity();
  return bytes;
}

void TDisplayQueue::Post(const TDisplayUpdate& Update) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    if (stopped_) return;
    if (const auto* line = std::get_if<TLogLineUpdate>(&Update)) {
      waiting_.Add(line->Text, line->Color);
    } else {
      waiting_.snapshot_ = std::get<TUserListSnapshot>(Update);
      waiting_.snapshotAt_ = waiting_.items_.size();
    }
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wake_();
}

TDisplayBatch TDisplayQueue::TakeAll() {
  TDisplayBatch taken;
  std::lock_guard guard(lock_);
  wakePending_ = false;
  if (!stopped_) std::swap(taken, waiting_);
  return taken;
}

void TDisplayQueue::Stop() {
  TDisplayBatch dropped;
  std::lock_guard guard(lock_);
  stopped_ = true;
  std::swap(dropped, waiting_);
}

bool TDisplayQueue::Stopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

}  // namespace tollos
