#include "forms/LogStore.h"

#include <algorithm>

namespace {

// Chunks of a 256th of the bound, so that a trim drops little at a time and what is held stays
// within a chunk of the bound; at most 1 MiB, so that a chunk is one allocation the system
// maps on its own.
std::size_t ChunkSizeFor(std::size_t Bound) {
  return std::clamp<std::size_t>(Bound / 256, 64, std::size_t(1) << 20);
}

}  // namespace

TLogStore::TLogStore(std::size_t Bound) : bound_(Bound), chunks_(ChunkSizeFor(Bound)) { Clear(0); }

void TLogStore::SetBound(std::size_t Bytes) {
  bound_ = Bytes;
  chunks_.SetChunkSize(ChunkSizeFor(Bytes));
  // An empty log starts over in chunks of the new size.
  if (BlockCount() == 1 && End() == 0) Clear(Format(0));
}

void TLogStore::SetNotice(const String& Text, std::uint16_t Format) {
  // A notice already shown keeps its text: positions after it stay where they are.
  if (hasNotice_) return;
  notice_ = Text;
  noticeFormat_ = Format;
}

std::int64_t TLogStore::HeldLength(std::size_t Index) const {
  const std::int64_t next = Index + 1 < blocks_.size() ? blocks_[Index + 1].start - 1 : end_;
  return next - blocks_[Index].start;
}

std::int64_t TLogStore::BlockStart(std::int64_t Block) const {
  if (IsNotice(Block)) return 0;
  return blocks_[Held(Block)].start - origin_ + NoticeRoom();
}

std::int64_t TLogStore::BlockLength(std::int64_t Block) const {
  if (IsNotice(Block)) return static_cast<std::int64_t>(notice_.size());
  return HeldLength(Held(Block));
}

std::int64_t TLogStore::BlockAt(std::int64_t Position) const {
  if (hasNotice_ && Position < NoticeRoom()) return 0;
  const std::int64_t at = Position - NoticeRoom() + origin_;
  auto after = std::upper_bound(blocks_.begin(), blocks_.end(), at,
                                [](std::int64_t p, const Block& b) { return p < b.start; });
  const std::int64_t index = after == blocks_.begin() ? 0 : (after - blocks_.begin()) - 1;
  return index + (hasNotice_ ? 1 : 0);
}

TTextChunks::Place TLogStore::PlaceOf(std::size_t Index) const {
  const std::int64_t number = dropped_ + static_cast<std::int64_t>(Index);
  auto after = std::upper_bound(chunkFirst_.begin(), chunkFirst_.end(), number);
  const std::uint64_t chunk =
      chunks_.FirstChunk() + static_cast<std::uint64_t>(after - chunkFirst_.begin()) - 1;
  return {chunk, blocks_[Index].offset, blocks_[Index].wide};
}

bool TLogStore::IsNarrow(std::int64_t Block) const {
  return !IsNotice(Block) && !blocks_[Held(Block)].wide;
}

const unsigned char* TLogStore::Narrow(std::int64_t Block) const {
  if (BlockLength(Block) == 0) return nullptr;
  return chunks_.Bytes(PlaceOf(Held(Block)));
}

char16_t TLogStore::At(std::int64_t Block, std::int64_t Offset) const {
  if (IsNotice(Block)) return notice_[static_cast<std::size_t>(Offset)];
  return chunks_.At(PlaceOf(Held(Block)), static_cast<std::size_t>(Offset));
}

void TLogStore::AppendText(std::int64_t Block, std::int64_t From, std::int64_t To,
                           String& Out) const {
  const std::int64_t length = BlockLength(Block);
  From = std::clamp<std::int64_t>(From, 0, length);
  To = std::clamp<std::int64_t>(To, From, length);
  if (To == From) return;
  if (IsNotice(Block)) {
    Out.append(notice_, static_cast<std::size_t>(From), static_cast<std::size_t>(To - From));
    return;
  }
  chunks_.Read(PlaceOf(Held(Block)), static_cast<std::size_t>(From), static_cast<std::size_t>(To),
               Out);
}

std::uint16_t TLogStore::Format(std::int64_t Block) const {
  return IsNotice(Block) ? noticeFormat_ : blocks_[Held(Block)].format;
}

void TLogStore::SetFormat(std::int64_t Block, std::uint16_t Format) {
  if (IsNotice(Block))
    noticeFormat_ = Format;
  else
    blocks_[Held(Block)].format = Format;
}

void TLogStore::Store(Block& B, const char16_t* Text, std::size_t Length) {
  const std::uint64_t chunksBefore = chunks_.EndChunk();
  // The line break takes its byte too, so that empty lines also fill chunks and go with them.
  const TTextChunks::Place at = chunks_.Put(Text, Length, true);
  // The block that begins a chunk marks it; every block after it lies there until the next.
  if (chunks_.EndChunk() != chunksBefore)
    chunkFirst_.push_back(dropped_ + static_cast<std::int64_t>(blocks_.size()) - 1);
  B.offset = at.Offset;
  B.wide = at.Wide;
  end_ = B.start + static_cast<std::int64_t>(Length);
}

void TLogStore::Append(const char16_t* Text, std::size_t Length, std::uint16_t Format) {
  blocks_.push_back(Block{end_ + 1, 0, Format, false});
  end_ = blocks_.back().start;
  Store(blocks_.back(), Text, Length);
}

void TLogStore::FillEmptyLast(const char16_t* Text, std::size_t Length, std::uint16_t Format) {
  Block& last = blocks_.back();
  last.format = Format;
  Store(last, Text, Length);
}

void TLogStore::Clear(std::uint16_t Format) {
  blocks_.clear();
  blocks_.shrink_to_fit();  // a cleared log gives its memory back
  chunks_.Clear();
  chunkFirst_.clear();
  chunkFirst_.shrink_to_fit();
  dropped_ = origin_ = end_ = 0;
  hasNotice_ = false;
  blocks_.push_back(Block{0, 0, Format, false});
}

std::size_t TLogStore::ChunksToDrop(std::size_t Incoming) const {
  // The first chunk goes when what the later ones hold is still the bound; a later chunk then
  // holds the text of newer blocks, so the last block always stays.
  std::size_t drop = 0, left = chunks_.BytesUsed() + Incoming;
  while (drop + 1 < chunkFirst_.size()) {
    left -= chunks_.Used(chunks_.FirstChunk() + drop);
    if (left < bound_) break;
    ++drop;
  }
  return drop;
}

TLogStore::Dropped TLogStore::Trimmable(std::size_t Incoming) const {
  Dropped dropped;
  const std::size_t chunks = ChunksToDrop(Incoming);
  if (chunks == 0) return dropped;
  const std::size_t keep = static_cast<std::size_t>(chunkFirst_[chunks] - dropped_);
  dropped.Blocks = static_cast<std::int64_t>(keep) + (hasNotice_ ? 1 : 0);
  dropped.Positions = blocks_[keep].start - origin_ + NoticeRoom();
  return dropped;
}

TLogStore::Dropped TLogStore::Trim(std::size_t Incoming) {
  const Dropped dropped = Trimmable(Incoming);
  if (dropped.Blocks == 0) return dropped;
  const std::size_t chunks = ChunksToDrop(Incoming);
  const std::int64_t keep = chunkFirst_[chunks] - dropped_;
  blocks_.erase(blocks_.begin(), blocks_.begin() + keep);
  dropped_ += keep;
  for (std::size_t c = 0; c < chunks; ++c) {
    chunkFirst_.pop_front();
    chunks_.DropFirst();
  }
  origin_ = blocks_.front().start;
  hasNotice_ = true;
  return dropped;
}

std::size_t TLogStore::BytesHeld() const {
  return blocks_.size() * sizeof(Block) + chunkFirst_.size() * sizeof(std::int64_t) +
         chunks_.BytesHeld();
}
