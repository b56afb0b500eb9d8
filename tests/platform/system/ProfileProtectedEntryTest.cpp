// The stored password keeps what it holds: an entry that cannot be opened in a run is left
// as it is unless a new password is set, and a damaged or unusable key never costs more
// than the one write.
#include "system/ProfileProtectedEntry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "BoundByFilePermissions.h"
#include "SavedVariable.h"
#include "ScratchFolder.h"
#include "system/ProfileFile.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

// The same UTF-8 to String conversion the profile file tests use.
String Name(const std::string& path) { return FromUtf8(path); }

class ProfileProtectedEntryTest : public ::testing::Test {
 public:  // the rows below reach the folders too
  // Points key lookup at a folder inside this test's scratch folder and fixes the machine id. The
  // earlier settings are kept so TearDown can restore them for later tests.
  void SetUp() override {
    previousFolder = SetProtectionKeyFolderForTests(FromUtf8(keyFolder));
    previousMachine = SetMachineIdForTests(u"machine-one");
  }
  void TearDown() override {
    SetProtectionKeyFolderForTests(previousFolder);
    SetMachineIdForTests(previousMachine);
  }

  ScratchFolder scratch;
  // The first protected write creates this folder; it does not exist before.
  std::string keyFolder = scratch / "data/tollo";
  // Rows rename, overwrite or delete this file to make stored entries unopenable.
  std::string keyFile = keyFolder + "/settings.key";
  // What the two setters returned in SetUp, handed back to them in TearDown.
  std::optional<String> previousFolder, previousMachine;
};

// The names in a folder that begin with Prefix.
std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  // rfind with start position 0 can only match at the very beginning, so this filter is a prefix
  // test.
  for (const std::string& name : FolderEntries(folder))
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  return found;
}

TEST_F(ProfileProtectedEntryTest, AnEntryThatCannotBeOpenedIsLeftAsItIsUnlessANewPasswordIsSet) {
  struct Row {
    const char* name;
    // Makes the entry unopenable; returns what brings the right key back.
    std::function<std::function<void()>(ProfileProtectedEntryTest&)> breakKey;
  };
  // The five rows break the key in five ways: lookup moved to another folder, the key file
  // missing, a different key in its place, the key file cut short, or another machine id.
  const Row rows[] = {
      {"another data folder",
       [](ProfileProtectedEntryTest& t) {
         // Only the lookup is redirected and the original key file stays where it was, so
         // restoring the folder setting brings the right key back.
         SetProtectionKeyFolderForTests(FromUtf8(t.scratch / "other-data/tollo"));
         return std::function<void()>(
             [&t] { SetProtectionKeyFolderForTests(FromUtf8(t.keyFolder)); });
       }},
      {"the key file missing",
       [](ProfileProtectedEntryTest& t) {
         // The key file is moved rather than deleted, so restore can put the very same key back.
         EXPECT_EQ(::rename(t.keyFile.c_str(), (t.scratch / "saved.key").c_str()), 0);
         return std::function<void()>([&t] {
           EXPECT_EQ(::rename((t.scratch / "saved.key").c_str(), t.keyFile.c_str()), 0);
         });
       }},
      {"the key file replaced by another key",
       [](ProfileProtectedEntryTest& t) {
         std::string saved = ReadFileBytes(t.keyFile);
         // 32 bytes is the size of a real key file, so this key is well formed but is not the one
         // that sealed the entry.
         WriteFileBytes(t.keyFile, std::string(32, 'r'));
         return std::function<void()>([&t, saved] { WriteFileBytes(t.keyFile, saved); });
       }},
      {"the key file damaged",
       [](ProfileProtectedEntryTest& t) {
         std::string saved = ReadFileBytes(t.keyFile);
         // Keeps only the first 20 bytes, fewer than the 32 a key file holds.
         WriteFileBytes(t.keyFile, saved.substr(0, 20));
         return std::function<void()>([&t, saved] { WriteFileBytes(t.keyFile, saved); });
       }},
      {"another machine",
       [](ProfileProtectedEntryTest&) {
         // The machine id takes part in opening an entry, so changing it alone is enough to make
         // the entry unopenable.
         SetMachineIdForTests(u"machine-two");
         return std::function<void()>([] { SetMachineIdForTests(u"machine-one"); });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh folder per row keeps each row's profile file apart. The key folder is shared, so it
    // is emptied at the end of each row.
    ScratchFolder place;
    const String file = Name(place / "Tollo.INI");
    ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u"hemligt"));
    ASSERT_TRUE(WriteProfileString(file, u"Main", u"Width", u"640"));
    // The Width entry lets the row show that other entries stay writable while the password cannot
    // be opened. `stored` holds the exact bytes later checks compare against.
    const std::string stored = ReadFileBytes(ToUtf8(file));

    std::function<void()> restore = row.breakKey(*this);
    // The run that cannot open it: reads as nothing, and the exit writes back what it was given.
    EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), std::nullopt);
    // After a read that could not open the entry, writing back the text passed as that read's last
    // argument leaves the stored bytes untouched. This holds even when section and key are spelled
    // in other case, as here.
    EXPECT_TRUE(WriteProtectedProfileString(file, u"MAIN", u"password", u""));
    EXPECT_EQ(ReadFileBytes(ToUtf8(file)), stored) << "the entry stays exactly as it was";
    EXPECT_TRUE(WriteProfileString(file, u"Main", u"Width", u"800"))
        << "other entries are written as ever";
    // For the first row, this is where a key would appear if keeping the entry had made one.
    EXPECT_FALSE(FileExists(scratch / "other-data")) << "keeping the entry makes no key";

    // With the right key back, the untouched entry opens to its first password.
    restore();
    EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), String(u"hemligt"));

    // A new password set in such a run does replace it.
    restore = row.breakKey(*this);
    EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), std::nullopt);
    // This text differs from the one the read was given, so it counts as a new password. It is
    // sealed with whatever key is in use now, and it reads back in the same state.
    ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u"nytt"));
    EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), String(u"nytt"));
    restore();
    EXPECT_EQ(::unlink(keyFile.c_str()), 0);  // the next row starts with a key of its own
    // Files named settings.key.<something> are the ones set aside when a damaged key file is
    // replaced. Removing them leaves the next row an empty key folder.
    for (const std::string& aside : EntriesStartingWith(keyFolder, "settings.key."))
      EXPECT_EQ(::unlink((keyFolder + "/" + aside).c_str()), 0);
    // Removes any key the first row made under its redirected folder.
    std::filesystem::remove_all(scratch / "other-data");
  }
}

TEST_F(ProfileProtectedEntryTest, OnlyTheSameEntryAndTheTextGivenInsteadAreKept) {
  ScratchFolder place;
  const String file = Name(place / "Tollo.INI");
  const String other = Name(place / "Other.INI");
  ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u"hemligt"));
  ASSERT_TRUE(WriteProtectedProfileString(other, u"Main", u"Password", u"hemligt"));
  const std::string stored = ReadFileBytes(ToUtf8(file));
  // From here on neither file's password opens, since both were sealed under machine-one's id.
  SetMachineIdForTests(u"machine-two");

  // Only this file's Password entry is read with a given text; Other.INI is never read while the
  // id is wrong.
  EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u"given"), std::nullopt);
  ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u"given"));
  EXPECT_EQ(ReadFileBytes(ToUtf8(file)), stored) << "the text given in its place";
  // Other.INI was not read in this state, so writing the same text there seals it anew instead of
  // keeping the old bytes.
  ASSERT_TRUE(WriteProtectedProfileString(other, u"Main", u"Password", u"given"));
  EXPECT_EQ(ReadProtectedProfileString(other, u"Main", u"Password", u""), String(u"given"))
      << "another file that was never read is written";
  // A different key in the read file is written normally too; only the exact entry that was read
  // is kept.
  ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Other", u"given"));
  EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Other", u""), String(u"given"))
      << "another key";
  // The empty text differs from the given one, so it replaces the entry. The read below then
  // returns that empty text, not the x it is passed, which shows the read's last argument is not
  // returned for an entry that opens.
  ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u""));
  EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u"x"), String(u""))
      << "a text other than the one given is a new password, the empty one too";
}

TEST_F(ProfileProtectedEntryTest, ADamagedKeyFileIsMovedAsideAndProtectionWorksAgain) {
  struct Row {
    const char* name;
    std::function<void(const std::string& keyFile)> damage;
    bool bound;  // the write runs bound by file permissions
  };
  // clang-format off
  const Row rows[] = {
      {"too short", [](const std::string& key) { WriteFileBytes(key, std::string(16, 'k')); }, false},
      {"too long", [](const std::string& key) { WriteFileBytes(key, std::string(33, 'k')); }, false},
      {"empty", [](const std::string& key) { WriteFileBytes(key, ""); }, false},
      {"unreadable",
       [](const std::string& key) {
         // The size is right, but mode 0 keeps the key file from being read. This is why only this
         // row's write runs bound by file permissions.
         WriteFileBytes(key, std::string(32, 'k'));
         ASSERT_EQ(::chmod(key.c_str(), 0), 0);
       },
       true},
      {"a folder", [](const std::string& key) { ASSERT_EQ(::mkdir(key.c_str(), 0700), 0); }, false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder place;
    const String file = Name(place / "TolloS.INI");
    // Each row gets its own key folder inside its fresh place folder.
    SetProtectionKeyFolderForTests(FromUtf8(place / "data/tollo"));
    const std::string folder = place / "data/tollo";
    const std::string key = folder + "/settings.key";
    // Any protected write creates the key folder and a key file. The key file is then deleted, so
    // each row's damage starts from nothing.
    ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Other", u"x"));  // makes the folder
    ASSERT_EQ(::unlink(key.c_str()), 0);
    // A killed maker's temporary file.
    WriteFileBytes(folder + "/.settings.key.tmp-0123456789ab", std::string(32, 'x'));
    // Both the access time and the modification time go to the epoch, so the temporary file looks
    // long abandoned.
    timespec old[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/.settings.key.tmp-0123456789ab").c_str(), old, 0),
              0);
    row.damage(key);
    // Taken before the write, so the set-aside copy's mode can be compared with it. For the folder
    // row this is the folder's mode.
    const unsigned damagedMode = FileMode(key);

    EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), std::nullopt);
    EXPECT_EQ(EntriesStartingWith(folder, "settings.key.").size(), 0u)
        << "reads change no key file";
    bool written = false;
    // Only the unreadable row needs permissions enforced for its chmod 0 to have effect.
    if (row.bound)
      RunBoundByFilePermissions(
          [&] { written = WriteProtectedProfileString(file, u"Main", u"Password", u"hemligt"); });
    else
      written = WriteProtectedProfileString(file, u"Main", u"Password", u"hemligt");
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), String(u"hemligt"));
    // A new 32-byte key, readable by its owner only, has taken the damaged file's place.
    EXPECT_EQ(ReadFileBytes(key).size(), 32u);
    EXPECT_EQ(FileMode(key), 0600u);
    std::vector<std::string> aside = EntriesStartingWith(folder, "settings.key.damaged-");
    ASSERT_EQ(aside.size(), 1u) << "the damaged file is kept beside the new one";
    // Setting the file aside keeps its mode; for the unreadable row that mode is still 0.
    EXPECT_EQ(FileMode(folder + "/" + aside[0]), damagedMode);
    // The two names are the new key and the set-aside file, so the epoch-dated temporary file was
    // removed along the way.
    EXPECT_EQ(FolderEntries(folder).size(), 2u)
        << "no temporary file stays, nor one left by a killed program";
  }
}

TEST_F(ProfileProtectedEntryTest,
       WithoutAUsableKeyFolderThePasswordIsNotWrittenAndTheFileIsUntouched) {
  SavedVariable data("XDG_DATA_HOME"), home("HOME");
  // With no test folder set, the key folder is worked out from XDG_DATA_HOME and HOME.
  SetProtectionKeyFolderForTests(std::nullopt);
  // A plain file can't be passed through as a folder, so nothing under blocker can ever be
  // created.
  WriteFileBytes(scratch / "blocker", "a file where folders should be");
  const std::string path = scratch / "Tollo.INI";
  const String file = Name(path);

  // The named data folder cannot be used: the usual one stands in, and both are tried for reading.
  ::setenv("XDG_DATA_HOME", (scratch / "blocker/data").c_str(), 1);
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  // XDG_DATA_HOME lies under the blocker, so the key is made under HOME in .local/share/tollo, as
  // the next line checks.
  ASSERT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u"hemligt"));
  EXPECT_EQ(ReadFileBytes(scratch / "home/.local/share/tollo/settings.key").size(), 32u);
  EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), String(u"hemligt"));

  // Neither can be used.
  ::setenv("HOME", (scratch / "blocker/home").c_str(), 1);
  const std::string old = "[Main]\nPassword=older\nWidth=5\n";
  WriteFileBytes(path, old);
  // A password stored without protection reads back as written.
  EXPECT_EQ(ReadProtectedProfileString(file, u"Main", u"Password", u""), String(u"older"));
  // Both writes fail, including the one that repeats the value already there, because without a
  // usable key folder neither can be sealed.
  EXPECT_FALSE(WriteProtectedProfileString(file, u"Main", u"Password", u"older"));
  EXPECT_FALSE(WriteProtectedProfileString(file, u"Main", u"Password", u"hemligt"));
  EXPECT_EQ(ReadFileBytes(path), old) << "never in the clear, and the older value stays";
  EXPECT_TRUE(WriteProtectedProfileString(file, u"Main", u"Password", u""))
      << "the empty text needs no key";
}

}  // namespace
