/*
 * Copies a program binary into a test folder, runs it with a controlled environment, swaps its
 * file on disk and ends it. Start records the child's id in pid_. Terminate resets pid_ only once
 * the child has been reaped; otherwise the destructor kills it. WaitFor and PasswordLine are free
 * helpers for polling and for reading settings text.
 */
#include "ProgramCopy.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "ScratchFolder.h"

extern char** environ;

ProgramCopy::ProgramCopy(const std::string& binary, const std::string& folder) : binary_(binary) {
  ::mkdir(folder.c_str(), 0755);
  // rfind returns npos when there is no slash; npos plus one wraps to 0, so the whole name is
  // kept.
  path_ = folder + "/" + binary.substr(binary.rfind('/') + 1);
  WriteFileBytes(path_, ReadFileBytes(binary));
  ::chmod(path_.c_str(), 0755);
}

ProgramCopy::~ProgramCopy() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

pid_t ProgramCopy::Start(const std::string& display, const std::string& dataHome) {
  // The fixed entries come first. Inherited entries with those keys, or any key starting with LC_,
  // are dropped, so the locale seen is only C.UTF-8.
  std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + dataHome,
                                  "XDG_DATA_HOME=" + dataHome, "XDG_RUNTIME_DIR=" + dataHome, "LANG=C.UTF-8"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (key != "DISPLAY" && key != "QT_QPA_PLATFORM" && key != "HOME" && key != "XDG_DATA_HOME" &&
        key != "XDG_RUNTIME_DIR" && key != "LANG" && key.rfind("LC_", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string english = "/ENGLISH";
  char* argv[] = {path_.data(), english.data(), nullptr};
  // The child sends all three standard streams to /dev/null before exec.
  pid_ = ::fork();
  if (pid_ == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  return pid_;
}

bool ProgramCopy::ReplaceProgramFile() {
  // The new file is written beside the old one and renamed over it. The path then names the new
  // file, while the running process keeps the old one open.
  const std::string fresh = path_ + ".new";
  WriteFileBytes(fresh, ReadFileBytes(binary_));
  return ::chmod(fresh.c_str(), 0755) == 0 && std::rename(fresh.c_str(), path_.c_str()) == 0;
}

std::optional<int> ProgramCopy::Terminate(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    // pid_ stays set, so the destructor still sends SIGKILL and reaps the child.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;  // the destructor kills it
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // This is the raw waitpid status, not the exit code; callers decode it.
  return status;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Checked once more after the deadline, so a condition that became true at the last moment still
  // counts.
  return condition();
}

// A match needs a newline before the key, so a "Password=" on the very first line is not found.
// For "[Main]\nPassword=x\n", at is 6 and the result is "Password=x". When no newline follows,
// substr stops at the end of the text.
std::string PasswordLine(const std::string& settings) {
  size_t at = settings.find("\nPassword=");
  if (at == std::string::npos) return "";
  return settings.substr(at + 1, settings.find('\n', at + 1) - at - 1);
}
