// The real TolloS and real Tollo processes on an X server of the test's own, driven with
// xdotool as a user would: log-ins, a message typed with Enter, a log-out, and the exits.
// What a window shows is read back from the screen's pixels: the colours of its log lines.
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ProgramProcess.h"
#include "ScriptedServer.h"
#include "ScratchFolder.h"
#include "ChatPeer.h"
#include "ServerProcess.h"
#include "XvfbSession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Wire(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x_.Ok()) << "Xvfb did not start"; }

  // Puts the program into a folder of its own with its settings file beside it, starts it
  // and returns its process id. Every program still running at the end is killed.
  pid_t Start(const std::string& binary, const std::string& folder, const std::string& settings) {
    auto& program =
        programs_.emplace_back(std::make_unique<ProgramProcess>(binary, scratch_ / folder));
    WriteFileBytes(program->SettingsPath(), settings);
    return program->Start(ChildEnvironment(DesktopVariables(x_.Display(), scratch_.Path())));
  }

  void StartServer() {
    Start(TOLLOS_BINARY, "server", "[Main]\nPassword=secret\n");
    ASSERT_TRUE(WaitFor([] { return SomeoneListensOn(4080); }, 15s))
        << "the server does not listen";
    ASSERT_TRUE(WaitUntilLogInWorks("secret", Clock::now() + 15s)) << "the server admits nobody";
  }

  // A client whose settings hold the server, its name and the password; returns its window,
  // moved to its own place on the screen, so no window covers another.
  std::string StartClient(const std::string& name, pid_t* pid = nullptr) {
    pid_t started = Start(
        TOLLO_BINARY, name,
        "[Main]\nRemoteHost=127.0.0.1\nUserName=" + name + "\nPassword=secret\nState=Normal\n");
    if (pid != nullptr) *pid = started;
    std::string window;
    EXPECT_TRUE(WaitFor(
        [&] {
          std::vector<std::string> windows = x_.WindowsOf(started);
          for (const std::string& w : windows) {
            auto g = x_.GeometryOf(w);
            if (g && g->width >= 577 && g->height >= 337) window = w;
          }
          return !window.empty();
        },
        15s))
        << "no window of " << name;
    const int place = clients_++;
    x_.Xdotool({"windowmove", "--sync", window, std::to_string(20 + 700 * place), "20"});
    return window;
  }

  // The centre of the pixels of exactly this colour in the left part of the window (where
  // the log-in and log-out buttons are): their glyphs.
  std::optional<std::pair<int, int>> FindGlyph(const std::string& window, xtest::Rgb colour) {
    auto g = x_.GeometryOf(window);
    auto screen = x_.Grab();
    if (!g || !screen) return std::nullopt;
    long sx = 0, sy = 0, n = 0;
    for (int y = g->y; y < g->y + g->height && y < screen->Height(); ++y) {
      for (int x = g->x; x < g->x + 232 && x < screen->Width(); ++x) {
        xtest::Rgb p = screen->At(x, y);
        if (p.r == colour.r && p.g == colour.g && p.b == colour.b) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    }
    if (n < 10) return std::nullopt;
    return std::make_pair(static_cast<int>(sx / n), static_cast<int>(sy / n));
  }

  bool ClickGlyph(const std::string& window, xtest::Rgb colour) {
    std::optional<std::pair<int, int>> at;
    if (!WaitFor([&] { return (at = FindGlyph(window, colour)).has_value(); }, 10s)) return false;
    return x_
        .Xdotool({"mousemove", std::to_string(at->first), std::to_string(at->second), "click", "1"})
        .has_value();
  }
  bool LogIn(const std::string& window) { return ClickGlyph(window, {0, 255, 0}); }
  bool LogOut(const std::string& window) { return ClickGlyph(window, {255, 0, 0}); }

  bool TypeLine(const std::string& window, const std::string& text) {
    return x_.Xdotool({"windowfocus", "--sync", window}) &&
           x_.Xdotool({"type", "--delay", "30", text}) && x_.Xdotool({"key", "Return"});
  }

  bool Quit(const std::string& window) {
    return x_.Xdotool({"windowfocus", "--sync", window}) && x_.Xdotool({"key", "ctrl+q"});
  }

  // The colours of the log's lines, top to bottom, one letter per run of lines of one colour:
  // g green, m maroon, n navy.
  std::string LogColours(const std::string& window) {
    auto g = x_.GeometryOf(window);
    auto screen = x_.Grab();
    if (!g || !screen) return "?";
    const int top = g->y + g->height - 337 + 40, left = g->x + 232;
    std::string runs;
    for (int y = top; y < top + 217 && y < screen->Height(); ++y) {
      std::map<char, int> count;
      for (int x = left; x < left + 321 && x < screen->Width(); ++x) {
        xtest::Rgb p = screen->At(x, y);
        int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        if (hi - lo < 60) continue;
        if (p.r == hi)
          ++count['m'];
        else if (p.g == hi)
          ++count['g'];
        else
          ++count['n'];
      }
      char best = 0;
      int most = 1;
      for (auto [colour, n] : count) {
        if (n > most) {
          best = colour;
          most = n;
        }
      }
      if (best != 0 && (runs.empty() || runs.back() != best)) runs += best;
    }
    return runs;
  }

  // Waits for the process to end; how long it took, or nullopt when it did not end in time.
  std::optional<std::chrono::milliseconds> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    auto start = Clock::now();
    for (auto& program : programs_) {
      if (program->Pid() != pid) continue;
      if (!program->WaitForExit(limit)) return std::nullopt;
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    return std::nullopt;
  }

  xtest::XvfbSession x_;
  ScratchFolder scratch_;
  std::vector<std::unique_ptr<ProgramProcess>> programs_;
  int clients_ = 0;
};

TEST_F(EndToEndTest, TwoClientsLogInChatAndOneLogsOut) {
  // clang-format off
  StartServer();
  auto watcher = ChatPeer::Connect();
  ASSERT_TRUE(watcher && watcher->Join("watcher", "secret"));
  std::string ann = StartClient("ann");
  ASSERT_TRUE(LogIn(ann));
  ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"LA", "ann", "watcher", "ann", "@"})); }, 10s));
  ASSERT_TRUE(WaitFor([&] { return LogColours(ann) == "g"; }, 10s)) << LogColours(ann);
  std::string bob = StartClient("bob");
  ASSERT_TRUE(LogIn(bob));
  ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"LA", "bob", "watcher", "ann", "bob", "@"})); }, 10s));
  ASSERT_TRUE(WaitFor([&] { return LogColours(bob) == "g"; }, 10s)) << LogColours(bob);

  ASSERT_TRUE(TypeLine(bob, "hello from bob"));
  ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"M", "bob"}) + std::string("\0\0\0\x0ehello from bob", 18)); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return LogColours(ann) == "gn"; }, 10s)) << LogColours(ann);
  EXPECT_TRUE(WaitFor([&] { return LogColours(bob) == "gm"; }, 10s)) << LogColours(bob);

  ASSERT_TRUE(TypeLine(ann, "hi bob"));
  ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"M", "ann"}) + std::string("\0\0\0\x06hi bob", 10)); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return LogColours(ann) == "gnm"; }, 10s)) << LogColours(ann);
  EXPECT_TRUE(WaitFor([&] { return LogColours(bob) == "gmn"; }, 10s)) << LogColours(bob);

  ASSERT_TRUE(LogOut(bob));
  ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"LD", "bob", "watcher", "ann", "@"})); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return LogColours(ann) == "gnmg"; }, 10s)) << LogColours(ann);
  EXPECT_TRUE(WaitFor([&] { return LogColours(bob) == ""; }, 10s)) << LogColours(bob);
  // clang-format on
}

// The peak resident memory of a process, in bytes (0 when it cannot be read).
long long PeakResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string field;
  while (status >> field) {
    if (field == "VmHWM:") {
      long long kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// A server that never ends its name list: names of one length, 200 MB of them without "@".
// Before it, a relay whose count is more than any client sends, and one that is shown.
class EndlessNameList : public EndToEndTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(EndlessNameList, KeepsTheClientSmallAndItEndsPromptly) {
  scripted::ScriptedServer server;
  std::vector<scripted::Step> script = scripted::AcceptingHandshake();
  // clang-format off
  script.push_back(scripted::Send(scripted::Line("M") + scripted::Line("bob") +
                                  scripted::Count(1048576) + "\r\n\r\n" +
                                  scripted::Line("M") + scripted::Line("bob") +
                                  scripted::Counted("shown")));
  // clang-format on
  server.SetScript(script);
  pid_t pid;
  std::string ann = StartClient("ann", &pid);
  ASSERT_TRUE(LogIn(ann));
  ASSERT_TRUE(WaitFor([&] { return server.ScriptDone(); }, 10s));
  ASSERT_TRUE(WaitFor([&] { return LogColours(ann) == "n"; }, 10s)) << LogColours(ann);

  std::string chunk;  // whole lines, about 1 MiB
  for (int i = 0; chunk.size() < (1u << 20); ++i) {
    std::string name = "name" + std::to_string(i);
    name.resize(GetParam(), '.');
    chunk += name + "\r\n";
  }
  constexpr long long kFlood = 200'000'000;
  server.SendNow(scripted::Line("LF") + scripted::Line("ann"));
  for (long long sent = 0; sent < kFlood; sent += static_cast<long long>(chunk.size()))
    server.SendNow(chunk);
  ASSERT_TRUE(scripted::WaitForPeerToTakeAll(server, 30000)) << "the client stopped reading";
  EXPECT_FALSE(server.PeerClosed());
  const long long peak = PeakResidentBytes(pid);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 150'000'000) << peak << " bytes at the peak";
  EXPECT_EQ(LogColours(ann), "n") << "the list was never shown";

  kill(pid, SIGTERM);
  auto took = WaitForExit(pid, 2s);
  ASSERT_TRUE(took.has_value()) << "the client did not end within 2 s of SIGTERM";
  EXPECT_NE(ReadFileBytes(scratch_ / "ann/Tollo.INI").find("FlashMessage=1"), std::string::npos);
}

// Short names meet the bound on their number first, long ones the bound on their size.
INSTANTIATE_TEST_SUITE_P(Names, EndlessNameList, ::testing::Values(size_t{40}, size_t{16000}),
                         [](const auto& info) { return "OfLength" + std::to_string(info.param); });

struct ExitCase {
  const char* name;
  bool logIn, logOut;
};

class ExitTest : public EndToEndTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, TheClientEndsWithinSixSecondsAndTheServerAnnouncesTheLeave) {
  const ExitCase c = GetParam();
  StartServer();
  auto watcher = ChatPeer::Connect();
  ASSERT_TRUE(watcher && watcher->Join("watcher", "secret"));
  pid_t pid;
  std::string ann = StartClient("ann", &pid);
  if (c.logIn) {
    ASSERT_TRUE(LogIn(ann));
    ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"LA", "ann"})); }, 10s));
    ASSERT_TRUE(WaitFor([&] { return LogColours(ann) == "g"; }, 10s));
  }
  if (c.logOut) {
    ASSERT_TRUE(LogOut(ann));
    ASSERT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"LD", "ann"})); }, 10s));
  }
  ASSERT_TRUE(Quit(ann));
  auto took = WaitForExit(pid, 6s);
  ASSERT_TRUE(took.has_value()) << "the client did not end within 6 seconds";
  if (c.logIn && !c.logOut) {
    // clang-format off
    EXPECT_TRUE(WaitFor([&] { return watcher->Contains(Wire({"LD", "ann", "watcher", "@"})); }, 10s));
    // clang-format on
  }
  // The exit wrote the settings file beside the program.
  EXPECT_NE(ReadFileBytes(scratch_ / "ann/Tollo.INI").find("FlashMessage=1"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Exits, ExitTest,
                         ::testing::Values(ExitCase{"WhileLoggedIn", true, false},
                                           ExitCase{"AfterALogOut", true, true},
                                           ExitCase{"WithoutAnyLogIn", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
