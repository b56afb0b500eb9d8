/*
 * Starts and stops the server under test as a child process: either a copy of a server binary in a
 * fresh temporary folder with a settings file beside it, or this program started again in relay
 * mode. Spawn builds the argument and environment arrays (the inherited environment plus extras)
 * for posix_spawn. WaitForPort then connects repeatedly until the port accepts or the child exits.
 * Stop sends SIGTERM, waits up to 20 s and kills if needed. The destructor stops the child and
 * removes the folder. A pid_ of -1 means no child is running.
 */
#include "Processes.h"

#include "ProcessUse.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, passed on to children.
extern char** environ;

namespace chatload {
namespace {

// The program path is both the executable and argv[0]. The extra entries come after the inherited
// ones. The pointers refer to strings that outlive the posix_spawn call.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extraEnvironment) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const std::string& e : extraEnvironment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}

}  // namespace

// Each try uses a fresh blocking socket. Success means the child is listening. If the child has
// already exited, it is reaped here and pid_ is cleared. Tries run every 20 ms for up to 15 s.
bool ServerProcess::WaitForPort(int port) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);  // An unfinished handshake is dropped silently.
    if (up) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// mkdtemp replaces the X's in place, so pattern then holds the new folder's path. The error_code
// overload of copy_file reports failure instead of throwing.
bool ServerProcess::StartTolloS(const std::string& binary, const std::string& password, int port) {
  char pattern[] = "/tmp/chatload.XXXXXX";
  if (!mkdtemp(pattern)) return false;
  folder_ = pattern;
  std::error_code failure;
  std::filesystem::copy_file(binary, folder_ + "/TolloS", failure);
  if (failure) {
    std::fprintf(stderr, "cannot copy %s: %s\n", binary.c_str(), failure.message().c_str());
    return false;
  }
  // Sets owner read, write and execute on the copy so it can be run.
  std::filesystem::permissions(folder_ + "/TolloS", std::filesystem::perms::owner_all);
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the child starts.
  std::ofstream(folder_ + "/TolloS.INI") << "[Main]\nState=Normal\nPassword=" << password << "\n";
  pid_ = Spawn(folder_ + "/TolloS", {"/ENGLISH"}, {"QT_QPA_PLATFORM=offscreen"});
  return pid_ > 0 && WaitForPort(port);
}

// /proc/self/exe runs this same binary again, with its relay mode arguments.
bool ServerProcess::StartRelay(const std::string& password, int port) {
  pid_ = Spawn("/proc/self/exe", {"--relay", std::to_string(port), password}, {});
  return pid_ > 0 && WaitForPort(port);
}

// Removing the folder is best effort, and errors are ignored.
ServerProcess::~ServerProcess() {
  double seconds;
  Stop(seconds);
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

long ServerProcess::ResidentKiB() const { return bench::ResidentKiB(pid_); }

double ServerProcess::CpuSeconds() const { return bench::CpuSeconds(pid_); }

// Returns true when no child is running. Polls every 2 ms. After 20 s, a SIGKILL and a blocking
// wait reap the child, and the function returns false.
bool ServerProcess::Stop(double& seconds) {
  seconds = 0;
  if (pid_ <= 0) return true;
  auto start = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Only a normal exit gives a code. Death by any signal, SIGTERM included, gives -1.
  exitCode_ = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return ended;
}

}  // namespace chatload
