#pragma once
// Small POSIX file helpers shared by the profile files and the protection key of
// platform/system: whole-file reads, durable writes, and the folder a path lies in.
// Paths are UTF-8 bytes as the file system takes them.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fileio {

// The bytes of the regular file at Path. nullopt when it is missing, is no regular file
// (a directory, a pipe: never blocks), holds more than MaxBytes (EFBIG: nothing of it is
// read) or cannot be read; *Error then holds the errno value.
std::optional<std::string> ReadRegularFile(const std::string& path, int* error = nullptr,
                                           size_t maxBytes = SIZE_MAX);

// The folder part of Path ("." for a bare name, "/" for a file in the root).
std::string FolderOf(const std::string& path);
// The last component of Path.
std::string BaseNameOf(const std::string& path);

// Creates a new file with a unique hidden name beginning with "." + Stem in Folder, opened
// for writing with O_EXCL and the given mode (the umask applies). Returns the descriptor,
// or -1; TempPath receives its path.
int CreateTempFile(const std::string& folder, const std::string& stem, unsigned mode,
                   std::string& tempPath);

// Writes all of Bytes, then fsync; false on any failure (EINTR is retried).
bool WriteAllAndSync(int fd, std::string_view bytes);

// Closes Fd (once), keeping errno as it was.
void CloseQuietly(int fd);

// fsync of an open folder, so a rename or link in it reaches the disk.
bool SyncFolder(int folderFd);

// Opens Folder for reading (for fsync and flock); -1 on failure.
int OpenFolder(const std::string& folder);

// Takes the exclusive flock of an open folder, trying again until Limit has passed (zero:
// one try). Locked when taken; Unsupported when the file system has no flock, so the caller
// goes on without it; Busy when another holder kept it for the whole time.
enum class FolderLock { Locked, Unsupported, Busy };
FolderLock LockFolder(int folderFd, std::chrono::milliseconds limit);

// The path that symbolic links at Path lead to, followed link by link (at most 40), so a
// write can replace the file a link points at and leave the link in place. A link whose
// target is missing gives that target; Path itself when it is no link. nullopt when a link
// belongs neither to this user nor to the owner of its folder: it is not followed.
std::optional<std::string> FollowLinks(const std::string& path);

// Whether this thread's user may write the existing file at Path (its effective rights).
bool MayWrite(const std::string& path);

// Copies every extended attribute of the file at From (POSIX ACLs included, which live in
// them) onto the open file To, so a replacement keeps what was granted on the old file.
// True when all of them are in place (also when there are none, or the file system has none).
bool CopyExtendedAttributes(const std::string& from, int to);

// Rewrites the file at Path, which must still be the file Old describes, in place with Bytes:
// room for them is taken first, so a full disk leaves the old bytes as they were; then the
// bytes, the cut to their length and fsync. For a file with other hard links, which a
// replacement would split from them. False when nothing or not all was written.
bool RewriteInPlace(const std::string& path, const struct stat& old, std::string_view bytes);

// Removes the temporary files that CreateTempFile made in Folder for Stem and that were
// last changed more than MinimumAge ago: the leftovers of writers that were killed. Younger
// ones may belong to a writer still at work and stay.
void RemoveStaleTempFiles(const std::string& folder, const std::string& stem,
                          std::chrono::seconds minimumAge);

// Renames From to To unless To exists; false (errno EEXIST among others) when not renamed.
bool RenameWithoutReplace(const std::string& from, const std::string& to);

}  // namespace fileio
