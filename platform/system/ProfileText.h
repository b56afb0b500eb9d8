#pragma once
// The text of a profile (INI) file: "[Section]" lines followed by "key=value" lines.
// Section and key names are matched ignoring case and the blanks around them; only the
// first section of a name and the first key of a name in it count. Lines are kept as
// bytes, so a write changes one line and leaves every other byte of the file as it was.
// The text is UTF-8, with or without a byte-order mark; a line that is no valid UTF-8 (an
// older file in an 8-bit encoding) reads as Latin-1 and keeps its bytes unless its entry
// changes. CR LF, LF and CR alone end lines; new lines take the file's line end. UTF-16
// files reach these routines through ProfileEncoding.h.
#include <optional>
#include <string>
#include <string_view>

#include "system/Text.h"

// Whether two section or key names are the same, ignoring case.
bool SameProfileName(std::u16string_view a, std::u16string_view b);

// The value of Key in Section without the blanks around it and without one pair of double
// or single quotes that encloses it whole; nullopt when the section or the key is missing.
std::optional<String> FindProfileValue(std::string_view fileBytes, std::u16string_view section,
                                       std::u16string_view key);

// Whether Section, Key and Value can stand as a section line and an entry line that read
// back as themselves and break no other line: no line break or NUL anywhere, no "]" in
// the section, no "=" in the key, and a key that cannot be taken for a section or comment.
bool IsWritableProfileEntry(std::u16string_view section, std::u16string_view key,
                            std::u16string_view value);

// FileBytes with Key in Section set to Value: the first such entry is rewritten in place;
// a missing key is added after the last line of the section, a missing section (with the
// key) at the end of the file. New lines use the file's line end (LF for a new file).
std::string WithProfileValue(std::string_view fileBytes, std::u16string_view section,
                             std::u16string_view key, std::u16string_view value);
