// The real Tollo program keeps its settings whole: a password it cannot open in a run is
// left in the file as it was; a program file replaced while it runs (a package upgrade) does
// not send the settings to another file; a run as root with another user's HOME leaves that
// HOME alone; names in an 8-bit encoding are kept; a file far too large is left untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "INIVerkly.h"
#include "OtherUser.h"
#include "SettingsEndToEnd.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

using namespace std::chrono_literals;

using ClientSettingsEndToEnd = SettingsEndToEnd;

struct Owned {
  uid_t uid;
  unsigned mode;
  bool operator==(const Owned&) const = default;
};
Owned OwnedOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_uid, static_cast<unsigned>(info.st_mode & 07777)};
}

// Environment with the variables given ("NAME=value") in place of those of the same names.
std::vector<std::string> With(std::vector<std::string> environment,
                              const std::vector<std::string>& variables) {
  for (const std::string& variable : variables) {
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (std::string& entry : environment)
      if (entry.rfind(name, 0) == 0) entry = variable, replaced = true;
    if (!replaced) environment.push_back(variable);
  }
  return environment;
}

TEST_F(ClientSettingsEndToEnd, APasswordThatCannotBeOpenedIsLeftAsItWasAtExit) {
  std::optional<String> stored = ProtectText(u"hemligt");  // under the first data folder's key
  ASSERT_TRUE(stored);
  ProgramProcess client(TOLLO_BINARY, scratch_ / "client");
  WriteFileBytes(client.SettingsPath(), "[Main]\nRemoteHost=chat.lan\nUserName=ann\nPassword=" +
                                            ToUtf8(*stored) + "\nSoundLogIn=0\n");

  // Another data folder: no key there opens the entry.
  ASSERT_TRUE(StartUntilMainWindow(client, Environment(scratch_ / "second-data")));
  ASSERT_TRUE(ExitCleanly(client));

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
  ExpectAReplacedProgramFileKeepsTheSettingsFile(TOLLO_BINARY, "Tollo");
}

TEST_F(ClientSettingsEndToEnd, ARootRunWithAnotherUsersHomeLeavesItAloneAndTheirOwnRunProtects) {
  ASSERT_EQ(::chmod(scratch_.Path().c_str(), 0755), 0);  // the other user reaches inside
  const std::string home = scratch_ / "home";
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::chown(home.c_str(), kOtherUid, kOtherGid), 0);
  const std::string runtime = scratch_ / "runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(::chown(runtime.c_str(), kOtherUid, kOtherGid), 0);
  // The user's own program folder and settings, with a password from an older version.
  ProgramProcess client(TOLLO_BINARY, scratch_ / "client");
  WriteFileBytes(client.SettingsPath(), "[Main]\nUserName=ann\nPassword=plain old\n");
  ASSERT_EQ(::chown((scratch_ / "client").c_str(), kOtherUid, kOtherGid), 0);
  ASSERT_EQ(::chown(client.SettingsPath().c_str(), kOtherUid, kOtherGid), 0);
  // As "sudo -E" leaves them: the user's HOME and data folder, no key made yet. No session
  // bus, whose autolaunch would keep a folder of its own in HOME: that is not the programs'.
  const std::vector<std::string> environment =
      With(Environment(home),
           {"XDG_DATA_HOME=" + home + "/.local/share", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch_ / "no-bus"});

  ASSERT_TRUE(StartUntilMainWindow(client, environment));  // as root
  ASSERT_TRUE(ExitCleanly(client));
  EXPECT_EQ(FolderEntries(home), std::vector<std::string>{}) << "no folder made in their HOME";
  EXPECT_EQ(OwnedOf(home), (Owned{kOtherUid, 0755}));
  EXPECT_EQ(OwnedOf(client.SettingsPath()).uid, kOtherUid) << "their file stays theirs";
  EXPECT_EQ(PasswordLine(ReadFileBytes(client.SettingsPath())), "Password=plain old")
      << "without a key of root's the password is left as it was";

  ASSERT_TRUE(StartUntilMainWindow(client, environment, /*asOtherUser=*/true));
  ASSERT_TRUE(ExitCleanly(client));
  EXPECT_EQ(OwnedOf(home + "/.local"), (Owned{kOtherUid, 0700}));
  EXPECT_EQ(OwnedOf(home + "/.local/share/tollo/settings.key"), (Owned{kOtherUid, 0600}));
  const std::string stored = PasswordLine(ReadFileBytes(client.SettingsPath()));
  EXPECT_TRUE(IsProtectedText(FromUtf8(stored.substr(stored.find('=') + 1)))) << stored;
  const String file = FromUtf8(client.SettingsPath());
  const String keys = FromUtf8(home + "/.local/share/tollo");
  EXPECT_TRUE(RunAsOtherUser([&] {
    SetProtectionKeyFolderForTests(keys);
    return IniReadProtectedString(u"Main", u"Password", u"", file) == u"plain old";
  })) << "their key opens the password their run stored";
}

TEST_F(ClientSettingsEndToEnd, NamesInAnEightBitEncodingKeepTheSettingsBesideTheProgram) {
  // "café/Tollö" and a data folder "dåta", all in Latin-1.
  ProgramProcess client(TOLLO_BINARY, scratch_ / "caf\xe9", "Toll\xf6");
  WriteFileBytes(client.SettingsPath(), "[Main]\nUserName=ann\nPassword=plain old\n");
  const std::string data = scratch_ / "d\xe5ta";
  // Qt names its runtime folder through lossy text: that one lies elsewhere.
  ASSERT_EQ(::mkdir((scratch_ / "runtime").c_str(), 0700), 0);
  ASSERT_TRUE(StartUntilMainWindow(
      client, With(Environment(data), {"XDG_RUNTIME_DIR=" + scratch_ / "runtime"})));
  ASSERT_TRUE(ExitCleanly(client));

  EXPECT_EQ(FolderEntries(scratch_ / "caf\xe9"),
            (std::vector<std::string>{"Toll\xf6", "Toll\xf6.INI"}));
  const String file = FromFileSystem(client.SettingsPath());
  EXPECT_EQ(IniReadString(u"Main", u"UserName", u"", file), u"ann") << "read at start";
  EXPECT_EQ(IniReadString(u"Main", u"State", u"", file), u"Normal") << "written at exit";
  EXPECT_EQ(ReadFileBytes(data + "/tollo/settings.key").size(), 32u);
  EXPECT_EQ(FolderEntries(scratch_.Path()),
            (std::vector<std::string>{"caf\xe9", "d\xe5ta", "runtime"}))
      << "no folder under a changed name";
  SetProtectionKeyFolderForTests(FromFileSystem(data + "/tollo"));
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"plain old");
}

TEST_F(ClientSettingsEndToEnd, AFileOverOneMebibyteIsLeftAsItWasAndCostsTheRunNothing) {
  ProgramProcess client(TOLLO_BINARY, scratch_ / "client");
  WriteFileBytes(client.SettingsPath(), "[Main]\nUserName=ann\n");
  ASSERT_EQ(::truncate(client.SettingsPath().c_str(), 50 << 20), 0);  // a hole of 50 MiB
  struct stat before {};
  ASSERT_EQ(::stat(client.SettingsPath().c_str(), &before), 0);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartUntilMainWindow(client, Environment(scratch_ / "data")));
  const auto up = std::chrono::steady_clock::now();
  ASSERT_TRUE(ExitCleanly(client));
  const auto ended = std::chrono::steady_clock::now();
  std::printf("window after %lld ms, exit after %lld ms\n",
              static_cast<long long>((up - started) / 1ms),
              static_cast<long long>((ended - up) / 1ms));

  struct stat after {};
  ASSERT_EQ(::stat(client.SettingsPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks) << "as sparse as it was";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(FolderEntries(scratch_ / "client"), (std::vector<std::string>{"Tollo", "Tollo.INI"}));
}

}  // namespace
