#pragma once
// Small POSIX file helpers shared by the profile files and the protection key of
// platform/system: whole-file reads, durable writes, and the folder a path lies in.
// Paths are UTF-8 bytes as the file system takes them.
#include <optional>
#include <string>
#include <string_view>

namespace fileio {

// The bytes of the regular file at Path. nullopt when it is missing, is no regular file
// (a directory, a pipe: never blocks) or cannot be read; *Error then holds the errno value.
std::optional<std::string> ReadRegularFile(const std::string& path, int* error = nullptr);

// The folder part of Path ("." for a bare name, "/" for a file in the root).
std::string FolderOf(const std::string& path);
// The last component of Path.
std::string BaseNameOf(const std::string& path);

// Creates a new file with a unique hidden name beginning with "." + Stem in Folder, opened
// for writing with O_EXCL and the given mode (the umask applies). Returns the descriptor,
// or -1; TempPath receives its path.
int CreateTempFile(const std::string& folder, const std::string& stem, unsigned mode, std::string& tempPath);

// Writes all of Bytes, then fsync; false on any failure (EINTR is retried).
bool WriteAllAndSync(int fd, std::string_view bytes);

// Closes Fd (once), keeping errno as it was.
void CloseQuietly(int fd);

// fsync of an open folder, so a rename or link in it reaches the disk.
bool SyncFolder(int folderFd);

// Opens Folder for reading (for fsync and flock); -1 on failure.
int OpenFolder(const std::string& folder);

}  // namespace fileio
