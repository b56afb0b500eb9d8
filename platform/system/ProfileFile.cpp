#include "system/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>

#include "system/FileIo.h"
#include "system/ProfileEncoding.h"
#include "system/ProfileText.h"

namespace {

// The longest a write waits for another writer of the same folder to let go.
constexpr std::chrono::milliseconds kLockWait{2000};
// Temporary files of a settings file older than this were left by a writer that was killed.
constexpr std::chrono::seconds kStaleTempAge{60};

std::atomic<bool> replaceFails{false};

std::mutex busyFoldersLock;  // guards busyFolders
// Folders whose lock another process kept for a whole wait. Further writes there try once
// without waiting, so a program that writes many entries at exit is held up 2 s at most.
std::set<std::string> busyFolders;

// Holds a descriptor for the length of one write; closing it also releases its flock.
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

bool TakeFolderLock(int folderFd, const std::string& folder) {
  bool busyBefore;
  {
    std::lock_guard<std::mutex> hold(busyFoldersLock);
    busyBefore = busyFolders.count(folder) != 0;
  }
  fileio::FolderLock result =
      fileio::LockFolder(folderFd, busyBefore ? std::chrono::milliseconds(0) : kLockWait);
  std::lock_guard<std::mutex> hold(busyFoldersLock);
  if (result == fileio::FolderLock::Busy) {
    busyFolders.insert(folder);
    return false;
  }
  busyFolders.erase(folder);
  // A file system without flock still gets whole-file replacement.
  return true;
}

// Gives the new file the old one's owner and group as far as this writer may set them
// (a run under sudo must not take a user's file away from the user), then its mode.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Ignore EPERM: without the right to give the file away, the group alone may still be kept.
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

std::optional<String> ReadProfileString(const String& fileName, const String& section,
                                        const String& key) {
  std::string path = ToUtf8(fileName);
  if (path.empty()) return std::nullopt;
  std::optional<std::string> bytes = fileio::ReadRegularFile(path);
  if (!bytes) return std::nullopt;
  return FindProfileValue(DecodeProfileFile(*bytes).text, section, key);
}

bool WriteProfileString(const String& fileName, const String& section, const String& key,
                        const String& value) {
  if (!IsWritableProfileEntry(section, key, value)) return false;
  const std::string given = ToUtf8(fileName);
  if (given.empty() || given.back() == '/') return false;
  // A settings file that is a link stays one: the file it points at is replaced.
  const std::optional<std::string> target = fileio::FollowLinks(given);
  if (!target) return false;
  const std::string& path = *target;
  const std::string folder = fileio::FolderOf(path);

  Descriptor folderFd{fileio::OpenFolder(folder)};
  if (folderFd.fd < 0) return false;
  // Writers of one folder take turns, so no write works from a copy that another has just
  // replaced; one that holds the folder too long costs this write, never the program.
  if (!TakeFolderLock(folderFd.fd, folder)) return false;

  std::string oldBytes;
  bool exists = false;
  struct stat oldInfo {};
  if (::lstat(path.c_str(), &oldInfo) == 0) {
    if (!S_ISREG(oldInfo.st_mode)) return false;
    // A file this user may not write keeps what it holds, though the folder would allow a rename.
    if (!fileio::MayWrite(path)) return false;
    // An old file that cannot be read is never replaced: its entries would be lost.
    std::optional<std::string> bytes = fileio::ReadRegularFile(path);
    if (!bytes) return false;
    oldBytes = std::move(*bytes);
    exists = true;
  } else if (errno != ENOENT) {
    return false;
  }

  ProfileFileText text = DecodeProfileFile(oldBytes);
  std::string changed = WithProfileValue(text.text, section, key, value);
  if (exists && changed == text.text) return true;  // the entry already holds Value
  text.text = std::move(changed);
  const std::string newBytes = EncodeProfileFile(text);

  if (fileio::MayWrite(folder))
    fileio::RemoveStaleTempFiles(folder, fileio::BaseNameOf(path), kStaleTempAge);
  TempFile temp;
  Descriptor tempFd{
      fileio::CreateTempFile(folder, fileio::BaseNameOf(path), exists ? 0600 : 0666, temp.path)};
  if (tempFd.fd < 0) {
    temp.path.clear();
    return false;
  }
  if (exists && !KeepOwnerAndMode(tempFd.fd, oldInfo)) return false;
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
