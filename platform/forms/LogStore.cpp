#include "forms/LogStore.h"

#include <algorithm>
#include <cstring>

namespace {

// Small blocks share chunks of this size; a block of more than a quarter of it gets a chunk
// of its own, so no chunk wastes more than a quarter.
constexpr std::size_t kChunkSize = std::size_t(1) << 20;

}  // namespace

TLogStore::TLogStore() { Clear(0); }

std::int64_t TLogStore::End() const {
  const Block& last = blocks_.back();
  return last.start + last.length;
}

std::int64_t TLogStore::BlockAt(std::int64_t Position) const {
  auto after = std::upper_bound(blocks_.begin(), blocks_.end(), Position,
                                [](std::int64_t p, const Block& b) { return p < b.start; });
  if (after == blocks_.begin()) return 0;
  return (after - blocks_.begin()) - 1;
}

const unsigned char* TLogStore::Bytes(const Block& B) const {
  if (B.length == 0) return nullptr;
  return chunks_[B.chunk].bytes.get() + B.offset;
}

const unsigned char* TLogStore::Narrow(std::int64_t Block) const {
  return Bytes(blocks_[Index(Block)]);
}

char16_t TLogStore::At(std::int64_t Block, std::int64_t Offset) const {
  const struct Block& b = blocks_[Index(Block)];
  const unsigned char* bytes = Bytes(b);
  if (!b.wide) return bytes[Offset];
  char16_t c;
  std::memcpy(&c, bytes + 2 * Offset, 2);
  return c;
}

void TLogStore::AppendText(std::int64_t Block, std::int64_t From, std::int64_t To,
                           String& Out) const {
  const struct Block& b = blocks_[Index(Block)];
  From = std::clamp<std::int64_t>(From, 0, b.length);
  To = std::clamp<std::int64_t>(To, From, b.length);
  const unsigned char* bytes = Bytes(b);
  if (To == From) return;
  const std::size_t at = Out.size();
  Out.resize(at + static_cast<std::size_t>(To - From));
  if (b.wide) {
    std::memcpy(Out.data() + at, bytes + 2 * From, static_cast<std::size_t>(To - From) * 2);
  } else {
    std::copy(bytes + From, bytes + To, Out.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

unsigned char* TLogStore::Reserve(std::size_t Size, std::uint32_t& ChunkIndex,
                                  std::uint32_t& Offset) {
  if (Size > kChunkSize / 4) {
    chunks_.push_back({std::make_unique<unsigned char[]>(Size), Size});
    ChunkIndex = static_cast<std::uint32_t>(chunks_.size() - 1);
    Offset = 0;
    return chunks_.back().bytes.get();
  }
  if (!haveShared_ || sharedUsed_ + Size > kChunkSize) {
    // make_unique_for_overwrite: the pages are touched only as text arrives.
    chunks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(kChunkSize), kChunkSize});
    shared_ = chunks_.size() - 1;
    sharedUsed_ = 0;
    haveShared_ = true;
  }
  ChunkIndex = static_cast<std::uint32_t>(shared_);
  Offset = static_cast<std::uint32_t>(sharedUsed_);
  sharedUsed_ += Size;
  return chunks_[shared_].bytes.get() + Offset;
}

void TLogStore::Store(Block& B, const char16_t* Text, std::size_t Length) {
  B.length = static_cast<std::uint32_t>(Length);
  B.wide = std::any_of(Text, Text + Length, [](char16_t c) { return c > 0xFF; });
  if (Length == 0) return;
  unsigned char* to = Reserve(B.wide ? Length * 2 : Length, B.chunk, B.offset);
  if (B.wide)
    std::memcpy(to, Text, Length * 2);
  else
    for (std::size_t i = 0; i < Length; ++i) to[i] = static_cast<unsigned char>(Text[i]);
}

void TLogStore::Append(const char16_t* Text, std::size_t Length, std::uint16_t Format) {
  Block b{End() + 1, 0, 0, 0, Format, false};
  Store(b, Text, Length);
  blocks_.push_back(b);
}

void TLogStore::FillEmptyLast(const char16_t* Text, std::size_t Length, std::uint16_t Format) {
  Block& last = blocks_.back();
  last.format = Format;
  Store(last, Text, Length);
}

void TLogStore::Clear(std::uint16_t Format) {
  blocks_.clear();
  blocks_.shrink_to_fit();  // a cleared log gives its memory back
  chunks_.clear();
  chunks_.shrink_to_fit();
  haveShared_ = false;
  sharedUsed_ = 0;
  blocks_.push_back(Block{0, 0, 0, 0, Format, false});
}

std::size_t TLogStore::BytesHeld() const {
  std::size_t bytes = blocks_.size() * sizeof(Block);
  for (const Chunk& c : chunks_) bytes += c.size;
  return bytes;
}
