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
    std::string path = ToUtf8(folder);
    if (!path.empty() && path[0] == '/') folders.push_back(path);
  }
  return folders;
}

// Makes Folder and any missing parent with mode 0700.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (errno != ENOENT) return false;
  std::string parent = fileio::FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
  // The umask may only have taken bits away; make sure the owner can use it and nobody else.
  return ::chmod(folder.c_str(), 0700) == 0;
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

// The key file's bytes when it holds a key; nullopt otherwise (Error: why, 0 for a wrong size).
std::optional<std::string> ReadKeyFile(const std::string& keyPath, int& error) {
  std::optional<std::string> stored = fileio::ReadRegularFile(keyPath, &error);
  if (stored && stored->size() != 32) {
    sodium_memzero(stored->data(), stored->size());
    error = 0;
    return std::nullopt;
  }
  return stored;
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
  const std::string keyPath = folder + "/" + kKeyFileName;
  int error = 0;
  std::optional<std::string> stored = ReadKeyFile(keyPath, error);
  if (!stored && error == ENOENT) {
    if (!MakeFolders(folder) || !PublishNewKey(folder, keyPath)) return std::nullopt;
    stored = ReadKeyFile(keyPath, error);
  }
  // Damaged: of the wrong size, no regular file, or unreadable for this user.
  if (!stored && (error == 0 || error == EISDIR || error == EINVAL || error == EACCES)) {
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
  for (const std::string& folder : RealKeyFolders()) folders.push_back(FromUtf8(folder));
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
