#pragma once
// The password entry of a profile file, stored in the protected form of ProtectedText.h.
// An entry that cannot be opened in this run (another data folder, a key file that is
// missing, replaced or damaged) may still open with the right key: so it is remembered, and
// writing back the text the caller was given in its place leaves it exactly as it is.
// Only setting another password replaces it. Any thread; the memory has its own lock.
#include <optional>

#include "system/Text.h"

// The entry's text: a plain value (from an older file) unchanged, a protected one opened.
// nullopt when the file, the section or the key is missing, or the entry cannot be opened;
// in the last case Fallback, the text the caller goes on with, is remembered for the entry.
std::optional<String> ReadProtectedProfileString(const String& fileName, const String& section,
                                                 const String& key, const String& fallback);

// Stores Value in the protected form (the empty text as it is), through WriteProfileString.
// Leaves the entry alone, and returns true, while Value is the Fallback of the last read of
// this entry that could not open it. False when nothing was written; without a key the
// password is never written in the clear, and an older value stays as it was.
bool WriteProtectedProfileString(const String& fileName, const String& section, const String& key,
                                 const String& value);
