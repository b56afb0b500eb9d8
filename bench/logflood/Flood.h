#pragma once
// What the log floods need: the chat's client side over plain sockets, and the programs
// started from a copy in a folder of their own with their settings beside them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace logflood {

// A connected socket to 127.0.0.1:Port (TCP_NODELAY), or -1.
int Connect(int Port);
bool SendAll(int Socket, std::string_view Bytes);
// A line without its CR LF, waiting at most Limit ms for each piece; nullopt on a failure.
std::optional<std::string> ReadLine(int Socket, int Limit = 5000);
// The whole log-in; true once the ready line is sent.
bool LogIn(int Socket, const std::string& Name, const std::string& Password);
std::string Post(std::string_view Text);

class Program {
 public:
  // Copies Binary as Name into a fresh folder, writes Name.INI with Settings and starts it
  // with the extra environment; its standard error goes to a file.
  bool Start(const std::string& Binary, const std::string& Name, const std::string& Settings,
             const std::vector<std::string>& Environment);
  ~Program();
  pid_t Pid() const { return pid_; }
  long ResidentKiB() const;
  double CpuSeconds() const;
  // Until the process is idle, at most Limit s: under 20 ms of processor time in each of Quiet
  // half-seconds in a row (on a loaded machine a UI thread still at work was seen to take less
  // than that in one half-second).
  bool WaitIdle(double Limit, int Quiet = 1) const;
  // SIGTERM and the wait for the end: how long it took, its exit status (-1 when killed).
  bool Stop(double& Seconds, int& ExitCode, double Limit = 30);
  std::string Settings() const;
  std::string Errors() const;
  // The "log lines: N" of its standard error, -1 without one.
  long LogLines() const { return Reported("log lines"); }
  // The "log paints: N": paints of the log's view over the program's life.
  long LogPaints() const { return Reported("log paints"); }

 private:
  long Reported(const std::string& What) const;
  pid_t pid_ = -1;
  std::string folder_, name_;
};

}  // namespace logflood
