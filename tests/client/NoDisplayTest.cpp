// Both real programs, and run.sh, started where no graphical desktop can be reached: each ends
// at once with exit code 1 and one line on standard error, and writes nothing.
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProgramProcess.h"
#include "ScratchFolder.h"

namespace {

// Holds what RunFor saw. The status stays -1 after a kill or an end by signal, and the elapsed
// time stays 0 after a kill.
struct Outcome {
  int status = -1;  // exit code, -1 when it did not end by itself
  std::string err;
  std::chrono::milliseconds took{0};
};

// Runs Binary with exactly Env, its standard error read; killed after Limit.
Outcome RunFor(const std::string& binary, std::vector<std::string> env,
               std::chrono::milliseconds limit) {
  Outcome outcome;
  std::vector<char*> envp;
  // envp points into the strings of env. env is a by-value parameter, so those pointers stay valid
  // for the whole call.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = binary;
  std::string english = "/ENGLISH";
  char* argv[] = {path.data(), english.data(), nullptr};
  int err[2];
  // Close-on-exec keeps both ends out of the new program. dup2 onto descriptor 2 clears that flag
  // on the copy, so the child's only write end is its standard error.
  if (pipe2(err, O_CLOEXEC) != 0) return outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err[1], 2);
    execve(argv[0], argv, envp.data());
    // Reached only if execve fails. 127 can never match the expected 1.
    _exit(127);
  }
  // The parent must drop its own write end; otherwise read would never see end-of-file once the
  // child ends.
  close(err[1]);
  const auto deadline = start + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Time is up. The wait loop below then kills the child.
    if (left.count() <= 0) break;
    pollfd wait = {err[0], POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the program's end closed it
    outcome.err.append(buffer, static_cast<size_t>(n));
  }
  close(err[0]);
  int status = 0;
  // Polled every 5 ms, because the pipe can close before the process has been reaped. After the
  // deadline the child gets SIGKILL, and the outcome keeps status -1.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return outcome;
    }
    usleep(5000);
  }
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// One environment in which no display can be reached.
struct Case {
  const char* name;
  std::vector<std::string> env;  // besides HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and PATH
};

// clang-format off
const Case kCases[] = {
    {"nothing_set", {}},
    {"display_without_a_server", {"DISPLAY=:987"}},
    {"x11_asked_for_without_a_display", {"QT_QPA_PLATFORM=xcb"}},
    {"wayland_asked_for_without_a_compositor", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-9"}},
    {"wayland_then_x11_neither_there", {"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:987"}},
};
// clang-format on

struct Program {
  const char* name;
  const char* binary;
};

// gtest prints each parameter by its name, not by its bytes.
void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class NoDisplay : public ::testing::TestWithParam<std::tuple<Program, Case>> {};

TEST_P(NoDisplay, EndsAtOnceWithOneLineAndWritesNothing) {
  const auto& [program, c] = GetParam();
  ScratchFolder scratch;
  // The program sits alone in its own folder. A settings file written beside it would then show up
  // as a second entry.
  const std::string dir = scratch / "program";
  const std::string data = scratch / "data";
  mkdir(data.c_str(), 0700);
  const std::string copy = PlaceProgram(program.binary, dir);
  std::vector<std::string> env = {"HOME=" + scratch.Path(), "XDG_DATA_HOME=" + data,
                                  "XDG_RUNTIME_DIR=" + scratch.Path(), "PATH=/usr/bin:/bin",
                                  "LANG=C.UTF-8"};
  env.insert(env.end(), c.env.begin(), c.env.end());
  // The 10 s limit only guards against a hang; the check below asks for under 2 s.
  const Outcome outcome = RunFor(copy, env, std::chrono::seconds(10));
  EXPECT_EQ(outcome.status, 1) << "stderr: " << outcome.err;
  EXPECT_LT(outcome.took.count(), 2000);
  EXPECT_EQ(outcome.err,
            std::string(program.name) +
                " needs a graphical desktop (an X11 or Wayland display), and none was found.\n");
  // The copy is named after the program, so that name must be the folder's only entry.
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{program.name}) << "settings written";
  EXPECT_TRUE(FolderEntries(data).empty()) << "a key file written";
}

// Two programs times five cases gives ten instances, named for example
// "Tollo_display_without_a_server".
INSTANTIATE_TEST_SUITE_P(Programs, NoDisplay,
                         ::testing::Combine(::testing::Values(Program{"TolloS", TOLLOS_BINARY},
                                                              Program{"Tollo", TOLLO_BINARY}),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// run.sh asks before it installs or builds anything, and says the same.
TEST(NoDisplayRunScript, StopsBeforeBuildingWithTheSameLine) {
  // The same five environments, without XDG_DATA_HOME and LANG.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    std::vector<std::string> env = {"HOME=" + scratch.Path(), "XDG_RUNTIME_DIR=" + scratch.Path(),
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const Outcome outcome = RunFor(TOLLO_RUN_SH, env, std::chrono::seconds(10));
    EXPECT_EQ(outcome.status, 1) << "stderr: " << outcome.err;
    EXPECT_LT(outcome.took.count(), 2000) << "it did more than ask";
    EXPECT_EQ(outcome.err,
              "Tollo needs a graphical desktop (an X11 or Wayland display), and none was found.\n");
  }
}

}  // namespace
