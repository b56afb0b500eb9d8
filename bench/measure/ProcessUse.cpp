#include "ProcessUse.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

long ResidentKiB(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double CpuSeconds(pid_t Pid) {
  // The scheduler's run time of every thread, in nanoseconds: clock-tick accounting is far too
  // coarse for threads that each wake for a few microseconds.
  std::uint64_t total = 0;
  std::error_code failure;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/task", failure)) {
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t ranNs = 0;
    if (stat >> ranNs) total += ranNs;
  }
  return static_cast<double>(total) / 1e9;
}

}  // namespace bench
