#include "sockets/Text8Bit.h"

#include <cstdint>
#include <cstring>

namespace idsockets_detail {

namespace {

#if defined(__GNUC__) || defined(__clang__)
// Whole blocks of bytes widened at once: the compilers turn these into unpack instructions
// at any optimisation level, where a plain loop is vectorised only at -O3.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint16_t Units16 __attribute__((vector_size(32)));
typedef unsigned char Bytes8 __attribute__((vector_size(8)));
typedef std::uint16_t Units8 __attribute__((vector_size(16)));
typedef unsigned char Bytes4 __attribute__((vector_size(4)));
typedef std::uint16_t Units4 __attribute__((vector_size(8)));

template <typename In, typename Out>
inline void WidenBlock(char16_t* dest, const unsigned char* source) {
  In in;
  std::memcpy(&in, source, sizeof in);
  Out out = __builtin_convertvector(in, Out);
  std::memcpy(dest, &out, sizeof out);
}
#define TOLLO_WIDEN_BLOCKS 1
#endif

}  // namespace

void AppendEightBit(std::string& out, std::u16string_view text) {
  std::size_t start = out.size();
  out.resize(start + text.size());
  char* dest = out.data() + start;
  for (char16_t unit : text) *dest++ = static_cast<char>(static_cast<unsigned char>(unit & 0xFF));
}

void WidenEightBit(char16_t* __restrict dest, const char* bytes, std::size_t count) {
  const unsigned char* __restrict source = reinterpret_cast<const unsigned char*>(bytes);
#ifdef TOLLO_WIDEN_BLOCKS
  if (count >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) WidenBlock<Bytes16, Units16>(dest + i, source + i);
    // The last block overlaps the one before it: the same values written twice.
    if (i < count) WidenBlock<Bytes16, Units16>(dest + count - 16, source + count - 16);
    return;
  }
  if (count >= 8) {
    WidenBlock<Bytes8, Units8>(dest, source);
    WidenBlock<Bytes8, Units8>(dest + count - 8, source + count - 8);
    return;
  }
  if (count >= 4) {
    WidenBlock<Bytes4, Units4>(dest, source);
    WidenBlock<Bytes4, Units4>(dest + count - 4, source + count - 4);
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) dest[i] = source[i];
}

void AppendFromEightBit(String& out, std::string_view bytes) {
  std::size_t start = out.size();
  out.resize(start + bytes.size());
  WidenEightBit(out.data() + start, bytes.data(), bytes.size());
}

}  // namespace idsockets_detail
