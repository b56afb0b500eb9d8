#pragma once
// The wire's 8-bit text: one byte per UTF-16 code unit (its low 8 bits) when writing, every
// byte as the code point of the same value when reading. Used only inside platform/sockets.
#include <string>
#include <string_view>

#include "system/Text.h"

namespace idsockets_detail {

// Appends the 8-bit bytes of text to out.
void AppendEightBit(std::string& out, std::u16string_view text);
// Writes the characters of count bytes to dest.
void WidenEightBit(char16_t* dest, const char* bytes, std::size_t count);
// Appends the characters of bytes to out.
void AppendFromEightBit(String& out, std::string_view bytes);

}  // namespace idsockets_detail
