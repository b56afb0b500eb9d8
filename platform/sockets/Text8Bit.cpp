#include "sockets/Text8Bit.h"

namespace idsockets_detail {

void AppendEightBit(std::string& out, std::u16string_view text) {
  std::size_t start = out.size();
  out.resize(start + text.size());
  char* dest = out.data() + start;
  for (char16_t unit : text) *dest++ = static_cast<char>(static_cast<unsigned char>(unit & 0xFF));
}

void AppendFromEightBit(String& out, std::string_view bytes) {
  std::size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* dest = out.data() + start;
  for (char byte : bytes) *dest++ = static_cast<char16_t>(static_cast<unsigned char>(byte));
}

}  // namespace idsockets_detail
