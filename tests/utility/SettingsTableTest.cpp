// A program's settings as one table: read into their variables by kind, reset to their
// defaults, and written so that no new file ever holds a plain password.
#include "SettingsTable.h"

#include <gtest/gtest.h>

#include <mutex>

#include "DesktopDoubles.h"
#include "INIVerkly.h"
#include "ScratchFolder.h"
#include "system/ProfileFile.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

std::mutex seenLock;            // guards seen
std::vector<std::string> seen;  // every new file's bytes, in the order they were written

// The observer handed to the profile writer; the lock keeps the pushes ordered even if writes come
// from more than one thread.
void Record(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(seenLock);
  seen.push_back(bytes);
}

class SettingsTableTest : public ::testing::Test {
 protected:
  // Points protection at a key folder inside the scratch folder and at a fixed machine id, then
  // installs Record. Each setter returns the previous value, and TearDown puts it back.
  void SetUp() override {
    previousFolder = SetProtectionKeyFolderForTests(FromUtf8(scratch / "keys/tollo"));
    previousMachine = SetMachineIdForTests(u"machine-one");
    // seen is cleared before the observer goes in, so it holds only this test's writes.
    seen.clear();
    previousObserver = SetProfileWriteObserverForTests(&Record);
  }
  void TearDown() override {
    SetProfileWriteObserverForTests(previousObserver);
    SetProtectionKeyFolderForTests(previousFolder);
    SetMachineIdForTests(previousMachine);
  }

  ScratchFolder scratch;
  // The program double placed at scratch/Tollo puts its settings file beside it as Tollo.INI, the
  // path this test writes and reads.
  ProgramFileDouble program{scratch / "Tollo"};
  std::string path = scratch / "Tollo.INI";
  std::optional<String> previousFolder, previousMachine;
  ProfileWriteObserver previousObserver = nullptr;

  String host, name, password, guarded;
  bool sound = false, flash = false;
  // Each entry binds a key to a member variable, or, for Other, to a getter and setter pair. The
  // last argument is the default that ResetSettings applies.
  SettingsTable table = {
      TextSetting(u"RemoteHost", host, u"127.0.0.1"),
      TextSetting(u"UserName", name, u""),
      ProtectedTextSetting(u"Password", password, u""),
      BoolSetting(u"SoundLogIn", sound, true),
      ProtectedTextSetting(
          u"Other", [this] { return guarded; }, [this](const String& v) { guarded = v; }, u"x"),
      BoolSetting(u"FlashLogIn", flash, false),
  };
};

TEST_F(SettingsTableTest, EachEntryIsReadByItsKindWithTheVariablesValueAsItsDefault) {
  ResetSettings(table);
  EXPECT_EQ(host, u"127.0.0.1");
  EXPECT_EQ(name, u"");
  EXPECT_TRUE(sound);
  EXPECT_EQ(guarded, u"x");
  EXPECT_FALSE(flash);

  struct Case {
    const char* name;
    std::string file;
    String host, name_, password;
    bool sound;
  };
  // An empty file text means the row deletes the file. A switch that is not an integer and a key
  // in another section both leave the reset values in place.
  const Case cases[] = {
      {"no file: every variable keeps its value", "", u"127.0.0.1", u"", u"", true},
      {"texts, a plain password and a false switch",
       "[Main]\nRemoteHost=chat.lan\nUserName=ann\nPassword=plain old\nSoundLogIn=0\n", u"chat.lan",
       u"ann", u"plain old", false},
      {"a switch that is no integer keeps the variable's value", "[Main]\nSoundLogIn=yes\n",
       u"127.0.0.1", u"", u"", true},
      {"keys in another section are not these", "[Other]\nRemoteHost=elsewhere\n", u"127.0.0.1",
       u"", u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting before each row keeps values from the previous row out of this one.
    ResetSettings(table);
    if (c.file.empty())
      ::unlink(path.c_str());
    else
      WriteFileBytes(path, c.file);
    ReadSettings(table);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(name, c.name_);
    EXPECT_EQ(password, c.password);
    EXPECT_EQ(sound, c.sound);
    EXPECT_EQ(guarded, u"x");
  }
  // Asserting that ProtectText succeeds confirms that protection works with the scratch key before
  // a protected entry is written.
  ASSERT_TRUE(ProtectText(u"hemligt"));
  IniWriteProtectedString(u"Main", u"Other", u"skyddat");
  ReadSettings(table);
  EXPECT_EQ(guarded, u"skyddat") << "a protected entry through its getter and setter";
}

TEST_F(SettingsTableTest, APlainPasswordOfAnOlderFileNeverReachesANewFile) {
  WriteFileBytes(path,
                 "[Main]\nState=Normal\nRemoteHost=chat.lan\nUserName=ann\nPassword=plain old\n"
                 "SoundLogIn=1\n");
  ReadSettings(table);
  ASSERT_EQ(password, u"plain old");
  name = u"bo";
  sound = false;
  flash = true;
  // Protected entries are written first, then an unrelated State entry, then the plain entries.
  // The observer sees every file written along the way, not only the last one.
  WriteProtectedSettings(table);
  IniWriteString(u"Main", u"State", u"Maximized");  // as the window state is written between
  WritePlainSettings(table);

  std::lock_guard<std::mutex> hold(seenLock);
  ASSERT_GE(seen.size(), 4u) << "the password, the state and the changed entries were written";
  // The old plain password must be absent from every written version of the file.
  for (const std::string& bytes : seen)
    EXPECT_EQ(bytes.find("plain old"), std::string::npos) << bytes;
  const String file = FromUtf8(path);
  // The password is now stored protected and reads back as the original text.
  EXPECT_TRUE(IsProtectedText(IniReadString(u"Main", u"Password", u"", file)));
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"plain old");
  EXPECT_EQ(IniReadString(u"Main", u"UserName", u"", file), u"bo");
  EXPECT_EQ(IniReadString(u"Main", u"SoundLogIn", u"", file), u"0");
  EXPECT_EQ(IniReadString(u"Main", u"FlashLogIn", u"", file), u"1");
  // The State written in between survives WritePlainSettings.
  EXPECT_EQ(IniReadString(u"Main", u"State", u"", file), u"Maximized");
}

}  // namespace
