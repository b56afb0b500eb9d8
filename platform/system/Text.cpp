/*
 * Converts between UTF-16 and UTF-8 using one decoder, NextUtf8CodePoint, and two encoders,
 * AppendUtf8 and AppendUtf16. DecodeUtf8 serves both FromUtf8 and FromFileSystem, which differ
 * only in what a bad byte becomes. ToFileSystem reverses FromFileSystem: it cuts the text at each
 * escape unit and passes the runs between them through ToUtf8.
 */
#include "Text.h"

#include "Utf8.h"

#include <optional>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte that is no part of UTF-8 in a path is kept as U+DC00 plus its value.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf16(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    // For U+1F600: 0xF600 minus nothing further, shifted right by 10, gives 0x3D, so the high unit
    // is 0xD83D; its low 10 bits 0x200 give the low unit 0xDE00.
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// UTF-8 to UTF-16; each byte that begins no valid sequence goes to Bad, and decoding goes on
// after it.
template <typename OnBadByte>
String DecodeUtf8(std::string_view bytes, OnBadByte Bad) {
  String out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (std::optional<char32_t> cp = NextUtf8CodePoint(bytes, i)) {
      AppendUtf16(out, *cp);
    } else {
      Bad(out, static_cast<unsigned char>(bytes[i]));
      // Only one byte is skipped, so the bytes after a cut-off sequence are decoded on their own.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    // Combines a pair back into one code point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out,
                 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

String FromUtf8(std::string_view bytes) {
  return DecodeUtf8(bytes, [](String& out, unsigned char) { AppendUtf16(out, kReplacement); });
}

String FromFileSystem(std::string_view bytes) {
  // Every byte that is no UTF-8 is 0x80 or more: it stands for itself as a lone low surrogate.
  return DecodeUtf8(bytes, [](String& out, unsigned char byte) {
    out += static_cast<char16_t>(kEscapeBase + byte);
  });
}

std::string ToFileSystem(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t plain = 0;  // start of the run of units that go through ToUtf8
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // U+DC80 to U+DCFF are low surrogates; right after a high one they form a real character, not
    // an escape.
    const bool pairedLow = i > 0 && IsHighSurrogate(text[i - 1]) && IsLowSurrogate(unit);
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !pairedLow) {
      // The run before the escape goes through ToUtf8, so any unpaired surrogate in it still
      // becomes U+FFFD.
      out += ToUtf8(text.substr(plain, i - plain));
      out += static_cast<char>(unit - kEscapeBase);
      plain = i + 1;
    }
  }
  out += ToUtf8(text.substr(plain));
  return out;
}

std::optional<char32_t> NextUtf8CodePoint(std::string_view bytes, size_t& pos,
                                          bool allowSurrogates) {
  // Reads bytes[pos] unchecked: pos must be below bytes.size().
  const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
  const int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
  // The last continuation byte would lie at pos + extra; with extra 2 and pos equal to size minus
  // 2, that is past the end.
  if (extra < 0 || pos + static_cast<size_t>(extra) >= bytes.size()) return std::nullopt;
  // Keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(bytes[pos + static_cast<size_t>(k)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, e.g. C0 80 decodes to 0, below 0x80, and values past Unicode such as
  // F4 90 80 80 (0x110000).
  if (cp < kMin[extra] || cp > 0x10FFFF) return std::nullopt;
  // UTF-8-encoded surrogates such as ED A0 80 pass only when allowSurrogates is true.
  if (!allowSurrogates && cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
  pos += static_cast<size_t>(extra) + 1;
  return cp;
}

// The empty string is valid; any sequence that fails to decode makes the whole text invalid.
bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();)
    if (!NextUtf8CodePoint(bytes, i)) return false;
  return true;
}

// Does no range check: callers pass at most 0x10FFFF. For example, U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
