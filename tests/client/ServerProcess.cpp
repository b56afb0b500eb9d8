/*
 * Starts the server binary as a child process from a new temporary folder that holds a copy of the
 * binary and its settings file, then polls until port 4080 accepts connections and, when a
 * password is given, until a log-in with it works. The outcome is kept in listening_, which Ok()
 * reports. Kill sends SIGKILL, reaps the child and waits up to five seconds for the port to stop
 * listening, so that a later start does not find it taken. The destructor calls Kill and then
 * removes the folder.
 */
#include "ServerProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "WireClient.h"

extern char** environ;

ServerProcess::ServerProcess(const std::string& binary, const std::string& settings,
                             const std::string& password) {
  char pattern[] = "/tmp/tollo-server-XXXXXX";
  // If mkdtemp fails, folder_ stays empty and pid_ stays -1, so Ok() is false and the destructor
  // neither kills nor deletes anything.
  if (mkdtemp(pattern) == nullptr) return;
  folder_ = pattern;
  const std::string copy = folder_ + "/TolloS";
  {
    std::ifstream from(binary, std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
  }
  // The stream copy does not carry the execute bit, and execve needs it.
  chmod(copy.c_str(), 0755);
  std::ofstream(copy + ".INI", std::ios::binary) << settings;
  // Everything the child needs is made before the fork: this process has other threads.
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + folder_,
                                  "XDG_DATA_HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_};
  // Every parent variable is passed on except the four set above, so the child always gets those
  // four from this list.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (key != "QT_QPA_PLATFORM" && key != "HOME" && key != "XDG_DATA_HOME" && key != "XDG_RUNTIME_DIR") {
      env.push_back(entry);
    }
  }
  std::vector<char*> envp;
  // The pointers point into env's strings, which stay alive until execve in the child.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = copy, english = "/ENGLISH";
  char* argv[] = {program.data(), english.data(), nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    // In the child, stdin, stdout and stderr go to /dev/null; exit code 127 marks an execve that
    // failed.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  // This one 15-second deadline bounds both the listening wait and the log-in wait together.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!listening_ && std::chrono::steady_clock::now() < deadline) {
    listening_ = SomeoneListensOn(4080);
    if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (password.empty()) return;
  // When a password is given, the log-in result replaces the listening result.
  listening_ = WaitUntilLogInWorks(password, deadline);
}


void ServerProcess::Kill() {
  // Nothing runs when there was no fork, the fork failed, or Kill already ran, so the destructor's
  // call after an explicit Kill does nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Reaping the child keeps it from lingering as a zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // Its port is free again once the kernel has dropped the listening socket.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SomeoneListensOn(4080) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServerProcess::~ServerProcess() {
  Kill();
  // The single quotes hold because the name comes from the mkdtemp pattern.
  if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
}
