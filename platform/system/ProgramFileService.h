#pragma once
// Where the program's file is, as a service: the settings file lies beside it, so a test
// points it into a folder of its own instead of copying a program there. The real service
// answers the path taken once as the program loaded (system/ProgramFile.h).
#include "system/Text.h"

// Any thread.
class ProgramFileService {
 public:
  virtual ~ProgramFileService() = default;
  virtual String ProgramFileName() = 0;
};

// Installs Service (nullptr: the real one again) and returns the one it replaces (nullptr
// when that was the real one). The caller keeps ownership; install before other threads read
// the path, and put the previous one back only once they no longer do.
ProgramFileService* SetProgramFileServiceForTests(ProgramFileService* Service);
