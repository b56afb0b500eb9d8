#pragma once
// The real chat server TolloS as a child process on the offscreen platform, started from a
// folder of its own with the settings file the test gives it; its key file lies in that
// folder too. It shares the test process's network (a private one), so it listens on that
// network's port 4080.
#include <chrono>
#include <optional>
#include <string>

#include "ProgramProcess.h"
#include "ScratchFolder.h"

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
  std::string SettingsPath() const { return program_.SettingsPath(); }
  // The folder of the key file that protects its stored password.
  std::string KeyFolder() const { return folder_ / "tollo"; }
  // Kills it and waits until its port is free again.
  void Kill();
  // Sends SIGTERM and waits for the end; the exit status, or nullopt when it did not end
  // within Limit.
  std::optional<int> Terminate(std::chrono::milliseconds limit) {
    return program_.Terminate(limit);
  }

 private:
  ScratchFolder folder_;
  ProgramProcess program_;
  bool listening_ = false;
};

// True while 127.0.0.1 or :: has a socket listening on Port (from /proc/net/tcp and tcp6).
bool SomeoneListensOn(int port);
// Logs in and out with Password until the server admits it; false at the deadline.
bool WaitUntilLogInWorks(const std::string& password,
                         std::chrono::steady_clock::time_point deadline);
