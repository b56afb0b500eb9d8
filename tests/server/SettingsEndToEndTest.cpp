// The real TolloS program keeps its settings whole: a password it cannot open in a run is
// left in the file as it was, and a program file replaced while it runs (a package
// upgrade) does not send the settings to another file. On an X server of the test's own,
// where the box about the missing password is closed as a user closes it.
#include <gtest/gtest.h>

#include <chrono>

#include "ChatPeer.h"
#include "INIVerkly.h"
#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "SettingsEndToEnd.h"
#include "XvfbSession.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

using namespace std::chrono_literals;

using ServerSettingsEndToEnd = SettingsEndToEnd;

TEST_F(ServerSettingsEndToEnd, APasswordThatCannotBeOpenedIsLeftAsItWasAtExit) {
  std::optional<String> stored = ProtectText(u"hemligt");  // under the first data folder's key
  ASSERT_TRUE(stored);
  ProgramProcess server(TOLLOS_BINARY, scratch_ / "server");
  WriteFileBytes(server.SettingsPath(),
                 "; kept\n[Main]\nPassword=" + ToUtf8(*stored) + "\nState=Normal\n");

  // Another data folder: the password reads as none, so the server says how to set one.
  pid_t pid = server.Start(Environment(scratch_ / "second-data"));
  std::optional<std::string> box;
  ASSERT_TRUE(WaitFor([&] { return (box = WindowOf(pid, false)).has_value(); }, 20s)) << "no box";
  auto refused = ChatPeer::Connect();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ReadLine(), "N/A") << "no password is set in this run";
  ASSERT_TRUE(CloseBoxUntilMainWindow(pid, *box));
  ASSERT_TRUE(ExitCleanly(server));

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
  ExpectAReplacedProgramFileKeepsTheSettingsFile(TOLLOS_BINARY, "TolloS");
}

}  // namespace
