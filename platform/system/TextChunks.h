#pragma once
// Texts kept compactly, in the order they were put: a text whose code units all fit in 8 bits
// takes one byte per unit, any other two. Texts lie whole in a few large chunks, each text after
// the one before it, so a reader that walks them in order finds each one without a record of
// where it lies, and the oldest chunks can be let go whole. Not thread-safe: one owner at a time.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "system/Text.h"

class TTextChunks {
 public:
  // Where a text lies. Chunk numbers count every chunk ever begun, so they stay the same when
  // older chunks are dropped.
  struct Place {
    std::uint64_t Chunk = 0;
    std::uint32_t Offset = 0;  // bytes into the chunk
    bool Wide = false;         // two bytes a code unit
  };

  // Texts of up to ChunkSize bytes share chunks of that size; a longer one gets one of its own.
  explicit TTextChunks(std::size_t ChunkSize);
  // For the chunks begun from now on.
  void SetChunkSize(std::size_t ChunkSize);

  // Keeps Length code units after every text put so far; an empty text takes no room. With
  // Break, a line break follows the text in the chunk (not in Length): then every text, an
  // empty one too, takes room, and a bound on the bytes also bounds the number of texts.
  Place Put(const char16_t* Text, std::size_t Length, bool Break = false);
  // Of the text at Where, code units [From, To) appended to Out.
  void Read(const Place& Where, std::size_t From, std::size_t To, String& Out) const;
  char16_t At(const Place& Where, std::size_t Offset) const;
  // The text's bytes: one a code unit when it is narrow.
  const unsigned char* Bytes(const Place& Where) const;

  // Walking the texts in put order: the place of a non-empty text of Bytes bytes that was put
  // right after the text that ended at End (a text that did not fit the rest of a chunk lies
  // at the start of the next).
  Place Following(const Place& End, std::size_t Bytes, bool Wide) const;
  static std::size_t BytesOf(std::size_t Length, bool Wide) { return Wide ? 2 * Length : Length; }
  static bool NeedsWide(const char16_t* Text, std::size_t Length);

  // Chunks held: numbers [FirstChunk, EndChunk).
  std::uint64_t FirstChunk() const { return first_; }
  std::uint64_t EndChunk() const { return first_ + chunks_.size(); }
  // Bytes of text in the chunk.
  std::size_t Used(std::uint64_t Chunk) const { return chunks_[Index(Chunk)].used; }
  // Lets the oldest chunk go, with every text in it.
  void DropFirst();
  // Newer's texts, which were put after all of these, follow them in chunks of their own.
  void Splice(TTextChunks&& Newer);
  void Clear();

  // Bytes of text held, and bytes of memory the chunks take.
  std::size_t BytesUsed() const { return used_; }
  std::size_t BytesHeld() const { return held_; }

 private:
  // Mapped from the system for itself, so that a chunk let go is memory given back at once,
  // not a hole in the heap that other threads' allocations keep.
  struct Chunk {
    Chunk(std::size_t Size);
    ~Chunk();
    Chunk(Chunk&& Other) noexcept;
    Chunk& operator=(Chunk&&) = delete;
    unsigned char* bytes;
    std::size_t size;
    std::size_t used = 0;
  };
  std::size_t Index(std::uint64_t Chunk) const { return static_cast<std::size_t>(Chunk - first_); }

  std::size_t chunkSize_;
  std::deque<Chunk> chunks_;
  std::uint64_t first_ = 0;
  std::size_t used_ = 0, held_ = 0;
};
