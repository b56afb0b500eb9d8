/*
 * Runs each program under test from a copy in a temporary folder of its own and speaks the chat's
 * line protocol as a raw peer over loopback TCP. Program::Start copies the binary, writes its
 * settings beside it, points HOME and the XDG folders at that folder and forks it with standard
 * error going to a file there. Stop ends it, and Errors and Reported read back what it wrote.
 * Connect, LogIn, Post, SendAll and ReadLine are the peer side used to log users in and post.
 */
#include "Flood.h"

#include "ProcessUse.h"
#include "RawPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace logflood {

int Connect(int Port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(Port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  // Disables Nagle's delay so short protocol lines go out at once.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool SendAll(int Socket, std::string_view Bytes) {
  while (!Bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return, so this returns false instead of
    // raising SIGPIPE.
    ssize_t n = send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // On a non-blocking socket, waits up to 100 ms for room and retries.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{Socket, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    Bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads one byte at a time so nothing past the newline is taken from the socket. Limit is the poll
// timeout in ms for each byte. Gives nullopt on a timeout, a close or an error.
std::optional<std::string> ReadLine(int Socket, int Limit) {
  std::string line;
  char c;
  for (;;) {
    pollfd p{Socket, POLLIN, 0};
    if (poll(&p, 1, Limit) <= 0) return std::nullopt;
    if (recv(Socket, &c, 1, 0) != 1) return std::nullopt;
    if (c == '\n') break;
    line += c;
  }
  // Strips the CR, so "OK!\r\n" compares equal to "OK!".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool LogIn(int Socket, const std::string& Name, const std::string& Password) {
  // The handshake runs in this order: the greeting "OK!", then the name, "OK!", the password,
  // "OK!", and finally the peer's own "OK!".
  if (ReadLine(Socket) != "OK!") return false;
  if (!SendAll(Socket, Name + "\r\n") || ReadLine(Socket) != "OK!") return false;
  if (!SendAll(Socket, Password + "\r\n") || ReadLine(Socket) != "OK!") return false;
  return SendAll(Socket, "OK!\r\n");
}

std::string Post(std::string_view Text) {
  return "MSG\r\n" + CountBytes(static_cast<std::int32_t>(Text.size())) + std::string(Text);
}

bool Program::Start(const std::string& Binary, const std::string& Name, const std::string& Settings,
                    const std::vector<std::string>& Environment) {
  char pattern[] = "/tmp/logflood.XXXXXX";
  if (!mkdtemp(pattern)) return false;
  folder_ = pattern;
  name_ = Name;
  std::error_code failure;
  std::filesystem::copy_file(Binary, folder_ + "/" + Name, failure);
  if (failure) {
    std::fprintf(stderr, "cannot copy %s: %s\n", Binary.c_str(), failure.message().c_str());
    return false;
  }
  // Without owner execute permission the copy could not be exec'd.
  std::filesystem::permissions(folder_ + "/" + Name, std::filesystem::perms::owner_all);
  std::ofstream(folder_ + "/" + Name + ".INI") << Settings;
  std::vector<std::string> env = Environment;
  env.push_back("HOME=" + folder_);
  env.push_back("XDG_DATA_HOME=" + folder_);
  env.push_back("XDG_RUNTIME_DIR=" + folder_);
  // The given entries and the three folder entries win. A parent entry with the same key is
  // dropped, so a DISPLAY passed here replaces the inherited one.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e, key = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& mine : env) replaced |= mine.compare(0, key.size() + 1, key + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = folder_ + "/" + Name, english = "/ENGLISH", errors = folder_ + "/stderr";
  pid_ = fork();
  if (pid_ == 0) {
    // Standard input and output go to /dev/null. Standard error goes to the folder's stderr file,
    // which Errors reads.
    int null = open("/dev/null", O_RDWR);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    char* argv[] = {program.data(), english.data(), nullptr};
    execve(argv[0], argv, envp.data());
    // Reached only when execve fails.
    _exit(127);
  }
  return pid_ > 0;
}

Program::~Program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Setting LOGFLOOD_KEEP keeps the folder for inspection.
  if (!folder_.empty() && std::getenv("LOGFLOOD_KEEP") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

long Program::ResidentKiB() const { return bench::ResidentKiB(pid_); }

double Program::CpuSeconds() const { return bench::CpuSeconds(pid_); }

// Samples CPU time every 500 ms. An interval using under 0.02 s counts as quiet, and Quiet such
// intervals in a row mean idle. With Quiet 2, that takes at least 1 s.
bool Program::WaitIdle(double Limit, int Quiet) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Limit);
  double before = CpuSeconds();
  int quiet = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double now = CpuSeconds();
    quiet = now - before < 0.02 ? quiet + 1 : 0;
    if (quiet >= Quiet) return true;
    before = now;
  }
  return false;
}

bool Program::Stop(double& Seconds, int& ExitCode, double Limit) {
  Seconds = 0;
  ExitCode = -1;
  if (pid_ <= 0) return false;
  const auto start = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  int status = 0;
  bool ended = false;
  // Polls every 2 ms, so Seconds is accurate to about that.
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(Limit)) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A program that outlives Limit is killed, and ExitCode stays -1. A program ended by a signal
  // also leaves it at -1.
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  } else if (WIFEXITED(status)) {
    ExitCode = WEXITSTATUS(status);
  }
  // Clearing pid_ keeps the destructor from signalling a reaped pid.
  pid_ = -1;
  return ended;
}

static std::string ReadAll(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Program::Settings() const { return ReadAll(folder_ + "/" + name_ + ".INI"); }
std::string Program::Errors() const { return ReadAll(folder_ + "/stderr"); }

long Program::Reported(const std::string& What) const {
  const std::string errors = Errors();
  const std::string key = What + ": ";
  // Takes the last report. For "log lines: 5\nlog lines: 9\n" the result is 9, and it is -1 when
  // none was written.
  const size_t at = errors.rfind(key);
  return at == std::string::npos ? -1 : std::atol(errors.c_str() + at + key.size());
}

}  // namespace logflood
