#include "system/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>

namespace fileio {

std::optional<std::string> ReadRegularFile(const std::string& path, int* error) {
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
  // Read straight into the result, so no other buffer keeps a copy of a key file.
  std::string bytes(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096, '\0');
  size_t filled = 0;
  for (;;) {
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

int CreateTempFile(const std::string& folder, const std::string& stem, unsigned mode, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long tag = random() ^ (static_cast<unsigned long long>(::getpid()) << 32) ^ counter.fetch_add(1);
    std::string suffix;
    for (int i = 0; i < 12; ++i, tag >>= 4) suffix += kDigits[tag & 15];
    tempPath = (folder == "/" ? std::string() : folder) + "/." + stem + ".tmp-" + suffix;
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

}  // namespace fileio
