#pragma once
// The servers a load run talks to: the real TolloS started from a copy in a temporary
// folder with its settings file beside it, or this tool's own relay in a child process.
#include <string>
#include <sys/types.h>

namespace chatload {

class ServerProcess {
 public:
  // Copies the TolloS binary into a fresh temporary folder, writes its settings with a
  // plain password, starts it offscreen and waits until port accepts connections.
  bool StartTolloS(const std::string& binary, const std::string& password, int port);
  // Starts this program again as the minimal relay on port.
  bool StartRelay(const std::string& password, int port);
  ~ServerProcess();

  long ResidentKiB() const;                   // VmRSS
  double CpuSeconds() const;                  // run time of its threads so far
  bool Stop(double& seconds);                 // SIGTERM, then waits; seconds until it ended
  int ExitCode() const { return exitCode_; }  // of the last Stop; -1 when killed or unknown

 private:
  bool WaitForPort(int port);
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string folder_;
};

}  // namespace chatload
