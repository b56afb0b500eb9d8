#pragma once
// A fresh folder under the temporary folder for one test, removed with everything in it
// (read-only parts included) when the test ends; plus whole-file helpers for fixtures.
#include <string>
#include <vector>

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path of Name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of the folder's entries, sorted, hidden ones included.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The bytes of a file; the empty text when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes Bytes as the whole file (creating it); fails the test when it cannot.
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Names of the entries of the folder at Path, sorted, hidden ones included.
std::vector<std::string> FolderEntries(const std::string& path);
// Permission bits of a file or folder.
unsigned FileMode(const std::string& path);
