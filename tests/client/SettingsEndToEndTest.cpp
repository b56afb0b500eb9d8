// The real Tollo program keeps its settings whole: a password it cannot open in a run is
// left in the file as it was, and a program file replaced while it runs (a package
// upgrade) does not send the settings to another file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

#include "INIVerkly.h"
#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "XvfbSession.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

using namespace std::chrono_literals;

class ClientSettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Ok()) << "Xvfb did not start";
    previousFolder_ = SetProtectionKeyFolderForTests(FromUtf8(scratch_ / "first-data/tollo"));
  }
  void TearDown() override { SetProtectionKeyFolderForTests(previousFolder_); }

  // Waits until the copy's main window is up: its settings have been read.
  bool WindowIsUp(pid_t pid) {
    return WaitFor(
        [&] {
          for (const std::string& w : x_.WindowsOf(pid))
            if (auto g = x_.GeometryOf(w); g && g->width >= 577 && g->height >= 337) return true;
          return false;
        },
        20s);
  }

  xtest::XvfbSession x_;
  ScratchFolder scratch_;
  std::optional<String> previousFolder_;
};

TEST_F(ClientSettingsEndToEnd, APasswordThatCannotBeOpenedIsLeftAsItWasAtExit) {
  std::optional<String> stored = ProtectText(u"hemligt");  // under the first data folder's key
  ASSERT_TRUE(stored);
  ProgramProcess client(TOLLO_BINARY, scratch_ / "client");
  WriteFileBytes(client.SettingsPath(), "[Main]\nRemoteHost=chat.lan\nUserName=ann\nPassword=" +
                                            ToUtf8(*stored) + "\nSoundLogIn=0\n");

  // Another data folder: no key there opens the entry.
  pid_t pid =
      client.Start(ChildEnvironment(DesktopVariables(x_.Display(), scratch_ / "second-data")));
  ASSERT_TRUE(WindowIsUp(pid)) << "no window";
  std::optional<int> status = client.Terminate(10s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  const std::string after = ReadFileBytes(client.SettingsPath());
  EXPECT_EQ(PasswordLine(after), "Password=" + ToUtf8(*stored));
  const String file = FromUtf8(client.SettingsPath());
  EXPECT_EQ(IniReadString(u"Main", u"State", u"", file), u"Normal")
      << "the exit wrote its settings";
  EXPECT_EQ(IniReadString(u"Main", u"UserName", u"", file), u"ann");
  EXPECT_EQ(IniReadString(u"Main", u"SoundLogIn", u"", file), u"0");
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"hemligt")
      << "the right key still opens it";
  EXPECT_FALSE(FileExists(scratch_ / "second-data/tollo")) << "keeping the entry made no key";
}

TEST_F(ClientSettingsEndToEnd, AProgramFileReplacedWhileItRunsKeepsTheSettingsFile) {
  ProgramProcess client(TOLLO_BINARY, scratch_ / "client");
  WriteFileBytes(client.SettingsPath(), "[Main]\nUserName=ann\nPassword=secret\n");
  pid_t pid = client.Start(ChildEnvironment(DesktopVariables(x_.Display(), scratch_ / "data")));
  ASSERT_TRUE(WindowIsUp(pid)) << "no window";
  ASSERT_TRUE(client.ReplaceProgramFile());
  std::optional<int> status = client.Terminate(10s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  EXPECT_EQ(FolderEntries(scratch_ / "client"), (std::vector<std::string>{"Tollo", "Tollo.INI"}));
  const String file = FromUtf8(client.SettingsPath());
  EXPECT_EQ(IniReadString(u"Main", u"State", u"", file), u"Normal");
  EXPECT_EQ(IniReadString(u"Main", u"UserName", u"", file), u"ann");
  SetProtectionKeyFolderForTests(FromUtf8(scratch_ / "data/tollo"));
  EXPECT_TRUE(IsProtectedText(IniReadString(u"Main", u"Password", u"", file)))
      << "rewritten protected at exit";
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"secret");
}

}  // namespace
