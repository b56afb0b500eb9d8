#include "system/ProfileEncoding.h"

#include "system/Utf8.h"

namespace {

bool Utf16(ProfileEncoding encoding) { return encoding != ProfileEncoding::EightBit; }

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
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  int extra = lead < 0x80             ? 0
              : (lead & 0xE0) == 0xC0 ? 1
              : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3
                                      : -1;
  if (extra > 0 && pos + static_cast<size_t>(extra) < text.size()) {
    char32_t cp = lead & (0x3F >> extra);
    bool whole = true;
    for (int k = 1; k <= extra && whole; ++k) {
      unsigned char next = static_cast<unsigned char>(text[pos + k]);
      whole = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (whole && cp >= kMin[extra] && cp <= 0x10FFFF) {
      pos += static_cast<size_t>(extra) + 1;
      return cp;
    }
  }
  ++pos;
  return lead;
}

}  // namespace

ProfileFileText DecodeProfileFile(std::string_view fileBytes) {
  ProfileFileText result;
  if (fileBytes.substr(0, 2) == "\xFF\xFE")
    result.encoding = ProfileEncoding::Utf16LittleEndian;
  else if (fileBytes.substr(0, 2) == "\xFE\xFF")
    result.encoding = ProfileEncoding::Utf16BigEndian;
  if (!Utf16(result.encoding)) {
    result.text = std::string(fileBytes);
    return result;
  }
  std::string_view body = fileBytes.substr(2);
  if (body.size() % 2 != 0) {
    result.tail = std::string(body.substr(body.size() - 1));
    body.remove_suffix(1);
  }
  result.text.reserve(body.size());
  for (size_t at = 0; at < body.size(); at += 2) {
    char32_t unit = UnitAt(body, at, result.encoding);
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
  std::string out = text.encoding == ProfileEncoding::Utf16LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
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
