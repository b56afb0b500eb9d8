/*
 * Places a program file in a test folder, builds the child's environment, runs the program through
 * fork and execve, and then waits for, terminates or kills it by process id. PlaceProgram runs in
 * the constructor, so path_ is fixed before Start is called. pid_ is -1 whenever no run is known.
 * WaitForExit, Terminate and Kill check it before touching a process, and each call that reaps the
 * child sets it back to -1. WaitFor and PasswordLine are free helpers, one for polling a condition
 * and one for reading settings text.
 */
#include "ProgramProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "OtherUser.h"
#include "ScratchFolder.h"

extern char** environ;

namespace {

// The text before the first '='. A variable without '=' is all name, because find gives npos and
// substr then takes the whole string.
std::string NameOf(const std::string& variable) { return variable.substr(0, variable.find('=')); }

}  // namespace

std::string PlaceProgram(const std::string& binary, const std::string& folder,
                         const std::string& name) {
  ::mkdir(folder.c_str(), 0755);
  // With no Name the binary's own file name is used. When there is no slash, rfind gives npos and
  // npos + 1 wraps to 0, so a bare "tollo" stays whole.
  const std::string path =
      folder + "/" + (name.empty() ? binary.substr(binary.rfind('/') + 1) : name);
  // A file already there (EEXIST) counts as placed and is left as it is. Any other link failure
  // falls back to a copy that is then made executable.
  if (::link(binary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    WriteFileBytes(path, ReadFileBytes(binary));  // another file system: a link cannot cross it
    ::chmod(path.c_str(), 0755);
  }
  return path;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& variables) {
  std::vector<std::string> env = variables;
  auto given = [&](const std::string& name) {
    for (const std::string& v : variables)
      if (NameOf(v) == name) return true;
    return false;
  };
  // Parent variables whose names were given are dropped, so each name appears once with the given
  // value. For example, with LANG=C.UTF-8 given, the parent's LC_ALL and LC_MESSAGES are dropped
  // as well, so they cannot override it.
  const bool language = given("LANG"), x11 = given("DISPLAY");
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = NameOf(entry);
    if (given(name) || (language && name.rfind("LC_", 0) == 0) ||
        (x11 && name == "WAYLAND_DISPLAY"))
      continue;
    env.push_back(entry);
  }
  return env;
}

std::vector<std::string> DesktopVariables(const std::string& display, const std::string& dataHome) {
  return {"DISPLAY=" + display,        "QT_QPA_PLATFORM=xcb",         "HOME=" + dataHome,
          "XDG_DATA_HOME=" + dataHome, "XDG_RUNTIME_DIR=" + dataHome, "LANG=C.UTF-8"};
}

ProgramProcess::ProgramProcess(const std::string& binary, const std::string& folder,
                               const std::string& name)
    : binary_(binary), path_(PlaceProgram(binary, folder, name)) {}

ProgramProcess::~ProgramProcess() { Kill(); }

pid_t ProgramProcess::Start(std::vector<std::string> environment, bool asOtherUser) {
  // Everything the child needs is made before the fork: this process may have other threads.
  std::vector<char*> envp;
  // The pointers point into Environment, a by-value parameter that lives until execve in the
  // child, so they stay valid there.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = path_, english = "/ENGLISH";
  char* argv[] = {program.data(), english.data(), nullptr};
  pid_ = ::fork();
  if (pid_ == 0) {
    // All three standard descriptors of the child are pointed at /dev/null before any user switch
    // or exec.
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // Exit codes 126 and 127 separate a failed user switch from a failed execve in the status that
    // WaitForExit returns.
    if (asOtherUser && !BecomeOtherUser()) ::_exit(126);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  return pid_;
}

bool ProgramProcess::ReplaceProgramFile() {
  // A new file, not a link: an upgrade leaves the running program's file without a name.
  const std::string fresh = path_ + ".new";
  WriteFileBytes(fresh, ReadFileBytes(binary_));
  // rename replaces path_ within one folder in a single step. The old file loses its name while
  // the running program keeps it open.
  return ::chmod(fresh.c_str(), 0755) == 0 && std::rename(fresh.c_str(), path_.c_str()) == 0;
}

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs, so the loop polls every millisecond
  // until the deadline.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pid_ = -1;
  return status;
}

std::optional<int> ProgramProcess::Terminate(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  ::kill(pid_, SIGTERM);
  return WaitForExit(limit);
}

void ProgramProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline, so a condition that turns true during the final sleep still
  // counts.
  return condition();
}

std::string PasswordLine(const std::string& settings) {
  // Searching for the newline before "Password=" matches the key only at the start of a line that
  // follows another line.
  size_t at = settings.find("\nPassword=");
  if (at == std::string::npos) return "";
  // The length runs to the next newline, or to the end when none follows, since npos makes substr
  // take the rest. For example, "a=1\nPassword=x\n" gives at 3 and an LF at 14, so the length is
  // 10 and the result is "Password=x".
  return settings.substr(at + 1, settings.find('\n', at + 1) - at - 1);
}
