#pragma once
// A real program (TolloS or Tollo) in a folder of its own with its settings file beside it,
// run as a child process. The program takes its settings file from the path it was started
// by, so a hard link in the folder is all it needs: the program is copied only where the
// folder lies on another file system than the build.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Puts Binary into Folder (made if missing) under its own name (or Name when one is given),
// unless it is there already; returns its path there.
std::string PlaceProgram(const std::string& binary, const std::string& folder,
                         const std::string& name = "");

// This process's environment with Variables ("NAME=value") in place of those of the same
// names. With LANG among them the LC_ variables are left out, with DISPLAY WAYLAND_DISPLAY,
// so the given ones decide.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& variables);

// The variables of a program run on Display, with HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR in
// DataHome and the C locale, for ChildEnvironment.
std::vector<std::string> DesktopVariables(const std::string& display, const std::string& dataHome);

class ProgramProcess {
 public:
  ProgramProcess(const std::string& binary, const std::string& folder,
                 const std::string& name = "");
  ~ProgramProcess();  // kills a run still going
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  const std::string& Path() const { return path_; }
  std::string SettingsPath() const { return path_ + ".INI"; }
  pid_t Pid() const { return pid_; }

  // Starts it in English with exactly Environment; its output goes nowhere. Returns its
  // process id (-1 when it could not be started). With AsOtherUser, the run is the other
  // user's of OtherUser.h.
  pid_t Start(std::vector<std::string> environment, bool asOtherUser = false);

  // Puts a new program file in place of the running one, as a package upgrade does: a new
  // file written beside it and renamed over it.
  bool ReplaceProgramFile();

  // Waits for the end of the run; its exit status, or nullopt when it did not end within
  // Limit (it keeps running).
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // Sends SIGTERM and waits as WaitForExit does; a run that does not end is killed at the end.
  std::optional<int> Terminate(std::chrono::milliseconds limit);
  // Kills the run and waits for it.
  void Kill();

 private:
  std::string binary_;
  std::string path_;
  pid_t pid_ = -1;
};

// True once Condition holds, polled until Limit has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// The "Password=" line of a settings file's text, or the empty text.
std::string PasswordLine(const std::string& settings);
