/*
 * Stores texts back to back in mmap'd chunks kept in a deque. Put appends each text after the last
 * one and returns its Place, which a reader either keeps or rebuilds with Following from where the
 * previous text ended. first_ counts the chunks dropped from the front, so chunk numbers stay
 * stable, while used_ and held_ follow every Put, DropFirst, Splice and Clear.
 */
#include "system/TextChunks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

TTextChunks::Chunk::Chunk(std::size_t Size) : size(Size) {
  // Pages are touched only as text arrives.
  void* at = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  bytes = static_cast<unsigned char*>(at);
}

TTextChunks::Chunk::~Chunk() {
  if (bytes) munmap(bytes, size);
}

TTextChunks::Chunk::Chunk(Chunk&& Other) noexcept
    : bytes(std::exchange(Other.bytes, nullptr)), size(Other.size), used(Other.used) {}

TTextChunks::TTextChunks(std::size_t ChunkSize) { SetChunkSize(ChunkSize); }

void TTextChunks::SetChunkSize(std::size_t ChunkSize) {
  // Sizes below 16 are raised to 16, so 0 gives 16-byte chunks.
  chunkSize_ = std::max<std::size_t>(ChunkSize, 16);
}

bool TTextChunks::NeedsWide(const char16_t* Text, std::size_t Length) {
  // Any unit above 0xFF, a surrogate included, makes the whole text wide; a text whose only unit
  // is 0xE9 stays narrow.
  return std::any_of(Text, Text + Length, [](char16_t c) { return c > 0xFF; });
}

TTextChunks::Place TTextChunks::Put(const char16_t* Text, std::size_t Length, bool Break) {
  Place at;
  at.Wide = NeedsWide(Text, Length);
  const std::size_t bytes = BytesOf(Length + (Break ? 1 : 0), at.Wide);
  if (bytes == 0) {
    at.Chunk = EndChunk();
    return at;
  }
  // Example: with 64 KiB chunks, 65530 bytes used and a 12-byte text, 65542 exceeds 65536, so a
  // new chunk of max(12, 65536) is begun; a 100000-byte text gets a chunk of exactly that size.
  if (chunks_.empty() || chunks_.back().used + bytes > chunks_.back().size) {
    const std::size_t size = std::max(bytes, chunkSize_);
    chunks_.emplace_back(size);
    held_ += size;
  }
  Chunk& last = chunks_.back();
  at.Chunk = EndChunk() - 1;
  at.Offset = static_cast<std::uint32_t>(last.used);
  unsigned char* to = last.bytes + last.used;
  if (at.Wide) {
    std::memcpy(to, Text, 2 * Length);
    if (Break) std::memcpy(to + 2 * Length, u"\n", 2);
  } else {
    std::transform(Text, Text + Length, to,
                   [](char16_t c) { return static_cast<unsigned char>(c); });
    if (Break) to[Length] = '\n';
  }
  last.used += bytes;
  used_ += bytes;
  return at;
}

const unsigned char* TTextChunks::Bytes(const Place& Where) const {
  return chunks_[Index(Where.Chunk)].bytes + Where.Offset;
}

char16_t TTextChunks::At(const Place& Where, std::size_t Offset) const {
  const unsigned char* bytes = Bytes(Where);
  if (!Where.Wide) return bytes[Offset];
  char16_t c;
  // memcpy, because narrow texts put before this one can leave it at an odd offset, where a direct
  // char16_t read could be misaligned.
  std::memcpy(&c, bytes + 2 * Offset, 2);
  return c;
}

void TTextChunks::Read(const Place& Where, std::size_t From, std::size_t To, String& Out) const {
  if (To <= From) return;
  const unsigned char* bytes = Bytes(Where);
  const std::size_t at = Out.size();
  Out.resize(at + (To - From));
  if (Where.Wide)
    std::memcpy(Out.data() + at, bytes + 2 * From, (To - From) * 2);
  else
    std::copy(bytes + From, bytes + To, Out.begin() + static_cast<std::ptrdiff_t>(at));
}

TTextChunks::Place TTextChunks::Following(const Place& End, std::size_t Bytes, bool Wide) const {
  if (End.Offset + Bytes > Used(End.Chunk)) return {End.Chunk + 1, 0, Wide};
  return {End.Chunk, End.Offset, Wide};
}

void TTextChunks::DropFirst() {
  if (chunks_.empty()) return;
  used_ -= chunks_.front().used;
  held_ -= chunks_.front().size;
  chunks_.pop_front();
  ++first_;
}

void TTextChunks::Splice(TTextChunks&& Newer) {
  for (Chunk& chunk : Newer.chunks_) chunks_.push_back(std::move(chunk));
  used_ += Newer.used_;
  held_ += Newer.held_;
  Newer.Clear();
}

void TTextChunks::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();  // a cleared text gives its memory back
  first_ = 0;
  used_ = held_ = 0;
}
