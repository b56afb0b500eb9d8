#include "system/ProtectionKey.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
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
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string RealKeyFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return std::string(data) + "/" + kFolderName;
  std::string home = HomeFolder();
  if (home.empty() || home[0] != '/') return {};
  return home + "/.local/share/" + kFolderName;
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
  std::string tempPath;
  int fd = fileio::CreateTempFile(folder, kKeyFileName, 0600, tempPath);
  if (fd < 0) {
    sodium_memzero(key, sizeof key);
    return false;
  }
  bool written = ::fchmod(fd, 0600) == 0 &&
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

}  // namespace

String ProtectionKeyFolder() {
  std::lock_guard<std::mutex> hold(seamsLock);
  if (testKeyFolder) return *testKeyFolder;
  return FromUtf8(RealKeyFolder());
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

std::optional<ProtectionKeyBytes> LoadProtectionKey(bool createIfMissing) {
  if (sodium_init() < 0) return std::nullopt;
  const std::string folder = ToUtf8(ProtectionKeyFolder());
  if (folder.empty() || folder[0] != '/') return std::nullopt;
  const std::string keyPath = folder + "/" + kKeyFileName;

  int error = 0;
  std::optional<std::string> stored = fileio::ReadRegularFile(keyPath, &error);
  if (!stored && error == ENOENT && createIfMissing) {
    if (!MakeFolders(folder) || !PublishNewKey(folder, keyPath)) return std::nullopt;
    stored = fileio::ReadRegularFile(keyPath);
  }
  if (!stored) return std::nullopt;
  if (stored->size() != 32) {
    sodium_memzero(stored->data(), stored->size());
    return std::nullopt;
  }

  std::string message(kPurpose);
  message += ToUtf8(MachineId());
  ProtectionKeyBytes derived{};
  int result = crypto_generichash(derived.data(), derived.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), reinterpret_cast<const unsigned char*>(stored->data()), stored->size());
  sodium_memzero(stored->data(), stored->size());
  if (result != 0) return std::nullopt;
  return derived;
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
