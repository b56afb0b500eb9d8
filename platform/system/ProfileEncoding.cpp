#include "system/ProfileEncoding.h"

#include <algorithm>

#include "system/Utf8.h"

namespace {

bool Utf16(ProfileEncoding encoding) {
  return encoding == ProfileEncoding::Utf16LittleEndian ||
         encoding == ProfileEncoding::Utf16BigEndian;
}

char16_t UnitAt(std::string_view bytes, size_t at, ProfileEncoding encoding) {
  unsigned char first = static_cast<unsigned char>(bytes[at]);
  unsigned char second = static_cast<unsigned char>(bytes[at + 1]);
  return encoding == ProfileEncoding::Utf16LittleEndian ? char16_t(first | (second << 8))
                                                        : char16_t((first << 8) | second);
}

void AppendUnit(std::string& out, char16_t unit, ProfileEncoding encoding) {
  char low = static_cast<char>(unit & 0xFF);
  char high = static_cast<char>(unit >> 8);
  if (encoding == ProfileEncoding::Utf16LittleEndian) {
    out += low;
    out += high;
  } else {
    out += high;
    out += low;
  }
}

// The code point of the UTF-8 sequence at Pos (surrogate values allowed), moving Pos past
// it; a byte that starts no whole sequence stands for the code unit of its own value.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  if (std::optional<char32_t> cp = NextUtf8CodePoint(text, pos, /*allowSurrogates=*/true))
    return *cp;
  return static_cast<unsigned char>(text[pos++]);
}

// The byte order of a UTF-16 file without a mark, judged by its first characters as ASCII
// text in UTF-16 shows it: the first has a NUL in one byte and not in the other, and at least
// half of them have a NUL in that same byte. EightBit when not so (8-bit text has no NULs).
ProfileEncoding UnmarkedUtf16Order(std::string_view fileBytes) {
  constexpr size_t kUnitsLooked = 64;
  if (fileBytes.size() < 4) return ProfileEncoding::EightBit;
  const size_t units = std::min(fileBytes.size() / 2, kUnitsLooked);
  auto zeroAt = [&](size_t zero) {
    if (fileBytes[zero] != '\0' || fileBytes[1 - zero] == '\0') return false;
    size_t zeros = 0;
    for (size_t k = 0; k < units; ++k)
      if (fileBytes[2 * k + zero] == '\0') ++zeros;
    return 2 * zeros >= units;
  };
  if (zeroAt(1)) return ProfileEncoding::Utf16LittleEndian;
  if (zeroAt(0)) return ProfileEncoding::Utf16BigEndian;
  return ProfileEncoding::EightBit;
}

}  // namespace

ProfileFileText DecodeProfileFile(std::string_view fileBytes) {
  ProfileFileText result;
  if (fileBytes.substr(0, 2) == "\xFF\xFE")
    result.encoding = ProfileEncoding::Utf16LittleEndian;
  else if (fileBytes.substr(0, 2) == "\xFE\xFF")
    result.encoding = ProfileEncoding::Utf16BigEndian;
  result.byteOrderMark = Utf16(result.encoding);
  if (!result.byteOrderMark) result.encoding = UnmarkedUtf16Order(fileBytes);
  if (!Utf16(result.encoding)) {
    result.text = std::string(fileBytes);
    return result;
  }
  std::string_view body = fileBytes.substr(result.byteOrderMark ? 2 : 0);
  if (body.size() % 2 != 0) {
    if (!result.byteOrderMark) return {ProfileEncoding::Unreadable, false, {}, {}};
    result.tail = std::string(body.substr(body.size() - 1));
    body.remove_suffix(1);
  }
  result.text.reserve(body.size());
  for (size_t at = 0; at < body.size(); at += 2) {
    char32_t unit = UnitAt(body, at, result.encoding);
    // Without the mark, only text makes it UTF-16: a NUL character says it is something else.
    if (unit == 0 && !result.byteOrderMark) return {ProfileEncoding::Unreadable, false, {}, {}};
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < body.size()) {
      char16_t low = UnitAt(body, at + 2, result.encoding);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(result.text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    AppendUtf8(result.text, unit);
  }
  return result;
}

std::string EncodeProfileFile(const ProfileFileText& text) {
  if (!Utf16(text.encoding)) return text.text;
  std::string out;
  if (text.byteOrderMark) AppendUnit(out, 0xFEFF, text.encoding);
  out.reserve(2 + text.text.size() * 2 + text.tail.size());
  for (size_t pos = 0; pos < text.text.size();) {
    char32_t cp = NextCodePoint(text.text, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, char16_t(0xD800 + (cp >> 10)), text.encoding);
      AppendUnit(out, char16_t(0xDC00 + (cp & 0x3FF)), text.encoding);
    } else {
      AppendUnit(out, char16_t(cp), text.encoding);
    }
  }
  return out + text.tail;
}
