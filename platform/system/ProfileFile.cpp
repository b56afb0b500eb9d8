#include "system/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "system/FileIo.h"
#include "system/ProfileText.h"

namespace {

std::atomic<bool> replaceFails{false};

// Holds a descriptor for the length of one write.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) fileio::CloseQuietly(fd);
  }
};

// Removes the temporary file unless it was renamed into place.
struct TempFile {
  std::string path;
  bool placed = false;
  ~TempFile() {
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

}  // namespace

std::optional<String> ReadProfileString(const String& fileName, const String& section, const String& key) {
  std::string path = ToUtf8(fileName);
  if (path.empty()) return std::nullopt;
  std::optional<std::string> bytes = fileio::ReadRegularFile(path);
  if (!bytes) return std::nullopt;
  return FindProfileValue(*bytes, section, key);
}

bool WriteProfileString(const String& fileName, const String& section, const String& key, const String& value) {
  if (!IsWritableProfileEntry(section, key, value)) return false;
  const std::string path = ToUtf8(fileName);
  if (path.empty() || path.back() == '/') return false;
  const std::string folder = fileio::FolderOf(path);

  Descriptor folderFd{fileio::OpenFolder(folder)};
  if (folderFd.fd < 0) return false;
  // Writers of one folder take turns, so no write works from a copy that another has
  // just replaced. A file system without flock still gets whole-file replacement.
  while (::flock(folderFd.fd, LOCK_EX) != 0 && errno == EINTR) {
  }

  std::string oldBytes;
  bool exists = false;
  struct stat oldInfo {};
  if (::stat(path.c_str(), &oldInfo) == 0) {
    if (!S_ISREG(oldInfo.st_mode)) return false;
    // An old file that cannot be read is never replaced: its entries would be lost.
    std::optional<std::string> bytes = fileio::ReadRegularFile(path);
    if (!bytes) return false;
    oldBytes = std::move(*bytes);
    exists = true;
  } else if (errno != ENOENT) {
    return false;
  }

  const std::string newBytes = WithProfileValue(oldBytes, section, key, value);

  TempFile temp;
  Descriptor tempFd{fileio::CreateTempFile(folder, fileio::BaseNameOf(path), exists ? 0600 : 0666, temp.path)};
  if (tempFd.fd < 0) {
    temp.path.clear();
    return false;
  }
  if (exists && ::fchmod(tempFd.fd, oldInfo.st_mode & 07777) != 0) return false;
  if (!fileio::WriteAllAndSync(tempFd.fd, newBytes)) return false;
  int fd = tempFd.fd;
  tempFd.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return false;

  if (replaceFails.load()) return false;
  if (::rename(temp.path.c_str(), path.c_str()) != 0) return false;
  temp.placed = true;
  return fileio::SyncFolder(folderFd.fd);
}

bool SetProfileReplaceFailsForTests(bool fails) { return replaceFails.exchange(fails); }
