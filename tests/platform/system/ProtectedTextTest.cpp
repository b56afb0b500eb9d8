/*
 * Covers ProtectText and UnprotectText, which seal a text under a per-user key file and the
 * machine id and store the result as a printable line. Also covers ProtectionKey's choice of key
 * folder. The fixture points the key folder into a scratch folder and fixes the machine id,
 * restoring both after each test, so each test starts without a key file. The tests cover round
 * trips, the key file's creation and modes, and what stops a text from opening. They also cover
 * failure when no key file can be had, several threads making the first key at once, a stored
 * length that does not depend on the password, and an older unpadded form that must still open.
 */
#include "system/ProtectedText.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "BoundByFilePermissions.h"
#include "SavedVariable.h"
#include "ScratchFolder.h"
#include "system/ProtectionKey.h"

namespace {

// Every test works under a key folder and a machine id of its own.
class ProtectedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousFolder = SetProtectionKeyFolderForTests(FromUtf8(keyFolder));
    previousMachine = SetMachineIdForTests(u"0123456789abcdef0123456789abcdef");
  }
  void TearDown() override {
    SetProtectionKeyFolderForTests(previousFolder);
    SetMachineIdForTests(previousMachine);
  }

  ScratchFolder scratch;
  std::string keyFolder = scratch / "data/tollo";
  std::optional<String> previousFolder, previousMachine;
};

// The check holds only printable ASCII with no blanks or quotes, so the profile reader's trimming
// and quote removal cannot alter a stored text.
bool IsPlainStoredText(const String& text) {
  for (char16_t c : text)
    if (c <= u' ' || c >= 0x7F || c == u'"' || c == u'\'') return false;
  return true;
}

TEST_F(ProtectedTextTest, RoundTripKeepsEveryCodeUnitInAPrintableLineWithinTheReadLimit) {
  struct Case {
    const char* name;
    String plain;
  };
  const Case cases[] = {
      {"empty", u""},
      {"one character", u"x"},
      {"blanks and quotes", u" \"a' b=c \""},
      {"256 Latin characters", String(256, u'w')},
      {"256 non-Latin characters", String(256, u'\u65e5')},
      {"non-Latin word", u"L\u00f6senord \u20ac \u0436\u0443\u043a"},
      {"surrogate pair", u"\U0001F600!"},
      {"unpaired surrogate", String(1, char16_t(0xD800)) + u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<String> stored = ProtectText(c.plain);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(IsProtectedText(*stored));
    EXPECT_TRUE(IsPlainStoredText(*stored)) << ToUtf8(*stored);
    // The stored line must stay within 2047 code units, the read limit named in the test's title.
    EXPECT_LE(stored->size(), 2047u);
    // One or two characters could turn up inside base64 by chance, so only longer texts are
    // checked for showing through.
    if (c.plain.size() > 2) {
      EXPECT_EQ(stored->find(c.plain), String::npos);
    }
    EXPECT_EQ(UnprotectText(*stored), c.plain);
    EXPECT_NE(ProtectText(c.plain), stored) << "each protection takes a fresh nonce";
  }
}

TEST_F(ProtectedTextTest, KeyFileIsMadeOnFirstUseForTheOwnerOnly) {
  ASSERT_FALSE(FileExists(keyFolder));
  ASSERT_TRUE(ProtectText(u"secret"));
  // Both the key folder and its parent data folder, made by ProtectText, are open to their owner
  // only.
  EXPECT_EQ(FileMode(keyFolder), 0700u);
  EXPECT_EQ(FileMode(scratch / "data"), 0700u);
  const std::string keyFile = keyFolder + "/settings.key";
  EXPECT_EQ(FileMode(keyFile), 0600u);
  const std::string key = ReadFileBytes(keyFile);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(FolderEntries(keyFolder), std::vector<std::string>{"settings.key"})
      << "no temporary file stays";
  // A second protection uses the same key file.
  ASSERT_TRUE(ProtectText(u"again"));
  EXPECT_EQ(ReadFileBytes(keyFile), key);
}

TEST_F(ProtectedTextTest, OnlyTheSameKeyFileAndMachineOpenIt) {
  std::optional<String> stored = ProtectText(u"hemligt");
  ASSERT_TRUE(stored);

  SetMachineIdForTests(u"another machine");
  EXPECT_EQ(UnprotectText(*stored), std::nullopt) << "another machine id";
  // An empty id still differs from the one the text was sealed with, so it fails too, even though
  // sealing with no id works, as the next test shows.
  SetMachineIdForTests(u"");
  EXPECT_EQ(UnprotectText(*stored), std::nullopt) << "no machine id";
  SetMachineIdForTests(u"0123456789abcdef0123456789abcdef");

  // This folder has no key file, and a read there must not create one.
  SetProtectionKeyFolderForTests(FromUtf8(scratch / "other/tollo"));
  EXPECT_EQ(UnprotectText(*stored), std::nullopt) << "no key file there, and none is made";
  EXPECT_FALSE(FileExists(scratch / "other"));
  // ProtectText makes a new key in that folder, and the old text still fails under it.
  ASSERT_TRUE(ProtectText(u"x"));
  EXPECT_EQ(UnprotectText(*stored), std::nullopt) << "another user's key file";

  SetProtectionKeyFolderForTests(FromUtf8(keyFolder));
  EXPECT_EQ(UnprotectText(*stored), String(u"hemligt"));
}

TEST_F(ProtectedTextTest, WithoutAMachineIdTheKeyFileAloneProtects) {
  SetMachineIdForTests(u"");
  std::optional<String> stored = ProtectText(u"hemligt");
  ASSERT_TRUE(stored);
  EXPECT_EQ(UnprotectText(*stored), String(u"hemligt"));
}

TEST_F(ProtectedTextTest, DamagedTextDoesNotOpen) {
  std::optional<String> stored = ProtectText(u"hemligt");
  ASSERT_TRUE(stored);
  const String text = *stored;
  // Finds where the encoded part begins: the first URL-safe base64 character after the marker's
  // closing brace.
  const size_t marker = text.find_first_of(
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", text.find(u'}') + 1);
  ASSERT_NE(marker, String::npos);
  // Sets that character to A, or to B if it is already A, so the copy always differs at that spot.
  auto flipped = [&](size_t at) {
    String copy = text;
    copy[at] = copy[at] == u'A' ? u'B' : u'A';
    return copy;
  };
  struct Case {
    const char* name;
    String stored;
  };
  // Each case keeps the marker. A 24-byte nonce takes 32 base64 characters (24 × 4 / 3), which is
  // why "nonce alone" cuts at marker + 32.
  const Case cases[] = {
      {"a changed character in the nonce", flipped(marker + 2)},
      {"a changed character in the middle", flipped(marker + (text.size() - marker) / 2)},
      {"a changed last character", flipped(text.size() - 1)},
      {"cut short", text.substr(0, text.size() - 4)},
      {"one character more", text + u"A"},
      {"marker alone", text.substr(0, marker)},
      {"nonce alone", text.substr(0, marker + 32)},
      {"character outside base64", text.substr(0, text.size() - 1) + u"="},
      {"blank inside", text.substr(0, marker + 5) + u" " + text.substr(marker + 5)},
      {"non-ASCII inside", text.substr(0, marker + 5) + u"\u00e5" + text.substr(marker + 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // IsProtectedText only recognises the form, so every damaged text still counts as protected
    // yet must fail to open.
    EXPECT_TRUE(IsProtectedText(c.stored));
    EXPECT_EQ(UnprotectText(c.stored), std::nullopt);
  }
  // The undamaged text still opens, so each failure above comes from its damage alone.
  EXPECT_EQ(UnprotectText(text), String(u"hemligt"));
}

TEST_F(ProtectedTextTest, PlainTextsAreNotTakenForProtectedOnes) {
  for (const String& plain :
       {String(u""), String(u"hemligt"), String(u"tollo1"), String(u" {tollo1}x")}) {
    SCOPED_TRACE(ToUtf8(plain));
    // A blank before the marker is enough to make " {tollo1}x" plain: the marker must begin the
    // text.
    EXPECT_FALSE(IsProtectedText(plain));
    EXPECT_EQ(UnprotectText(plain), std::nullopt);
  }
}

TEST_F(ProtectedTextTest, NoProtectionWhenTheKeyFileCannotBeHad) {
  WriteFileBytes(scratch / "blocker", "a file where the key folder should be");
  SetProtectionKeyFolderForTests(FromUtf8(scratch / "blocker/tollo"));
  EXPECT_EQ(ProtectText(u"hemligt"), std::nullopt) << "folder cannot be made";

  ASSERT_EQ(::mkdir((scratch / "data").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(keyFolder.c_str(), 0700), 0);
  SetProtectionKeyFolderForTests(FromUtf8(keyFolder));
  // At 0500 the folder can be read but not changed, so a wrong-size key file can be neither moved
  // aside nor replaced.
  ASSERT_EQ(::chmod(keyFolder.c_str(), 0500), 0);
  // 16 bytes, half the 32 a key file holds.
  WriteFileBytes(keyFolder + "/settings.key", std::string(16, 'k'));
  RunBoundByFilePermissions([] {
    EXPECT_EQ(ProtectText(u"hemligt"), std::nullopt)
        << "a key file of the wrong size that cannot be moved aside";
  });
  ASSERT_EQ(::chmod(keyFolder.c_str(), 0700), 0);
  EXPECT_EQ(ReadFileBytes(keyFolder + "/settings.key"), std::string(16, 'k'))
      << "and it is left as it is";

  SetProtectionKeyFolderForTests(u"relative/tollo");
  EXPECT_EQ(ProtectText(u"hemligt"), std::nullopt) << "key folder must be absolute";
}

TEST_F(ProtectedTextTest, ProgramsStartingAtOnceAgreeOnOneKey) {
  constexpr int kStarters = 8;
  // One slot per thread, so no two threads write the same element.
  std::vector<std::optional<String>> stored(kStarters);
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i)
    // Thread: one of several first users of a key folder that has no key file yet.
    starters.emplace_back(
        [&, i] { stored[i] = ProtectText(FromUtf8("password " + std::to_string(i))); });
  for (std::thread& starter : starters) starter.join();
  for (int i = 0; i < kStarters; ++i) {
    ASSERT_TRUE(stored[i]) << i;
    // Every text opens with the single key left in the folder, so all eight threads sealed under
    // one shared key rather than each making its own.
    EXPECT_EQ(UnprotectText(*stored[i]), FromUtf8("password " + std::to_string(i)));
  }
  EXPECT_EQ(FolderEntries(keyFolder), std::vector<std::string>{"settings.key"});
}

TEST_F(ProtectedTextTest, KeyFolderLiesUnderTheUsersDataFolder) {
  SavedVariable data("XDG_DATA_HOME"), home("HOME");
  SetProtectionKeyFolderForTests(std::nullopt);
  ::setenv("HOME", "/home/someone", 1);
  struct Case {
    const char* name;
    const char* dataHome;  // nullptr: unset
    String folder;
  };
  // A relative or empty XDG_DATA_HOME counts as unset, and the folder falls back to
  // .local/share/tollo under HOME.
  const Case cases[] = {
      {"absolute data folder", "/var/data/someone", u"/var/data/someone/tollo"},
      {"relative data folder is ignored", "data/someone", u"/home/someone/.local/share/tollo"},
      {"empty data folder is ignored", "", u"/home/someone/.local/share/tollo"},
      {"no data folder", nullptr, u"/home/someone/.local/share/tollo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dataHome)
      ::setenv("XDG_DATA_HOME", c.dataHome, 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ProtectionKeyFolder(), c.folder);
  }
  ::setenv("XDG_DATA_HOME", "/var/data/someone", 1);
  // When XDG_DATA_HOME names a different folder, the HOME fallback is listed second.
  EXPECT_EQ(ProtectionKeyFolders(),
            (std::vector<String>{u"/var/data/someone/tollo", u"/home/someone/.local/share/tollo"}))
      << "the usual folder stands in when the one named cannot be used";
  ::setenv("XDG_DATA_HOME", "/home/someone/.local/share", 1);
  // When both name the same folder, it is listed only once.
  EXPECT_EQ(ProtectionKeyFolders(), std::vector<String>{u"/home/someone/.local/share/tollo"});

  // Without the test folder the key file is made there.
  ::setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
  std::optional<String> stored = ProtectText(u"hemligt");
  ASSERT_TRUE(stored);
  EXPECT_EQ(ReadFileBytes(scratch / "xdg/tollo/settings.key").size(), 32u);
  EXPECT_EQ(UnprotectText(*stored), String(u"hemligt"));
}

}  // namespace

namespace {

// The older protected form, as earlier versions wrote it: the secretbox of the bare UTF-16LE
// text under the same key, behind its own marker.
String UnpaddedForm(std::u16string_view plain) {
  // Gets the same key ProtectText uses. If none can be had, the empty String returned makes the
  // IsProtectedText check below fail.
  std::optional<ProtectionKeyBytes> key = LoadOrMakeProtectionKey();
  if (!key) return {};
  std::vector<unsigned char> message;
  // Each UTF-16 unit becomes two bytes, low byte first: u'x' (0x0078) gives 0x78, 0x00.
  for (char16_t unit : plain) {
    message.push_back(static_cast<unsigned char>(unit & 0xFF));
    message.push_back(static_cast<unsigned char>(unit >> 8));
  }
  // The buffer holds the nonce, then the MAC, then ciphertext as long as the message. For "x" that
  // is 24 + 16 + 2 = 42 bytes.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    message.size());
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  // The MAC and ciphertext are written right after the nonce, sealed under the random nonce at the
  // front of the same buffer.
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, message.data(), message.size(),
                        sealed.data(), key->data());
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // sodium_base64_encoded_len counts the terminating NUL: 42 bytes give 56 characters plus 1. The
  // resize then cuts the string at that NUL.
  std::string encoded(sodium_base64_encoded_len(sealed.size(), variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), variant);
  encoded.resize(encoded.find('\0'));
  return u"{tollo1}" + FromUtf8(encoded);
}

TEST_F(ProtectedTextTest, EveryPasswordUpToTheLimitGivesOneLengthAndOlderFormsStillOpen) {
  // The fourth text is 255 units plus a surrogate pair, 257 UTF-16 units in all, one more than the
  // 256-unit texts.
  const String plains[] = {u"x",
                           u"12345678",
                           String(200, u'p'),
                           String(255, u'w') + u"\U0001F600",
                           String(256, u'w'),
                           String(256, u'\u65e5')};
  std::optional<size_t> length;
  for (const String& plain : plains) {
    SCOPED_TRACE(plain.size());
    std::optional<String> stored = ProtectText(plain);
    ASSERT_TRUE(stored);
    // The first stored length becomes the one every later text must match.
    if (!length) length = stored->size();
    EXPECT_EQ(stored->size(), *length) << "the length tells nothing of the password";
    EXPECT_EQ(UnprotectText(*stored), plain);

    const String older = UnpaddedForm(plain);
    EXPECT_TRUE(IsProtectedText(older));
    // The older form has no padding, so it is shorter than the padded length for every password
    // here.
    EXPECT_LT(older.size(), *length) << "the older form is not padded";
    EXPECT_EQ(UnprotectText(older), plain) << "an entry written by an earlier version";
  }
  EXPECT_LE(*length, 2047u);
}

}  // namespace
