#include "ProgramFile.h"

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "system/ProgramFileService.h"

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

String ReadProgramFileName() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return String();
    // A result that fills the buffer may have been cut: try again with more room.
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      break;
    }
    if (path.size() >= 1 << 20) return String();
    path.resize(path.size() * 2);
  }
  // A program file replaced before this ran (an upgrade at that very moment) is named with
  // a mark; the settings belong beside the file that now bears the name.
  struct stat info {};
  if (path.ends_with(kDeletedMark) && ::lstat(path.c_str(), &info) != 0)
    path.resize(path.size() - kDeletedMark.size());
  return FromFileSystem(path);
}

const String& StartName() {
  static const String name = ReadProgramFileName();
  return name;
}

// Taken while the program loads, before anything can replace the program file.
[[maybe_unused]] const bool takenAtStart = !StartName().empty();

std::atomic<ProgramFileService*> installed{nullptr};  // read by any thread

}  // namespace

String ProgramFileName() {
  ProgramFileService* service = installed.load(std::memory_order_acquire);
  return service != nullptr ? service->ProgramFileName() : StartName();
}

ProgramFileService* SetProgramFileServiceForTests(ProgramFileService* Service) {
  return installed.exchange(Service, std::memory_order_acq_rel);
}
