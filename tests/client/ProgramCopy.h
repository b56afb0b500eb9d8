#pragma once
// A copy of a real program (TolloS or Tollo) in a folder of its own with its settings file
// beside it, run on an X display of the test's own under a data folder the test names, and
// closed as the system closes a program. For the settings cases of both programs.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class ProgramCopy {
 public:
  // Copies Binary into Folder (made if missing) under its own name.
  ProgramCopy(const std::string& binary, const std::string& folder);
  ~ProgramCopy();  // kills a copy still running
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& Path() const { return path_; }
  std::string SettingsPath() const { return path_ + ".INI"; }

  // Starts the copy in English on Display with HOME and XDG_DATA_HOME set to DataHome; its
  // output goes nowhere. Returns its process id.
  pid_t Start(const std::string& display, const std::string& dataHome);

  // Puts a new program file in place of the running one, as a package upgrade does: a new
  // file written beside it and renamed over it.
  bool ReplaceProgramFile();

  // Sends SIGTERM and waits for the end; the exit status, or nullopt when it did not end
  // within Limit (then it is killed).
  std::optional<int> Terminate(std::chrono::milliseconds limit);

 private:
  std::string binary_;
  std::string path_;
  pid_t pid_ = -1;
};

// True once Condition holds, polled until Limit has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// The "Password=" line of a settings file's text, or the empty text.
std::string PasswordLine(const std::string& settings);
