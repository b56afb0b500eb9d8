#pragma once
// Reads and writes one entry of a profile (INI) file on disk, in the form ProfileText.h
// describes (UTF-16 files as ProfileEncoding.h says). Every call opens, reads and closes the
// file: nothing of a file is cached. Paths are taken as the file system's bytes
// (FromFileSystem, ToFileSystem), so a name in an 8-bit encoding is found. A file over 1 MiB
// is no settings file: it is neither read nor written, and stderr says so once per run.
#include <optional>
#include <string>

#include "system/Text.h"

// The entry's value (whole; callers cut it); nullopt when the file, the section or the
// key is missing or the file cannot be read. Never creates anything.
std::optional<String> ReadProfileString(const String& fileName, const String& section,
                                        const String& key);

// Sets the entry, creating the file and the section as needed and keeping every other line.
// - The new file replaces the old one whole (temporary file in the same folder, fsync,
//   rename, fsync of the folder) with the old file's owner, group (as far as this user may
//   give them), mode and extended attributes (ACLs among them; when they cannot all be
//   copied, nothing is written), so a crash or a full disk leaves either the old or the new
//   file.
// - A file with other hard links is rewritten in place instead (room taken first, then the
//   bytes, the cut and fsync), so all its names keep seeing one file.
// - A file without any write bit is never changed, whoever writes.
// - A file name that is a symbolic link writes the file the link leads to and keeps the link
//   (a link of another user's, in a folder not theirs, is not followed: no write).
// - Writers in one folder take turns under a lock on the folder, so two programs writing
//   their own entries never lose each other's; a write waits at most 2 s for it (and does
//   not wait again in a folder whose lock was kept that long, until it is had again).
// - Temporary files of this file older than a minute, left by a killed writer, are removed.
// - An entry that already holds Value leaves the file untouched.
// False when nothing was written: unwritable folder, a file this user may not write or
// cannot read, a link not followed, the lock not had in time, a text that cannot stand in
// the file, a file that is too large or looks like UTF-16 but holds no text.
bool WriteProfileString(const String& fileName, const String& section, const String& key,
                        const String& value);

// Test seam: while set, every write fails at the last step, after the temporary file is
// written and before it replaces the old one. Returns the previous setting.
bool SetProfileReplaceFailsForTests(bool fails);

// Test seam: while set, called with the whole new bytes of the file before each write puts
// them on disk. Returns the previous setting.
using ProfileWriteObserver = void (*)(const std::string& newBytes);
ProfileWriteObserver SetProfileWriteObserverForTests(ProfileWriteObserver observer);
