// The key file is the running user's alone: whose key and folder are used, what is made in a
// data folder that belongs to another user (a run under sudo with that user's HOME), and data
// folders named in an 8-bit encoding. The tests run as root; "another user" is a real one.
#include "system/ProtectionKey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "OtherUser.h"
#include "SavedVariable.h"
#include "ScratchFolder.h"
#include "system/ProtectedText.h"

namespace {

// Owner and permission bits of one path. The defaulted equality lets one EXPECT_EQ check both
// fields together.
struct Owned {
  uid_t uid;
  unsigned mode;
  bool operator==(const Owned&) const = default;
};
// lstat reports a symlink as itself, not as its target. Masking st_mode with 07777 drops the
// file-type bits, so a regular file made 0600 compares as {uid, 0600}. If lstat fails, a non-fatal
// failure is recorded and the zeroed stat is returned.
Owned OwnedOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_uid, static_cast<unsigned>(info.st_mode & 07777)};
}

// rfind from position 0 can only match at the start, so this is a prefix test. Tests count and
// read the moved-aside keys without knowing the rest of their names.
std::vector<std::string> DamagedAside(const std::string& folder) {
  std::vector<std::string> aside;
  for (const std::string& name : FolderEntries(folder))
    if (name.rfind("settings.key.damaged-", 0) == 0) aside.push_back(name);
  return aside;
}

class ProtectionKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder that was set before is kept so TearDown can put it back; the tests below change
    // the folder again, and this saved value is still what gets restored.
    previousFolder = SetProtectionKeyFolderForTests(FromFileSystem(keyFolder));
    // A fixed machine id for the whole test; the one that was set before is restored in TearDown.
    previousMachine = SetMachineIdForTests(u"0123456789abcdef0123456789abcdef");
    // Room for the other user to reach its own folders inside.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
  }
  void TearDown() override {
    SetProtectionKeyFolderForTests(previousFolder);
    SetMachineIdForTests(previousMachine);
  }

  ScratchFolder scratch;
  // This uses scratch, so scratch must be declared above it: members are initialized in
  // declaration order.
  std::string keyFolder = scratch / "data/tollo";
  std::string keyFile = keyFolder + "/settings.key";
  std::optional<String> previousFolder, previousMachine;
};

// One key file or folder that is not as its maker left it, and what a protection then does.
struct KeyRow {
  const char* name;
  // Changes the key file or folder after the first protection has made them.
  std::function<void(const ScratchFolder&, const std::string& folder, const std::string& key)>
      arrange;
  // Gets the text sealed before arrange ran, to show whether the old key still opens it.
  std::function<void(const ScratchFolder&, const std::string& folder, const std::string& key,
                     const String& sealedBefore)>
      check;
};

// Each row works in a fresh scratch folder. It protects "hemligt", which creates the folder and
// key, then arrange damages them and check judges what ProtectText and UnprotectText do with the
// result.
TEST_F(ProtectionKeyTest, OnlyTheUsersOwnKeyInAFolderNobodyElseCanWriteIsUsed) {
  const KeyRow rows[] = {
      {"the user's own key with group and other bits is made 0600 and used",
       [](const ScratchFolder&, const std::string&, const std::string& key) {
         ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
       },
       [](const ScratchFolder&, const std::string&, const std::string& key, const String& sealed) {
         EXPECT_EQ(UnprotectText(sealed), String(u"hemligt"));
         // The mode is checked after UnprotectText, so using the key must have reset it from 0644
         // to 0600.
         EXPECT_EQ(FileMode(key), 0600u);
         std::optional<String> again = ProtectText(u"igen");
         ASSERT_TRUE(again);
         EXPECT_EQ(UnprotectText(*again), String(u"igen"));
       }},
      {"the user's own key folder that others may write loses those bits",
       [](const ScratchFolder&, const std::string& folder, const std::string&) {
         ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
       },
       [](const ScratchFolder&, const std::string& folder, const std::string&,
          const String& sealed) {
         EXPECT_EQ(UnprotectText(sealed), String(u"hemligt"));
         // The 022 mask tests only the group-write and other-write bits; read and search bits may
         // stay.
         EXPECT_EQ(FileMode(folder) & 022, 0u);
       }},
      {"key and folder of another user are neither used nor changed",
       [](const ScratchFolder&, const std::string& folder, const std::string& key) {
         ASSERT_EQ(::chown(key.c_str(), kOtherUid, kOtherGid), 0);
         ASSERT_EQ(::chown(folder.c_str(), kOtherUid, kOtherGid), 0);
       },
       [](const ScratchFolder&, const std::string& folder, const std::string& key,
          const String& sealed) {
         // The key's bytes are read before any protection call, so the later compare proves they
         // were left untouched.
         const std::string bytes = ReadFileBytes(key);
         EXPECT_EQ(UnprotectText(sealed), std::nullopt);
         EXPECT_EQ(ProtectText(u"hemligt"), std::nullopt) << "no key folder of this user's";
         EXPECT_EQ(OwnedOf(key), (Owned{kOtherUid, 0600}));
         // 0700 is the mode the folder was made with, so the folder was not changed either.
         EXPECT_EQ(OwnedOf(folder), (Owned{kOtherUid, 0700}));
         EXPECT_EQ(ReadFileBytes(key), bytes);
         // Only the key is listed, so nothing was moved aside and no new key was made.
         EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.key"});
       }},
      {"another user's key in the user's folder is moved aside as it is, and a new one made",
       [](const ScratchFolder&, const std::string&, const std::string& key) {
         ASSERT_EQ(::chown(key.c_str(), kOtherUid, kOtherGid), 0);
       },
       [](const ScratchFolder&, const std::string& folder, const std::string& key,
          const String& sealed) {
         // The key is captured before ProtectText moves it, so the copy found aside can be
         // compared with it.
         const std::string bytes = ReadFileBytes(key);
         EXPECT_EQ(UnprotectText(sealed), std::nullopt) << "another user may know that key";
         std::optional<String> fresh = ProtectText(u"nytt");
         ASSERT_TRUE(fresh);
         EXPECT_EQ(UnprotectText(*fresh), String(u"nytt"));
         // The new key belongs to the effective user, not to the other user.
         EXPECT_EQ(OwnedOf(key), (Owned{::geteuid(), 0600}));
         std::vector<std::string> aside = DamagedAside(folder);
         ASSERT_EQ(aside.size(), 1u);
         // The file moved aside keeps its other-user owner and 0600 mode, so it was renamed rather
         // than copied.
         EXPECT_EQ(OwnedOf(folder + "/" + aside[0]), (Owned{kOtherUid, 0600}));
         EXPECT_EQ(ReadFileBytes(folder + "/" + aside[0]), bytes);
       }},
      {"a key that is a link to another user's 32-byte file: the link goes aside, the file stays",
       [](const ScratchFolder& place, const std::string&, const std::string& key) {
         // The target lies outside the key folder, so moving the link aside cannot touch it.
         const std::string theirs = place / "theirs.bin";
         WriteFileBytes(theirs, std::string(32, 't'));
         ASSERT_EQ(::chown(theirs.c_str(), kOtherUid, kOtherGid), 0);
         ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
         // The real key is removed first because symlink fails when its name already exists.
         ASSERT_EQ(::unlink(key.c_str()), 0);
         ASSERT_EQ(::symlink(theirs.c_str(), key.c_str()), 0);
       },
       [](const ScratchFolder& place, const std::string& folder, const std::string& key,
          const String&) {
         const std::string theirs = place / "theirs.bin";
         std::optional<String> fresh = ProtectText(u"nytt");
         ASSERT_TRUE(fresh);
         EXPECT_EQ(UnprotectText(*fresh), String(u"nytt"));
         struct stat info {};
         // lstat, not stat, so a link left in place would show as a link and fail S_ISREG.
         ASSERT_EQ(::lstat(key.c_str(), &info), 0);
         EXPECT_TRUE(S_ISREG(info.st_mode)) << "a key file of this user's in its place";
         ASSERT_EQ(DamagedAside(folder).size(), 1u);
         EXPECT_EQ(ReadFileBytes(theirs), std::string(32, 't'));
         EXPECT_EQ(OwnedOf(theirs), (Owned{kOtherUid, 0644}));
       }},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder place;
    const std::string folder = place / "data/tollo";
    SetProtectionKeyFolderForTests(FromFileSystem(folder));
    std::optional<String> sealed = ProtectText(u"hemligt");  // makes the folder and the key
    ASSERT_TRUE(sealed);
    row.arrange(place, folder, folder + "/settings.key");
    // A failing ASSERT inside a lambda only returns from that lambda, so the fatal failure is
    // checked here to stop before check runs.
    if (::testing::Test::HasFatalFailure()) return;
    row.check(place, folder, folder + "/settings.key", *sealed);
  }
}

TEST_F(ProtectionKeyTest, AnotherUsersHomeGetsNoFoldersAndTheirOwnRunStillProtects) {
  SavedVariable data("XDG_DATA_HOME"), home("HOME");
  // nullopt clears the override, so the key folder is found from HOME and XDG_DATA_HOME again.
  SetProtectionKeyFolderForTests(std::nullopt);
  const std::string theirHome = scratch / "home";
  ASSERT_EQ(::mkdir(theirHome.c_str(), 0755), 0);
  ASSERT_EQ(::chown(theirHome.c_str(), kOtherUid, kOtherGid), 0);
  const std::string shared = theirHome + "/shared";  // a folder of theirs that others may write
  // mkdir's mode is reduced by the umask, so chmod after chown sets 0777 for certain.
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chown(shared.c_str(), kOtherUid, kOtherGid), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);

  struct Case {
    const char* name;
    const char* dataHome;  // below their HOME; nullptr: unset
  };
  const Case cases[] = {
      {"no data folder named", nullptr},
      {"the usual data folder named", "/.local/share"},
      {"a data folder in a folder of theirs that anybody may write", "/shared/data"},
  };
  ::setenv("HOME", theirHome.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dataHome)
      ::setenv("XDG_DATA_HOME", (theirHome + c.dataHome).c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ProtectText(u"hemligt"), std::nullopt) << "no key of root's in their HOME";
    // Only "shared" is listed, so no .local or data folder was created for root in any case.
    EXPECT_EQ(FolderEntries(theirHome), std::vector<std::string>{"shared"});
    EXPECT_TRUE(FolderEntries(shared).empty());
    EXPECT_EQ(OwnedOf(theirHome), (Owned{kOtherUid, 0755}));
    // The shared folder's owner and 0777 mode must both remain.
    EXPECT_EQ(OwnedOf(shared), (Owned{kOtherUid, 0777})) << "a shared parent keeps its owner";
  }

  // Afterwards their own run makes its key there and opens what it protected.
  ::unsetenv("XDG_DATA_HOME");
  // The lambda is true only when the other user's run both seals and opens the text again.
  EXPECT_TRUE(RunAsOtherUser([] {
    std::optional<String> sealed = ProtectText(u"hemligt");
    return sealed && UnprotectText(*sealed) == String(u"hemligt");
  }));
  // With XDG_DATA_HOME unset, the other user's key goes under HOME/.local/share.
  EXPECT_EQ(OwnedOf(theirHome + "/.local/share/tollo"), (Owned{kOtherUid, 0700}));
  EXPECT_EQ(OwnedOf(theirHome + "/.local/share/tollo/settings.key"), (Owned{kOtherUid, 0600}));
}

TEST_F(ProtectionKeyTest, ADataFolderNamedInAnEightBitEncodingHoldsTheKeyUnderThatName) {
  SavedVariable data("XDG_DATA_HOME"), home("HOME");
  SetProtectionKeyFolderForTests(std::nullopt);
  // "\xe5" alone is not valid UTF-8, so this path must pass through FromFileSystem's
  // byte-preserving form.
  const std::string dataHome = scratch / "d\xe5ta";  // "data" with a Latin-1 letter
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  ASSERT_FALSE(ProtectionKeyFolders().empty());
  // Converting the folder back must give the exact original bytes plus "/tollo".
  EXPECT_EQ(ToFileSystem(ProtectionKeyFolder()), dataHome + "/tollo");

  std::optional<String> sealed = ProtectText(u"hemligt");
  ASSERT_TRUE(sealed);
  // The key file written under the 8-bit name holds 32 bytes.
  EXPECT_EQ(ReadFileBytes(dataHome + "/tollo/settings.key").size(), 32u);
  // A folder created under a re-encoded name would show up here as a second entry.
  EXPECT_EQ(FolderEntries(scratch.Path()), (std::vector<std::string>{"d\xe5ta"}))
      << "no folder under a changed name";
  EXPECT_EQ(UnprotectText(*sealed), String(u"hemligt"));
}

}  // namespace
