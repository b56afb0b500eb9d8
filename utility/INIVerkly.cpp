#include "INIVerkly.h"

#include <limits>
#include <optional>
#include <stdexcept>

#include "Verkly.h"
#include "system/ProfileFile.h"
#include "system/ProfileProtectedEntry.h"

namespace {

// The longest text a read returns, as the profile routines' 2048-character buffer allows.
constexpr size_t kMaxReadLength = 2047;

String FileFor(const String& FileName) {
  if (!FileName.empty()) return FileName;
  String program = ProgramPath();
  // Without a program file there is no settings file: never ".INI" in whatever folder is current.
  if (program.empty()) throw std::runtime_error("no program file");
  return SettingsFileFor(program);
}

// The entry's text cut to the read limit; nullopt when file, section or key is missing.
std::optional<String> ReadEntry(const String& Section, const String& Ident,
                                const String& FileName) {
  std::optional<String> text = ReadProfileString(FileFor(FileName), Section, Ident);
  if (text && text->size() > kMaxReadLength) text->resize(kMaxReadLength);
  return text;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Decimal with optional sign, or hexadecimal after "$", "x", "X", "0x" or "0X" (at most
// eight significant digits, read as a 32-bit two's-complement pattern); nothing may follow.
std::optional<int32_t> ParseInteger(std::u16string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == u' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) negative = text[pos++] == u'-';
  std::u16string_view rest = text.substr(pos);

  size_t prefix = 0;
  if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X'))
    prefix = 1;
  else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X'))
    prefix = 2;

  if (prefix > 0) {
    std::u16string_view digits = rest.substr(prefix);
    if (digits.empty()) return std::nullopt;
    uint32_t pattern = 0;
    int significant = 0;
    for (char16_t c : digits) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return std::nullopt;
      pattern = (pattern << 4) | uint32_t(digit);
    }
    if (negative) pattern = 0u - pattern;
    return static_cast<int32_t>(pattern);
  }

  if (rest.empty()) return std::nullopt;
  const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  for (char16_t c : rest) {
    if (c < u'0' || c > u'9') return std::nullopt;
    magnitude = magnitude * 10 + (c - u'0');
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

String DecimalText(int32_t Value) {
  std::string digits = std::to_string(Value);
  return String(digits.begin(), digits.end());
}

}  // namespace

String SettingsFileFor(const String& ProgramFile) {
  size_t nameStart = ProgramFile.rfind(u'/');
  nameStart = nameStart == String::npos ? 0 : nameStart + 1;
  size_t dot = ProgramFile.rfind(u'.');
  if (dot == String::npos || dot < nameStart) return ProgramFile + u".INI";
  return ProgramFile.substr(0, dot) + u".INI";
}

// Every operation runs in one guard that catches every failure: a read gives its Default,
// a write returns having done nothing more. Nothing is shown or logged.

String IniReadString(String Section, String Ident, String Default, String FileName) {
  try {
    std::optional<String> text = ReadEntry(Section, Ident, FileName);
    if (text) return std::move(*text);
  } catch (...) {
  }
  return Default;
}

int32_t IniReadInteger(String Section, String Ident, int32_t Default, String FileName) {
  try {
    std::optional<String> text = ReadEntry(Section, Ident, FileName);
    if (!text) return Default;
    return ParseInteger(*text).value_or(Default);
  } catch (...) {
    return Default;
  }
}

bool IniReadBool(String Section, String Ident, bool Default, String FileName) {
  return IniReadInteger(std::move(Section), std::move(Ident), Default ? 1 : 0,
                        std::move(FileName)) != 0;
}

void IniWriteString(String Section, String Ident, String Value, String FileName) {
  try {
    WriteProfileString(FileFor(FileName), Section, Ident, Value);
  } catch (...) {
  }
}

void IniWriteInteger(String Section, String Ident, int32_t Value, String FileName) {
  try {
    IniWriteString(std::move(Section), std::move(Ident), DecimalText(Value), std::move(FileName));
  } catch (...) {
  }
}

void IniWriteBool(String Section, String Ident, bool Value, String FileName) {
  try {
    IniWriteString(std::move(Section), std::move(Ident), Value ? u"1" : u"0", std::move(FileName));
  } catch (...) {
  }
}

String IniReadProtectedString(String Section, String Ident, String Default, String FileName) {
  try {
    std::optional<String> text =
        ReadProtectedProfileString(FileFor(FileName), Section, Ident, Default);
    if (!text) return Default;
    if (text->size() > kMaxReadLength) text->resize(kMaxReadLength);
    return std::move(*text);
  } catch (...) {
  }
  return Default;
}

void IniWriteProtectedString(String Section, String Ident, String Value, String FileName) {
  try {
    // Without a key the write is dropped: the password never goes to the file in the clear.
    WriteProtectedProfileString(FileFor(FileName), Section, Ident, Value);
  } catch (...) {
  }
}
