#include "sockets/Text8Bit.h"

namespace idsockets_detail {

void AppendEightBit(std::string& out, std::u16string_view text) {
  std::size_t start = out.size();
  out.resize(start + text.size());
  char* dest = out.data() + start;
  for (char16_t unit : text) *dest++ = static_cast<char>(static_cast<unsigned char>(unit & 0xFF));
}

void WidenEightBit(char16_t* __restrict dest, const char* bytes, std::size_t count) {
  const unsigned char* __restrict source = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) dest[i] = source[i];
}

void AppendFromEightBit(String& out, std::string_view bytes) {
  std::size_t start = out.size();
  out.resize(start + bytes.size());
  WidenEightBit(out.data() + start, bytes.data(), bytes.size());
}

}  // namespace idsockets_detail
