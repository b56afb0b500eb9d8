// The real TolloS program keeps its settings whole: a password it cannot open in a run is
// left in the file as it was, and a program file replaced while it runs (a package
// upgrade) does not send the settings to another file. On an X server of the test's own,
// where the box about the missing password is closed as a user closes it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ChatPeer.h"
#include "INIVerkly.h"
#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "XvfbSession.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

using namespace std::chrono_literals;

class ServerSettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Ok()) << "Xvfb did not start";
    previousFolder_ = SetProtectionKeyFolderForTests(FromUtf8(scratch_ / "first-data/tollo"));
  }
  void TearDown() override { SetProtectionKeyFolderForTests(previousFolder_); }

  // A visible window of the process as wide as the main window (Main) or narrower (a box).
  std::optional<std::string> WindowOf(pid_t pid, bool main) {
    for (const std::string& w : x_.WindowsOf(pid))
      if (auto g = x_.GeometryOf(w); g && (g->width >= 577) == main) return w;
    return std::nullopt;
  }

  xtest::XvfbSession x_;
  ScratchFolder scratch_;
  std::optional<String> previousFolder_;
};

TEST_F(ServerSettingsEndToEnd, APasswordThatCannotBeOpenedIsLeftAsItWasAtExit) {
  std::optional<String> stored = ProtectText(u"hemligt");  // under the first data folder's key
  ASSERT_TRUE(stored);
  ProgramProcess server(TOLLOS_BINARY, scratch_ / "server");
  WriteFileBytes(server.SettingsPath(),
                 "; kept\n[Main]\nPassword=" + ToUtf8(*stored) + "\nState=Normal\n");

  // Another data folder: the password reads as none, so the server says how to set one.
  pid_t pid =
      server.Start(ChildEnvironment(DesktopVariables(x_.Display(), scratch_ / "second-data")));
  std::optional<std::string> box;
  ASSERT_TRUE(WaitFor([&] { return (box = WindowOf(pid, false)).has_value(); }, 20s)) << "no box";
  auto refused = ChatPeer::Connect();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ReadLine(), "N/A") << "no password is set in this run";
  ASSERT_TRUE(WaitFor(
      [&] {
        x_.Xdotool({"windowfocus", "--sync", *box});
        x_.Xdotool({"key", "--window", *box, "Return"});
        return WindowOf(pid, true).has_value();
      },
      20s))
      << "the box did not close";
  std::optional<int> status = server.Terminate(10s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  const std::string after = ReadFileBytes(server.SettingsPath());
  EXPECT_EQ(PasswordLine(after), "Password=" + ToUtf8(*stored));
  EXPECT_EQ(after.substr(0, 7), "; kept\n");
  const String file = FromUtf8(server.SettingsPath());
  EXPECT_NE(IniReadString(u"Main", u"Width", u"", file), u"") << "the exit wrote its settings";
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"hemligt")
      << "the right key still opens it";
  EXPECT_FALSE(FileExists(scratch_ / "second-data/tollo")) << "keeping the entry made no key";
}

TEST_F(ServerSettingsEndToEnd, AProgramFileReplacedWhileItRunsKeepsTheSettingsFile) {
  ProgramProcess server(TOLLOS_BINARY, scratch_ / "server");
  WriteFileBytes(server.SettingsPath(), "[Main]\nPassword=secret\n");
  pid_t pid = server.Start(ChildEnvironment(DesktopVariables(x_.Display(), scratch_ / "data")));
  ASSERT_TRUE(WaitFor([&] { return WindowOf(pid, true).has_value(); }, 20s)) << "no window";
  ASSERT_TRUE(server.ReplaceProgramFile());
  std::optional<int> status = server.Terminate(10s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  EXPECT_EQ(FolderEntries(scratch_ / "server"), (std::vector<std::string>{"TolloS", "TolloS.INI"}));
  const String file = FromUtf8(server.SettingsPath());
  EXPECT_EQ(IniReadString(u"Main", u"State", u"", file), u"Normal");
  SetProtectionKeyFolderForTests(FromUtf8(scratch_ / "data/tollo"));
  EXPECT_TRUE(IsProtectedText(IniReadString(u"Main", u"Password", u"", file)))
      << "rewritten protected at exit";
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"secret");
}

}  // namespace
