#include "ThreadWaits.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// Whether the thread sleeps (state S or D) in one of Calls right now.
bool AsleepIn(pid_t tid, std::span<const long> calls) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream stat(task + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold blanks.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  if (state != 'S' && state != 'D') return false;
  // The number of the call it is in, or "running" / -1 when it is in none.
  std::ifstream syscall(task + "/syscall");
  long number = -1;
  if (!(syscall >> number)) return false;
  for (long call : calls)
    if (call == number) return true;
  return false;
}

}  // namespace

pid_t CurrentThreadId() { return ::gettid(); }

bool WaitUntilAsleepIn(pid_t tid, std::span<const long> calls, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (AsleepIn(tid, calls)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
