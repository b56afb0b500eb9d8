#pragma once
// A fresh folder that stands in for the one holding the program file, for a whole test
// process: the program's path names ProgramName inside it, so the settings file beside the
// program is this process's alone, and the key file of protected passwords lies in it too.
// Tests that run side by side never see each other's settings, and nothing is copied or
// mounted. Make it in main() before any other thread starts; the folder goes with it.
#include <optional>
#include <string>

#include "DesktopDoubles.h"
#include "ScratchFolder.h"

class PrivateProgramFolder {
 public:
  explicit PrivateProgramFolder(const std::string& ProgramName);
  ~PrivateProgramFolder();
  PrivateProgramFolder(const PrivateProgramFolder&) = delete;
  PrivateProgramFolder& operator=(const PrivateProgramFolder&) = delete;

  const std::string& Path() const { return folder_.Path(); }

 private:
  ScratchFolder folder_;
  ProgramFileDouble program_;
  std::optional<String> previousKeyFolder_;
};
