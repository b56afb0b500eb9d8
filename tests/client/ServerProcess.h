#pragma once
// The real chat server TolloS as a child process on the offscreen platform, started from a
// folder of its own with the settings file the test gives it. It shares the test process's
// private network, so it listens on that network's port 4080.
#include <string>
#include <sys/types.h>

class ServerProcess {
 public:
  // Starts it and waits until it listens and, when Password is given, until a log-in with it
  // succeeds (the server reads its password only after it has begun to listen); Ok() tells
  // whether it came that far.
  ServerProcess(const std::string& binary, const std::string& settings,
                const std::string& password = "");
  ~ServerProcess();  // kills it
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Ok() const { return listening_; }
  void Kill();

 private:
  std::string folder_;
  pid_t pid_ = -1;
  bool listening_ = false;
};
