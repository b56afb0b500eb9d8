#include "system/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace fileio {

namespace {

constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempTagLength = 12;

std::string TempPrefix(const std::string& stem) { return "." + stem + std::string(kTempInfix); }

bool IsTempNameOf(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTempTagLength || name.substr(0, prefix.size()) != prefix)
    return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, int* error, size_t maxBytes) {
  auto fail = [error](int code) -> std::optional<std::string> {
    if (error) *error = code;
    return std::nullopt;
  };
  // O_NONBLOCK so that a pipe in place of the file cannot block the open.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int code = errno;
    CloseQuietly(fd);
    return fail(code);
  }
  if (!S_ISREG(info.st_mode)) {
    CloseQuietly(fd);
    return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    CloseQuietly(fd);
    return fail(EFBIG);
  }
  // Read straight into the result, so no other buffer keeps a copy of a key file.
  std::string bytes(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled > maxBytes) {  // it grew while being read
      CloseQuietly(fd);
      return fail(EFBIG);
    }
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      CloseQuietly(fd);
      return fail(code);
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  CloseQuietly(fd);
  if (error) *error = 0;
  return bytes;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CreateTempFile(const std::string& folder, const std::string& stem, unsigned mode,
                   std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long tag =
        random() ^ (static_cast<unsigned long long>(::getpid()) << 32) ^ counter.fetch_add(1);
    std::string suffix;
    for (size_t i = 0; i < kTempTagLength; ++i, tag >>= 4) suffix += kDigits[tag & 15];
    tempPath = (folder == "/" ? std::string() : folder) + "/" + TempPrefix(stem) + suffix;
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAllAndSync(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void CloseQuietly(int fd) {
  int saved = errno;
  ::close(fd);  // Not retried on EINTR: on Linux the descriptor is gone either way.
  errno = saved;
}

bool SyncFolder(int folderFd) {
  int result;
  do {
    result = ::fsync(folderFd);
  } while (result != 0 && errno == EINTR);
  // Some file systems cannot sync a folder; the file itself is already on disk.
  return result == 0 || errno == EINVAL || errno == EROFS;
}

int OpenFolder(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FolderLock LockFolder(int folderFd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return FolderLock::Locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return FolderLock::Unsupported;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return FolderLock::Busy;
    // flock has no time-out of its own: poll, a little more slowly the longer it takes.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

std::optional<std::string> FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    // As the kernel does in shared folders: a link is followed only when it is the writer's
    // own or its folder's owner's, so nobody can point a run under sudo at a file of theirs.
    struct stat folderInfo {};
    if (info.st_uid != ::geteuid() &&
        (::stat(FolderOf(current).c_str(), &folderInfo) != 0 || folderInfo.st_uid != info.st_uid))
      return std::nullopt;
    std::string target(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 256, '\0');
    ssize_t length;
    while ((length = ::readlink(current.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<size_t>(length) == target.size())
      target.resize(target.size() * 2);  // the link changed meanwhile; read it again whole
    if (length <= 0) return current;
    target.resize(static_cast<size_t>(length));
    if (target[0] == '/') {
      current = target;
    } else {
      std::string folder = FolderOf(current);
      current = (folder == "/" ? std::string() : folder) + "/" + target;
    }
  }
  return current;  // a loop of links: the write that follows fails on it
}

bool MayWrite(const std::string& path) {
  // AT_EACCESS: the rights this thread acts with, not those of the real user.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool CopyExtendedAttributes(const std::string& from, int to) {
  std::string names;
  for (;;) {
    ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them: nothing to keep
    names.resize(static_cast<size_t>(size));
    if (size == 0) return true;
    size = ::llistxattr(from.c_str(), names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<size_t>(size));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile; list again
  }
  std::string value, present;
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    ssize_t size = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    size = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    // One the new file got by itself (a security label) need not be set again.
    const int code = errno;
    present.resize(value.size());
    ssize_t had = ::fgetxattr(to, name.c_str(), present.data(), present.size());
    if (had < 0 || static_cast<size_t>(had) != value.size() || present != value) {
      errno = code;
      return false;
    }
  }
  return true;
}

bool RewriteInPlace(const std::string& path, const struct stat& old, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat now {};
  bool ok = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == old.st_dev &&
            now.st_ino == old.st_ino;
  if (ok && bytes.size() > static_cast<size_t>(now.st_size)) {
    // Ignore EOPNOTSUPP: a file system that cannot reserve room still takes the write.
    int result = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    ok = result == 0 || result == EOPNOTSUPP || result == EINVAL;
  }
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t wrote =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0)
      ok = false;
    else
      done += static_cast<size_t>(wrote);
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ok = ok && WriteAllAndSync(fd, {});
  CloseQuietly(fd);
  return ok;
}

void RemoveStaleTempFiles(const std::string& folder, const std::string& stem,
                          std::chrono::seconds minimumAge) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const std::string prefix = TempPrefix(stem);
  const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(minimumAge.count());
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsTempNameOf(entry->d_name, prefix)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_mtime < cutoff)
      ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

bool RenameWithoutReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace fileio
