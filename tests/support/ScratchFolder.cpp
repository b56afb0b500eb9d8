/*
 * Creates a unique folder with mkdtemp under TMPDIR or /tmp, removes it with everything inside
 * when destroyed, and offers helpers for whole files and folder listings. Failures are reported to
 * GoogleTest through ADD_FAILURE and never thrown. Removal errors are swallowed through an
 * error_code.
 */
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tollo-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // Give the owner back every right a test took away, so that everything can go.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  // The top folder itself also needs its rights back, since the walk only visits what is inside
  // it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::vector<std::string> ScratchFolder::Entries() const { return FolderEntries(path_); }

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be read gives an empty list, with the error kept in error_code.
  for (const auto& entry : fs::directory_iterator(path, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // Checking the stream after close catches open, write and flush failures alike.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

unsigned FileMode(const std::string& path) {
  struct stat info {};
  // stat follows links, and the result is 0 for a missing path. The 07777 mask keeps the
  // permission, setuid, setgid and sticky bits and drops the file type.
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}
