#include "CommandLine.h"

#include <mutex>

namespace {

std::mutex argumentsGuard;
// Guarded by argumentsGuard: read by connection threads while tests may recapture.
std::vector<String> arguments;

}  // namespace

void CaptureCommandLine(int argc, char** argv) {
  std::vector<String> captured;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr) captured.push_back(FromUtf8(argv[i]));
  }
  std::lock_guard<std::mutex> lock(argumentsGuard);
  arguments = std::move(captured);
}

std::vector<String> CommandLineArguments() {
  std::lock_guard<std::mutex> lock(argumentsGuard);
  return arguments;
}
