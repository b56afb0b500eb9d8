#pragma once
// Text as the programs see it: UTF-16 code units, so every length, width and position
// counts code units. Conversions to the platform's encodings live only in platform/.
#include <string>
#include <string_view>

using String = std::u16string;

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; every invalid byte becomes U+FFFD, so any byte sequence converts.
String FromUtf8(std::string_view bytes);

// A file system path's bytes as text, losslessly: UTF-8 decodes as usual, and each byte that
// is no part of UTF-8 (a name in an 8-bit encoding) becomes the lone surrogate U+DC80 to
// U+DCFF of its value, which ToFileSystem turns back into that byte. So any path the system
// gives reaches open() again as the same bytes.
String FromFileSystem(std::string_view bytes);
std::string ToFileSystem(std::u16string_view text);
