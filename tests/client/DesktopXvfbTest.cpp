// Both real programs on an X server of the test's own with a real window manager (IceWM, whose
// taskbar holds the tray): minimising to the tray and back, the window size kept over
// restarts, a start minimised to the tray, and an icon on every window. Each test process
// has its own X server and its own network, so the tests run side by side; every wait is for a
// condition, with a deadline wide enough for a loaded machine.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NothingHappens.h"
#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "XvfbSession.h"

namespace xtest {
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}
}  // namespace xtest

namespace {

using xtest::Geometry;
using xtest::WaitUntil;
using xtest::WindowId;

constexpr int kLong = 20000;  // ms: a window to come up or go, under load
// A window that must stay as it is: the window manager's answer takes a round more through
// the X server than a program's own change does.
constexpr auto kWindowManagerQuiet = 2 * kQuietSpan;

struct Program {
  const char* name;
  const char* binary;
  const char* title;     // the main window's English title
  const char* settings;  // enough for a start without a box
};

const Program kServer = {"server", TOLLOS_BINARY, "Vallemo - Server 2010",
                         "[Main]\nPassword=secret\n"};
const Program kClient = {"client", TOLLO_BINARY, "Vallemo 2010", "[Main]\nRemoteHost=127.0.0.1\n"};

// "Width" and "Height" of an INI text, -1 when missing.
std::pair<int, int> StoredSize(const std::string& ini) {
  auto read = [&](const std::string& key) {
    const size_t at = ini.find("\n" + key + "=");
    return at == std::string::npos ? -1 : std::atoi(ini.c_str() + at + key.size() + 2);
  };
  return {read("Width"), read("Height")};
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Ok()) << "Xvfb did not start";
    ASSERT_TRUE(x_.StartWindowManager()) << "IceWM did not come up with a tray";
  }

  // Puts the program into its folder (once), with Settings as its INI file unless empty, and
  // starts it in English.
  void Start(const Program& p, const std::string& settings) {
    if (placed_ != &p) program_ = std::make_unique<ProgramProcess>(p.binary, scratch_ / p.name);
    placed_ = &p;
    copy_ = program_->Path();
    if (!settings.empty()) WriteFileBytes(copy_ + ".INI", settings);
    pid_ = program_->Start(ChildEnvironment(DesktopVariables(x_.Display(), scratch_.Path())));
    ASSERT_GT(pid_, 0);
  }

  // Ends the program as the desktop's log-out does (its settings are written) and waits for it.
  void Stop() {
    ASSERT_GT(pid_, 0);
    const std::optional<int> status = program_->Terminate(std::chrono::milliseconds(kLong));
    ASSERT_TRUE(status) << "the program did not end";
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  }

  std::optional<WindowId> MainWindow(const Program& p) {
    std::optional<WindowId> w;
    WaitUntil([&] { return (w = x_.WindowTitled(pid_, p.title)).has_value(); }, kLong);
    return w;
  }

  // On the screen, in its frame, and the window with the input focus.
  bool ShownInFront(WindowId w) {
    if (!x_.Viewable(w) || !x_.Framed(w)) return false;
    auto active = x_.Xdotool({"getactivewindow"});
    return active && std::strtoul(active->c_str(), nullptr, 10) == w;
  }

  bool DoubleClickTrayIcon() {
    std::optional<Geometry> icon;
    const bool found = WaitUntil(
        [&] {
          auto w = x_.TrayIconOf(pid_);
          return w && (icon = x_.InnerOf(*w)).has_value() && icon->width > 0;
        },
        kLong);
    if (!found) return false;
    return x_
        .Xdotool({"mousemove", std::to_string(icon->x + icon->width / 2),
                  std::to_string(icon->y + icon->height / 2), "click", "--repeat", "2", "--delay",
                  "80", "1"})
        .has_value();
  }

  xtest::XvfbSession x_;
  ScratchFolder scratch_;
  const Program* placed_ = nullptr;  // the program in program_'s folder
  std::unique_ptr<ProgramProcess> program_;
  pid_t pid_ = -1;  // of the run going on
  std::string copy_;
};

// How the user minimises: the window manager's own minimise (the title bar's button and its
// key, Alt+F9, run the same command) or a request from a pager or taskbar (WM_CHANGE_STATE).
enum class Way { WindowManager, Request };

struct MinimiseCase {
  const Program* program;
  Way way;
};

void PrintTo(const MinimiseCase& c, std::ostream* out) {
  *out << c.program->name
       << (c.way == Way::WindowManager ? " by the window manager" : " by a request");
}

class MinimiseToTray : public DesktopTest, public ::testing::WithParamInterface<MinimiseCase> {};

TEST_P(MinimiseToTray, TenMinimisesInARowEachHideAndTheTrayBringsTheWindowBack) {
  const MinimiseCase& c = GetParam();
  Start(*c.program, c.program->settings);
  auto main = MainWindow(*c.program);
  ASSERT_TRUE(main) << "no main window";
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE(::testing::Message() << "minimise " << round);
    ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong)) << "not shown in front";
    if (c.way == Way::WindowManager)
      ASSERT_TRUE(x_.Xdotool({"key", "alt+F9"}));
    else
      ASSERT_TRUE(x_.Xdotool({"windowminimize", std::to_string(*main)}));
    ASSERT_TRUE(WaitUntil([&] { return !x_.Viewable(*main); }, kLong))
        << "the minimise did not hide it";
    EXPECT_TRUE(NothingHappens([&] { return x_.Viewable(*main); }, kWindowManagerQuiet))
        << "the hidden window came back";
    ASSERT_TRUE(DoubleClickTrayIcon()) << "no tray icon to double-click";
    ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong))
        << "the double click did not bring it back";
  }
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Desktop, MinimiseToTray,
                         ::testing::Values(MinimiseCase{&kServer, Way::WindowManager},
                                           MinimiseCase{&kServer, Way::Request},
                                           MinimiseCase{&kClient, Way::WindowManager},
                                           MinimiseCase{&kClient, Way::Request}),
                         [](const auto& info) {
                           return std::string(info.param.program->name) +
                                  (info.param.way == Way::WindowManager ? "_by_window_manager"
                                                                        : "_by_request");
                         });

void PrintTo(const Program* p, std::ostream* out) { *out << p->name; }

class ProgramTest : public DesktopTest, public ::testing::WithParamInterface<const Program*> {};

TEST_P(ProgramTest, ThreeStartsAndExitsKeepTheOuterSizeAndTheStoredSize) {
  const Program& p = *GetParam();
  std::optional<Geometry> first;
  std::pair<int, int> firstStored;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(::testing::Message() << "start " << cycle);
    Start(p, cycle == 1 ? p.settings : "");
    auto main = MainWindow(p);
    ASSERT_TRUE(main) << "no main window";
    std::optional<Geometry> outer;
    if (cycle == 1) {
      ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong));
      outer = x_.OuterOf(*main);
      first = outer;
    } else {
      // The window may open at the stored size before the frame is known and then settle.
      WaitUntil(
          [&] {
            return ShownInFront(*main) && (outer = x_.OuterOf(*main)) &&
                   outer->width == first->width && outer->height == first->height;
          },
          kLong);
    }
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->width, first->width) << "outer " << *outer << ", first " << *first;
    EXPECT_EQ(outer->height, first->height) << "outer " << *outer << ", first " << *first;
    EXPECT_TRUE(NothingHappens([&] {
      auto now = x_.OuterOf(*main);
      return !now || now->width != outer->width || now->height != outer->height;
    })) << "the size changed after it settled";
    Stop();
    const std::pair<int, int> stored = StoredSize(ReadFileBytes(copy_ + ".INI"));
    if (cycle == 1) firstStored = stored;
    EXPECT_EQ(stored, firstStored);
    EXPECT_EQ(stored, std::make_pair(first->width, first->height))
        << "the stored size is not the outer size";
  }
}

TEST_P(ProgramTest, AMinimizedStartShowsOnlyTheTrayIconAndTheFirstDoubleClickShowsTheWindow) {
  const Program& p = *GetParam();
  Start(p, std::string(p.settings) + "State=Minimized\n");
  ASSERT_TRUE(WaitUntil([&] { return x_.TrayIconOf(pid_).has_value(); }, kLong)) << "no tray icon";
  EXPECT_TRUE(NothingHappens(
      [&] {
        auto w = x_.WindowTitled(pid_, p.title);
        return w && x_.Viewable(*w);
      },
      kWindowManagerQuiet))
      << "the window showed at start";
  ASSERT_TRUE(DoubleClickTrayIcon());
  auto main = MainWindow(p);
  ASSERT_TRUE(main) << "no main window after the double click";
  EXPECT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong))
      << "the first double click did not show it";
  EXPECT_TRUE(NothingHappens([&] { return !x_.Viewable(*main); }, kWindowManagerQuiet))
      << "it went away again";
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Desktop, ProgramTest, ::testing::Values(&kServer, &kClient),
                         [](const auto& info) { return std::string(info.param->name); });

// Every window of the program on the screen now has an icon; how many there are.
int ExpectIconsOnShownWindows(const xtest::XvfbSession& x, int pid) {
  int shown = 0;
  for (WindowId w : x.TopLevelsOf(pid)) {
    if (!x.Viewable(w)) continue;
    ++shown;
    EXPECT_TRUE(x.HasIcon(w)) << "no icon on \"" << x.Title(w) << "\"";
  }
  return shown;
}

struct IconCase {
  const Program* program;
  std::string settings;
  std::vector<std::string> keys;    // each opens one more window over the main window
  std::vector<std::string> titles;  // the windows then shown, the main window first
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.program->name; }

class WindowIcons : public DesktopTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(WindowIcons, EveryWindowOfTheProgramHasAnIcon) {
  const IconCase& c = GetParam();
  Start(*c.program, c.settings);
  auto main = MainWindow(*c.program);
  ASSERT_TRUE(main);
  ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong));
  EXPECT_EQ(ExpectIconsOnShownWindows(x_, pid_), 1);
  for (size_t i = 0; i < c.keys.size(); ++i) {
    SCOPED_TRACE(c.keys[i]);
    ASSERT_TRUE(x_.Xdotool({"key", c.keys[i]}));
    std::optional<WindowId> opened;
    ASSERT_TRUE(WaitUntil(
        [&] { return (opened = x_.WindowTitled(pid_, c.titles[i])) && x_.Viewable(*opened); },
        kLong))
        << "\"" << c.titles[i] << "\" did not open";
    EXPECT_TRUE(x_.HasIcon(*opened)) << "no icon on \"" << c.titles[i] << "\"";
    EXPECT_EQ(ExpectIconsOnShownWindows(x_, pid_), 2);
    ASSERT_TRUE(x_.Xdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return !x_.Viewable(*opened); }, kLong))
        << "\"" << c.titles[i] << "\" did not close";
    ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong));
  }
  EXPECT_TRUE(x_.HasIcon(*main));
  Stop();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowIcons,
    ::testing::Values(IconCase{&kServer, kServer.settings, {"ctrl+p", "F1"}, {"Password...", "About Vallemo - Server 2010"}},
                      IconCase{&kClient, kClient.settings, {"ctrl+p", "F1"}, {"Options...", "About Vallemo 2010"}}),
    [](const auto& info) { return std::string(info.param.program->name); });
// clang-format on

// setxkbmap now and then fails to compile a keymap (exit 5) on a loaded machine; the layout
// switch is the test's set-up, so it is tried again. Its exit status.
int SetLayout(const xtest::XvfbSession& x, const std::string& layout) {
  int status = -1;
  for (int attempt = 0; attempt < 5 && status != 0; ++attempt)
    status = xtest::RunProgram({"setxkbmap", layout}, {"DISPLAY=" + x.Display()}).status;
  return status;
}

// Short-cuts follow the keyboard layout as it is when the key is pressed: switched from Swedish
// to US while the client runs, Ctrl+Q still quits it.
TEST_F(DesktopTest, CtrlQQuitsTheClientAfterTheKeyboardLayoutChanged) {
  ASSERT_EQ(SetLayout(x_, "se"), 0);
  Start(kClient, kClient.settings);
  auto main = MainWindow(kClient);
  ASSERT_TRUE(main);
  ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong));
  ASSERT_EQ(SetLayout(x_, "us"), 0);
  ASSERT_TRUE(x_.Xdotool({"key", "ctrl+q"}));
  const std::optional<int> status = program_->WaitForExit(std::chrono::milliseconds(kLong));
  ASSERT_TRUE(status) << "Ctrl+Q did not quit";
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_NE(ReadFileBytes(copy_ + ".INI").find("State=Normal"), std::string::npos)
      << "no settings written at the end";
}

// The server's box at a start without a password comes before its main window.
TEST_F(DesktopTest, TheServersStartBoxHasAnIcon) {
  Start(kServer, "[Main]\n");
  std::vector<WindowId> shown;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shown.clear();
        for (WindowId w : x_.TopLevelsOf(pid_))
          if (x_.Viewable(w)) shown.push_back(w);
        return !shown.empty();
      },
      kLong))
      << "no box";
  for (WindowId w : shown) EXPECT_TRUE(x_.HasIcon(w)) << "no icon on \"" << x_.Title(w) << "\"";
  // The box is shown before the message loop runs: it is closed as a user does.
  ASSERT_TRUE(x_.Xdotool({"windowactivate", "--sync", std::to_string(shown.front())}));
  ASSERT_TRUE(x_.Xdotool({"key", "Return"}));
  auto main = MainWindow(kServer);
  ASSERT_TRUE(main);
  ASSERT_TRUE(WaitUntil([&] { return ShownInFront(*main); }, kLong));
  EXPECT_TRUE(x_.HasIcon(*main));
  Stop();
}

}  // namespace
