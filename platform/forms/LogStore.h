#pragma once
// The text of a log view: a sequence of blocks (lines without their line breaks), each with
// one format. Text is only ever appended at the end, so each block's characters lie in one
// piece of a few large chunks: a block whose characters all fit in 8 bits takes one byte per
// character, any other two; beside its text a block costs one small record. Positions count
// UTF-16 code units with one for each line break, as a rich edit's positions do.
// Not thread-safe: the UI thread owns it.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "system/Text.h"

class TLogStore {
 public:
  TLogStore();

  std::int64_t BlockCount() const { return static_cast<std::int64_t>(blocks_.size()); }
  // The first position of the block and its length, its line break not counted.
  std::int64_t BlockStart(std::int64_t Block) const { return blocks_[Index(Block)].start; }
  std::int64_t BlockLength(std::int64_t Block) const { return blocks_[Index(Block)].length; }
  // The position after the last character: the end of the last block.
  std::int64_t End() const;
  // The block that holds Position (a line break belongs to the block it ends).
  std::int64_t BlockAt(std::int64_t Position) const;
  // Code unit Offset of the block.
  char16_t At(std::int64_t Block, std::int64_t Offset) const;
  // Appends the block's code units [From, To) to Out.
  void AppendText(std::int64_t Block, std::int64_t From, std::int64_t To, String& Out) const;
  // Whether the block's characters are held one byte each; Narrow then points at them.
  bool IsNarrow(std::int64_t Block) const { return !blocks_[Index(Block)].wide; }
  const unsigned char* Narrow(std::int64_t Block) const;

  std::uint16_t Format(std::int64_t Block) const { return blocks_[Index(Block)].format; }
  void SetFormat(std::int64_t Block, std::uint16_t Format) {
    blocks_[Index(Block)].format = Format;
  }

  // A line break, then a new last block of Length code units.
  void Append(const char16_t* Text, std::size_t Length, std::uint16_t Format);
  // The last block, which must be empty, takes the text and the format.
  void FillEmptyLast(const char16_t* Text, std::size_t Length, std::uint16_t Format);
  // One empty block in Format.
  void Clear(std::uint16_t Format);

  // Bytes held for text and records, for the memory figures.
  std::size_t BytesHeld() const;

 private:
  struct Block {
    std::int64_t start;    // position of the first character
    std::uint32_t length;  // code units
    std::uint32_t chunk;   // where the characters lie
    std::uint32_t offset;
    std::uint16_t format;
    bool wide;
  };
  static std::size_t Index(std::int64_t Block) { return static_cast<std::size_t>(Block); }
  const unsigned char* Bytes(const Block& B) const;
  // Room for Size bytes; where they go.
  unsigned char* Reserve(std::size_t Size, std::uint32_t& Chunk, std::uint32_t& Offset);
  void Store(Block& B, const char16_t* Text, std::size_t Length);

  struct Chunk {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
  };
  std::deque<Block> blocks_;  // never moved as it grows
  std::vector<Chunk> chunks_;
  std::size_t shared_ = 0;      // the chunk small blocks are filling
  std::size_t sharedUsed_ = 0;  // bytes of it taken
  bool haveShared_ = false;
};
