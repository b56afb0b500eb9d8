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
