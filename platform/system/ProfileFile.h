#pragma once
// Reads and writes one entry of a profile (INI) file on disk, in the form ProfileText.h
// describes. Every call opens, reads and closes the file: nothing is cached.
#include <optional>

#include "system/Text.h"

// The entry's value (whole; callers cut it); nullopt when the file, the section or the
// key is missing or the file cannot be read. Never creates anything.
std::optional<String> ReadProfileString(const String& fileName, const String& section, const String& key);

// Sets the entry, creating the file and the section as needed and keeping every other
// line. The new file replaces the old one whole (temporary file in the same folder,
// fsync, rename, fsync of the folder) with the old file's mode, so a crash or a full disk
// leaves either the old or the new file. Writers in one folder take turns, so two
// programs writing their own entries never lose each other's. False when nothing was
// written (unwritable folder, unreadable old file, a text that cannot stand in the file).
bool WriteProfileString(const String& fileName, const String& section, const String& key, const String& value);

// Test seam: while set, every write fails at the last step, after the temporary file is
// written and before it replaces the old one. Returns the previous setting.
bool SetProfileReplaceFailsForTests(bool fails);
