#include "system/ProtectionKey.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "system/FileIo.h"

namespace {

constexpr char kFolderName[] = "tollo";
constexpr char kKeyFileName[] = "settings.key";
// Separates this use of the key file from any later one.
constexpr std::string_view kPurpose{"tollo settings password\0", 24};

std::mutex seamsLock;  // guards the two test settings below
std::optional<String> testKeyFolder;
std::optional<String> testMachineId;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

// The key folders of the user's data folders, as the environment names them.
std::vector<std::string> RealKeyFolders() {
  std::vector<std::string> folders;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    folders.push_back(std::string(data) + "/" + kFolderName);
  // The usual data folder as well, for when the one named is not usable.
  std::string home = HomeFolder();
  if (!home.empty() && home[0] == '/') {
    std::string usual = home + "/.local/share/" + kFolderName;
    if (folders.empty() || folders.front() != usual) folders.push_back(usual);
  }
  return folders;
}

std::vector<std::string> KeyFolders() {
  std::vector<std::string> folders;
  for (const String& folder : ProtectionKeyFolders()) {
    std::string path = ToFileSystem(folder);
    if (!path.empty() && path[0] == '/') folders.push_back(path);
  }
  return folders;
}

// Whether this user may make folders of its own inside Parent: its own folder, or one shared
// for that (sticky and writable by all, as /tmp). Never inside another user's folder: a run
// under sudo with the user's HOME would take their data folders from them.
bool MayMakeFoldersIn(const std::string& parent) {
  struct stat info {};
  if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return info.st_uid == ::geteuid() || ((info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH));
}

// Makes Folder and any missing parent with mode 0700, each only where MayMakeFoldersIn.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (errno != ENOENT) return false;
  std::string parent = fileio::FolderOf(folder);
  if (parent == folder || !MakeFolders(parent) || !MayMakeFoldersIn(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
  // The umask may only have taken bits away; make sure the owner can use it and nobody else.
  return ::chmod(folder.c_str(), 0700) == 0;
}

// Whether Folder may hold this user's key: a folder of this user's that nobody else can
// write. Write bits for others on its own folder are taken away, so nobody can put a file
// there any more; a folder of another user's is left as it is and not used.
bool IsOwnKeyFolder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return false;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return ::chmod(folder.c_str(), info.st_mode & 07755) == 0;
}

std::string TrimmedId(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// Writes a fresh key to a temporary file and links it into place; whoever links first wins.
bool PublishNewKey(const std::string& folder, const std::string& keyPath) {
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  // Leftovers of a program killed while it made a key hold a key nobody uses: they go.
  fileio::RemoveStaleTempFiles(folder, kKeyFileName, std::chrono::seconds(60));
  std::string tempPath;
  int fd = fileio::CreateTempFile(folder, kKeyFileName, 0600, tempPath);
  if (fd < 0) {
    sodium_memzero(key, sizeof key);
    return false;
  }
  bool written =
      ::fchmod(fd, 0600) == 0 &&
      fileio::WriteAllAndSync(fd, std::string_view(reinterpret_cast<const char*>(key), sizeof key));
  sodium_memzero(key, sizeof key);
  fileio::CloseQuietly(fd);
  bool linked = written && (::link(tempPath.c_str(), keyPath.c_str()) == 0 || errno == EEXIST);
  ::unlink(tempPath.c_str());
  if (linked) {
    int folderFd = fileio::OpenFolder(folder);
    if (folderFd >= 0) {
      fileio::SyncFolder(folderFd);
      fileio::CloseQuietly(folderFd);
    }
  }
  return linked;
}

// The key derived from a key file's bytes, which are wiped; nullopt unless they are 32.
std::optional<ProtectionKeyBytes> DerivedKey(std::string& stored) {
  if (stored.size() != 32) {
    sodium_memzero(stored.data(), stored.size());
    return std::nullopt;
  }
  std::string message(kPurpose);
  message += ToUtf8(MachineId());
  ProtectionKeyBytes derived{};
  int result = crypto_generichash(
      derived.data(), derived.size(), reinterpret_cast<const unsigned char*>(message.data()),
      message.size(), reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
  sodium_memzero(stored.data(), stored.size());
  if (result != 0) return std::nullopt;
  return derived;
}

// The key file's bytes when it holds a key; nullopt otherwise, with Error saying why: ENOENT
// when there is none, anything else when it is damaged (0 for a wrong size). A key is only a
// regular file of this user's own, read by no one else: a link, another user's file (which
// may have been read, or be read later) and the like are damaged. Group and other bits on a
// key of this user's are taken away, as the key was made with none.
std::optional<std::string> ReadKeyFile(const std::string& keyPath, int& error) {
  int fd;
  do {
    fd = ::open(keyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat info {};
  error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  else if (info.st_uid != ::geteuid())
    error = EPERM;
  std::string stored(33, '\0');
  size_t filled = 0;
  while (error == 0 && filled < stored.size()) {
    ssize_t got = ::read(fd, stored.data() + filled, stored.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  // Only a key is tightened; a damaged file goes aside as it was.
  if (error == 0 && filled == 32 && (info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
    error = errno;
  fileio::CloseQuietly(fd);
  if (error != 0 || filled != 32) {
    sodium_memzero(stored.data(), stored.size());
    return std::nullopt;  // error 0: of a wrong size
  }
  stored.resize(32);
  return stored;
}

// Whether a failed ReadKeyFile with Error found a damaged key file, not a passing failure.
bool IsDamage(int error) {
  for (int damage : {0, EISDIR, EINVAL, EACCES, ELOOP, EPERM, ENXIO})
    if (error == damage) return true;
  return false;
}

// A free name beside the key file for a damaged one: "settings.key.damaged-<UTC time>".
bool MoveAside(const std::string& keyPath) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
  const std::string base = keyPath + ".damaged-" + stamp;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (fileio::RenameWithoutReplace(keyPath, aside)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Replaces a key file that holds no usable key by a new one; the old file is kept beside it
// under another name, so nothing that may still be of use is lost. Programs that meet the
// damage at once take turns on the folder's lock, so only one of them moves a file aside.
bool RepairKeyFile(const std::string& folder, const std::string& keyPath) {
  int folderFd = fileio::OpenFolder(folder);
  if (folderFd < 0) return false;
  bool repaired = false;
  if (fileio::LockFolder(folderFd, std::chrono::milliseconds(2000)) != fileio::FolderLock::Busy) {
    int error = 0;
    std::optional<std::string> stored = ReadKeyFile(keyPath, error);
    if (stored) {
      sodium_memzero(stored->data(), stored->size());
      repaired = true;  // another program repaired it meanwhile
    } else if (error == ENOENT || MoveAside(keyPath)) {
      repaired = PublishNewKey(folder, keyPath);
    }
  }
  fileio::CloseQuietly(folderFd);  // releases the lock
  return repaired;
}

// The key of Folder's key file, making the folder and the file when missing and replacing
// a damaged file; nullopt when the folder cannot be used.
std::optional<ProtectionKeyBytes> KeyOfFolder(const std::string& folder) {
  if (!MakeFolders(folder) || !IsOwnKeyFolder(folder)) return std::nullopt;
  const std::string keyPath = folder + "/" + kKeyFileName;
  int error = 0;
  std::optional<std::string> stored = ReadKeyFile(keyPath, error);
  if (!stored && error == ENOENT) {
    if (!PublishNewKey(folder, keyPath)) return std::nullopt;
    stored = ReadKeyFile(keyPath, error);
  }
  // Damaged: of the wrong size, no regular file, a link, another user's or unreadable. Any
  // other failure (EIO, no descriptors left) says nothing about the file: it stays.
  if (!stored && IsDamage(error)) {
    if (!RepairKeyFile(folder, keyPath)) return std::nullopt;
    stored = ReadKeyFile(keyPath, error);
  }
  if (!stored) return std::nullopt;
  return DerivedKey(*stored);
}

}  // namespace

std::vector<String> ProtectionKeyFolders() {
  {
    std::lock_guard<std::mutex> hold(seamsLock);
    if (testKeyFolder) return {*testKeyFolder};
  }
  std::vector<String> folders;
  for (const std::string& folder : RealKeyFolders()) folders.push_back(FromFileSystem(folder));
  return folders;
}

String ProtectionKeyFolder() {
  std::vector<String> folders = ProtectionKeyFolders();
  return folders.empty() ? String() : folders.front();
}

String MachineId() {
  {
    std::lock_guard<std::mutex> hold(seamsLock);
    if (testMachineId) return *testMachineId;
  }
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::optional<std::string> text = fileio::ReadRegularFile(path);
    if (!text) continue;
    std::string id = TrimmedId(*text);
    if (!id.empty()) return FromUtf8(id);
  }
  return {};
}

std::vector<ProtectionKeyBytes> LoadProtectionKeys() {
  std::vector<ProtectionKeyBytes> keys;
  if (sodium_init() < 0) return keys;
  for (const std::string& folder : KeyFolders()) {
    if (!IsOwnKeyFolder(folder)) continue;
    int error = 0;
    std::optional<std::string> stored = ReadKeyFile(folder + "/" + kKeyFileName, error);
    if (!stored) continue;
    if (std::optional<ProtectionKeyBytes> key = DerivedKey(*stored)) keys.push_back(*key);
  }
  return keys;
}

std::optional<ProtectionKeyBytes> LoadOrMakeProtectionKey() {
  if (sodium_init() < 0) return std::nullopt;
  for (const std::string& folder : KeyFolders())
    if (std::optional<ProtectionKeyBytes> key = KeyOfFolder(folder)) return key;
  return std::nullopt;
}

std::optional<String> SetProtectionKeyFolderForTests(std::optional<String> folder) {
  std::lock_guard<std::mutex> hold(seamsLock);
  std::optional<String> previous = std::move(testKeyFolder);
  testKeyFolder = std::move(folder);
  return previous;
}

std::optional<String> SetMachineIdForTests(std::optional<String> machineId) {
  std::lock_guard<std::mutex> hold(seamsLock);
  std::optional<String> previous = std::move(testMachineId);
  testMachineId = std::move(machineId);
  return previous;
}
