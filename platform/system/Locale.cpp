#include "Locale.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kEnglishUs = 1033;
constexpr uint32_t kSwedishSweden = 1053;
constexpr uint32_t kSwedishFinland = 2077;

// The separator packed into one word: a code unit, or this marker for no grouping.
constexpr uint32_t kNoGrouping = 0x10000;

std::atomic<uint32_t> localeId{kEnglishUs};
std::atomic<uint32_t> thousandSeparator{u','};
std::once_flag firstRead;

// The locale name that glibc picks for a category: the first of the variables that is set and
// not empty; "C" when none is.
std::string LocaleNameFor(const char* categoryVariable) {
  for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

uint32_t LocaleIdOf(const std::string& name) {
  // language_territory, without .codeset or @modifier
  std::string base = name.substr(0, name.find_first_of(".@"));
  if (base == "sv_SE") return kSwedishSweden;
  if (base == "sv_FI") return kSwedishFinland;
  return kEnglishUs;
}

// The locale's separator decoded from the locale's own codeset, so its length counts UTF-16
// code units whatever its bytes were; nothing when it cannot be read or decoded.
std::optional<String> DecodedSeparatorOf(const std::string& name) {
  locale_t numeric = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name.c_str(), locale_t(0));
  if (numeric == locale_t(0)) return std::nullopt;
  std::optional<String> decoded;
  const char* bytes = nl_langinfo_l(THOUSEP, numeric);
  if (bytes != nullptr) {
    locale_t previous = uselocale(numeric);
    std::mbstate_t state{};
    const char* rest = bytes;
    size_t count = std::mbsrtowcs(nullptr, &rest, 0, &state);
    if (count != size_t(-1)) {
      std::wstring wide(count, L'\0');
      state = std::mbstate_t{};
      rest = bytes;
      std::mbsrtowcs(wide.data(), &rest, count, &state);
      decoded = String();
      for (wchar_t character : wide) {
        char32_t point = static_cast<char32_t>(character);
        if (point >= 0x10000) {
          point -= 0x10000;
          *decoded += char16_t(0xD800 + (point >> 10));
          *decoded += char16_t(0xDC00 + (point & 0x3FF));
        } else {
          *decoded += char16_t(point);
        }
      }
    }
    uselocale(previous);
  }
  freelocale(numeric);
  return decoded;
}

uint32_t PackSeparator(const String& separator) {
  return separator.empty() ? kNoGrouping : uint32_t(separator[0]);
}

void ReadLocaleSettings() {
  localeId.store(LocaleIdOf(LocaleNameFor("LC_MESSAGES")), std::memory_order_relaxed);
  thousandSeparator.store(
      PackSeparator(UsableThousandSeparator(DecodedSeparatorOf(LocaleNameFor("LC_NUMERIC")))),
      std::memory_order_relaxed);
}

void EnsureRead() { std::call_once(firstRead, ReadLocaleSettings); }

}  // namespace

uint32_t LocaleId() {
  EnsureRead();
  return localeId.load(std::memory_order_relaxed);
}

String ThousandSeparator() {
  EnsureRead();
  uint32_t separator = thousandSeparator.load(std::memory_order_relaxed);
  if (separator == kNoGrouping) return String();
  return String(1, char16_t(separator));
}

String UsableThousandSeparator(const std::optional<String>& Decoded) {
  if (!Decoded || Decoded->size() > 1) return u",";
  return *Decoded;
}

void RefreshLocaleSettings() {
  EnsureRead();
  ReadLocaleSettings();
}
