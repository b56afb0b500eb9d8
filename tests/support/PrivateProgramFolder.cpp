/*
 * Members are built in declaration order, so folder_ exists before program_ and the key folder use
 * its path; the destructor restores the previous key folder.
 */
#include "PrivateProgramFolder.h"

#include "system/ProtectionKey.h"

PrivateProgramFolder::PrivateProgramFolder(const std::string& ProgramName)
    : program_(folder_ / ProgramName),
      previousKeyFolder_(SetProtectionKeyFolderForTests(FromUtf8(folder_ / "data/tollo"))) {}

PrivateProgramFolder::~PrivateProgramFolder() {
  SetProtectionKeyFolderForTests(previousKeyFolder_);
}
