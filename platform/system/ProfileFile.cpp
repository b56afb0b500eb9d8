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

// A settings file is a few lines; anything larger is some other file under that name, and
// reading or rewriting it would cost the start and the exit its whole size.
constexpr size_t kMaxFileBytes = 1 << 20;

std::atomic<bool> replaceFails{false};
std::atomic<ProfileWriteObserver> writeObserver{nullptr};

std::mutex reportedLock;         // guards reported
std::set<std::string> reported;  // files already named on stderr as too large

// Says once per file and run why a file is neither read nor written.
void ReportTooLarge(const std::string& path) {
  {
    std::lock_guard<std::mutex> hold(reportedLock);
    if (!reported.insert(path).second) return;
  }
  std::fprintf(stderr, "%s: over %zu bytes, so no settings file: it is left untouched\n",
               path.c_str(), kMaxFileBytes);
}

// Whether the file at Path may be replaced or rewritten by this writer. A file with no write
// bit at all says it is not to be changed, which holds for root as well.
bool MayChange(const std::string& path, const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && fileio::MayWrite(path);
}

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
  std::string path = ToFileSystem(fileName);
  if (path.empty()) return std::nullopt;
  int error = 0;
  std::optional<std::string> bytes = fileio::ReadRegularFile(path, &error, kMaxFileBytes);
  if (!bytes) {
    if (error == EFBIG) ReportTooLarge(path);
    return std::nullopt;
  }
  return FindProfileValue(DecodeProfileFile(*bytes).text, section, key);
}

bool WriteProfileString(const String& fileName, const String& section, const String& key,
                        const String& value) {
  if (!IsWritableProfileEntry(section, key, value)) return false;
  const std::string given = ToFileSystem(fileName);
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
    if (static_cast<unsigned long long>(oldInfo.st_size) > kMaxFileBytes) {
      ReportTooLarge(path);
      return false;
    }
    // A file this user may not write keeps what it holds, though the folder would allow a rename.
    if (!MayChange(path, oldInfo)) return false;
    // An old file that cannot be read is never replaced: its entries would be lost.
    int error = 0;
    std::optional<std::string> bytes = fileio::ReadRegularFile(path, &error, kMaxFileBytes);
    if (!bytes) {
      if (error == EFBIG) ReportTooLarge(path);
      return false;
    }
    oldBytes = std::move(*bytes);
    exists = true;
  } else if (errno != ENOENT) {
    return false;
  }

  ProfileFileText text = DecodeProfileFile(oldBytes);
  if (text.encoding == ProfileEncoding::Unreadable) return false;  // left byte for byte
  std::string changed = WithProfileValue(text.text, section, key, value);
  if (exists && changed == text.text) return true;  // the entry already holds Value
  text.text = std::move(changed);
  const std::string newBytes = EncodeProfileFile(text);
  if (ProfileWriteObserver observer = writeObserver.load()) observer(newBytes);

  // A replacement would leave the file's other names with the old text: rewrite it where it is.
  if (exists && oldInfo.st_nlink > 1) return fileio::RewriteInPlace(path, oldInfo, newBytes);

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
  // What was granted on the old file (an ACL, a user attribute) stays granted, or nothing changes.
  if (exists && !fileio::CopyExtendedAttributes(path, tempFd.fd)) return false;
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

ProfileWriteObserver SetProfileWriteObserverForTests(ProfileWriteObserver observer) {
  return writeObserver.exchange(observer);
}
