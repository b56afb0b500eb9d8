#pragma once
// The text of a log view: a sequence of blocks (lines without their line breaks), each with
// one format. Text is only ever appended at the end, so each block's characters lie in one
// piece of a few large chunks (TTextChunks): a block whose characters all fit in 8 bits takes
// one byte per character, any other two; beside its text a block costs one 16-byte record.
// Positions count UTF-16 code units with one for each line break, as a rich edit's positions
// do, and run from 0 at the first block held.
//
// The text is bounded: past Bound() bytes of text the oldest chunks go, with the blocks whose
// text lay in them, as long as at least Bound() bytes stay. In their place the first block is
// then the notice (its text and format set by the owner), which says that lines were dropped.
// Not thread-safe: the UI thread owns it.
#include <cstdint>
#include <deque>

#include "system/Text.h"
#include "system/TextChunks.h"

class TLogStore {
 public:
  // What no machine of ours minds holding, and a chat at human pace takes years to reach.
  static constexpr std::size_t kDefaultBound = std::size_t(256) << 20;

  explicit TLogStore(std::size_t Bound = kDefaultBound);

  std::int64_t BlockCount() const {
    return static_cast<std::int64_t>(blocks_.size()) + (hasNotice_ ? 1 : 0);
  }
  // The first position of the block and its length, its line break not counted.
  std::int64_t BlockStart(std::int64_t Block) const;
  std::int64_t BlockLength(std::int64_t Block) const;
  // The position after the last character: the end of the last block.
  std::int64_t End() const { return end_ - origin_ + NoticeRoom(); }
  // The block that holds Position (a line break belongs to the block it ends).
  std::int64_t BlockAt(std::int64_t Position) const;
  // Code unit Offset of the block.
  char16_t At(std::int64_t Block, std::int64_t Offset) const;
  // Appends the block's code units [From, To) to Out.
  void AppendText(std::int64_t Block, std::int64_t From, std::int64_t To, String& Out) const;
  // Whether the block's characters are held one byte each; Narrow then points at them.
  bool IsNarrow(std::int64_t Block) const;
  const unsigned char* Narrow(std::int64_t Block) const;

  std::uint16_t Format(std::int64_t Block) const;
  void SetFormat(std::int64_t Block, std::uint16_t Format);

  // A line break, then a new last block of Length code units.
  void Append(const char16_t* Text, std::size_t Length, std::uint16_t Format);
  // The last block, which must be empty, takes the text and the format.
  void FillEmptyLast(const char16_t* Text, std::size_t Length, std::uint16_t Format);
  // One empty block in Format; no notice.
  void Clear(std::uint16_t Format);

  // How much text stays at least, in bytes; past it chunks go by Trim. A small bound (for a
  // test) gives small chunks too.
  std::size_t Bound() const { return bound_; }
  void SetBound(std::size_t Bytes);
  // The line that stands for the dropped ones, from the next Trim on.
  void SetNotice(const String& Text, std::uint16_t Format);
  // What one Trim took away: the blocks and positions before the first block kept, counted as
  // they were before it; the notice took their place as the first block.
  struct Dropped {
    std::int64_t Blocks = 0;
    std::int64_t Positions = 0;
  };
  // What Trim would drop now (nothing, as a rule: only past the bound).
  Dropped Trimmable(std::size_t Incoming = 0) const;
  // Drops the oldest chunks, with their blocks, while what stays is still at least Bound();
  // with Incoming bytes of text about to come, counted as though they were there already.
  Dropped Trim(std::size_t Incoming = 0);
  // Positions the notice takes, its line break included; 0 while there is none.
  std::int64_t NoticeRoom() const {
    return hasNotice_ ? static_cast<std::int64_t>(notice_.size()) + 1 : 0;
  }

  // Bytes of text held, and of memory for text and records (for the memory figures).
  std::size_t TextBytes() const { return chunks_.BytesUsed(); }
  std::size_t BytesHeld() const;

 private:
  // A block's characters lie in the chunk its number falls in (see chunkFirst_); the length is
  // where the next block starts, less the line break.
  struct Block {
    std::int64_t start;  // position of the first character, counted since the last Clear
    std::uint32_t offset;
    std::uint16_t format;
    bool wide;
  };
  static_assert(sizeof(Block) == 16);
  // Chunks Trim drops now.
  std::size_t ChunksToDrop(std::size_t Incoming) const;
  std::size_t Held(std::int64_t Block) const {
    return static_cast<std::size_t>(Block - (hasNotice_ ? 1 : 0));
  }
  bool IsNotice(std::int64_t Block) const { return hasNotice_ && Block == 0; }
  std::int64_t HeldLength(std::size_t Index) const;
  TTextChunks::Place PlaceOf(std::size_t Index) const;
  void Store(Block& B, const char16_t* Text, std::size_t Length);

  std::size_t bound_;
  TTextChunks chunks_;
  std::deque<Block> blocks_;  // never moved as it grows
  std::int64_t dropped_ = 0;  // blocks dropped before blocks_.front() since the last Clear
  // The number (counted as dropped_) of the first block of each chunk held, in chunk order.
  std::deque<std::int64_t> chunkFirst_;
  std::int64_t origin_ = 0;  // start of blocks_.front()
  std::int64_t end_ = 0;     // end of blocks_.back()
  String notice_;
  std::uint16_t noticeFormat_ = 0;
  bool hasNotice_ = false;
};
