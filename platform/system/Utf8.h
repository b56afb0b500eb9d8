#pragma once
// UTF-8 as the platform's encoders and decoders share it: one code point written, one read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One code point as UTF-8. A surrogate value gets the three bytes of its value, so a caller
// that wants it back as itself can have it.
void AppendUtf8(std::string& out, char32_t cp);

// The code point of the whole, shortest UTF-8 sequence at Pos, moving Pos past it; nullopt
// (Pos unchanged) when none starts there: a stray or cut sequence, an overlong form, a value
// past U+10FFFF, or (unless AllowSurrogates) a surrogate.
std::optional<char32_t> NextUtf8CodePoint(std::string_view bytes, size_t& pos,
                                          bool allowSurrogates = false);

// Whether all of Bytes is UTF-8 by the rules of NextUtf8CodePoint.
bool IsValidUtf8(std::string_view bytes);
