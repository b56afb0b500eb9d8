/*
 * Runs the INI settings functions against real files in a scratch folder. It covers integer,
 * boolean, plain-text and protected-text entries, and how the caller's default takes over for
 * missing, empty, malformed or unreadable entries. It also covers the 2047-unit cut on reads, the
 * settings file named after the program path, and what a file holds after failed, interrupted or
 * simultaneous writes. Results are checked by reading back through the same functions or by
 * comparing the raw bytes on disk. The fixture points the protection key folder and the machine id
 * at test values and puts the earlier values back afterwards, so protected entries depend only on
 * state the test sets.
 */
#include "INIVerkly.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <thread>

#include "BoundByFilePermissions.h"
#include "DesktopDoubles.h"
#include "ScratchFolder.h"
#include "system/ProfileFile.h"
#include "Verkly.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

namespace {

// The two ends of the 32-bit range: a read must reach both exactly, one step beyond either gives
// the default, and a write must store both as full decimal text.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A settings file in a folder of its own, and a key folder and machine id of the test's own.
class IniVerklyTest : public ::testing::Test {
 protected:
  // Puts the key folder under the scratch folder, so the key files made by protected writes stay
  // inside it. Both setters return the value in effect before, which is kept for TearDown.
  void SetUp() override {
    previousFolder = SetProtectionKeyFolderForTests(FromUtf8(scratch / "keys/tollo"));
    previousMachine = SetMachineIdForTests(u"machine-one");
  }
  // Puts back both earlier values even when a test switched them part way, as the test of
  // unopenable protected values does.
  void TearDown() override {
    SetProtectionKeyFolderForTests(previousFolder);
    SetMachineIdForTests(previousMachine);
  }
  // Gives the file one entry "Value=" followed by Text.
  void StoreValue(const std::string& text) { WriteFileBytes(path, "[Main]\nValue=" + text + "\n"); }

  // Declared first because members are built in declaration order: path is formed from scratch,
  // and file is formed from path.
  ScratchFolder scratch;
  std::string path = scratch / "Test.INI";
  String file = FromUtf8(path);
  // Hold what the setters returned in SetUp, so TearDown can hand those same values back.
  std::optional<String> previousFolder, previousMachine;
};

// Read rules taken from the table: decimal text may carry a sign and leading zeros, and 0x, 0X, $,
// x or X marks hex. Surrounding double quotes are dropped. Hex is taken as 32 unsigned bits, so
// 0x80000000 gives kMin and 0xFFFFFFFF gives -1. Decimal text outside the range, trailing letters,
// inner blanks, doubled signs, exponents and decimal points all give the default.
TEST_F(IniVerklyTest, IntegerTextsReadAsTheirNumberOrTheDefault) {
  struct Case {
    std::string text;
    std::optional<int32_t> number;  // nullopt: the default
  };
  // clang-format off
  const Case cases[] = {
      {"640", 640},           {"+640", 640},          {"00640", 640},        {"0x280", 640},
      {"0X280", 640},         {"$280", 640},          {"x280", 640},         {"X280", 640},
      {"-$10", -16},          {"-0x10", -16},         {"$ff", 255},          {"0x000000280", 640},
      {"2147483647", kMax},   {"-2147483648", kMin},  {"0x7FFFFFFF", kMax},  {"0x80000000", kMin},
      {"0xFFFFFFFF", -1},     {"-$80000000", kMin},   {"-0", 0},             {"\"640\"", 640},
      {"2147483648", {}},     {"-2147483649", {}},    {"99999999999999999999", {}},
      {"0x100000000", {}},    {"640px", {}},          {"6 40", {}},          {"+", {}},
      {"-", {}},              {"", {}},               {"$", {}},             {"0x", {}},
      {"x", {}},              {"--5", {}},            {"+-5", {}},           {"- 5", {}},
      {"1e3", {}},            {"0x1g", {}},           {"x-5", {}},           {"6.0", {}},
      {"\xef\xbc\x96", {}},   {"0x 1", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The text is put in quotes so that an empty text, or one with blanks, shows plainly when a
    // case fails.
    SCOPED_TRACE("\"" + c.text + "\"");
    StoreValue(c.text);
    // Reading with two different fallbacks tells a parsed number from the default. For "640px" the
    // result follows the fallback (-7, then 12345), while for "640" it stays 640 both times.
    for (int32_t fallback : {-7, 12345}) {
      EXPECT_EQ(IniReadInteger(u"Main", u"Value", fallback, file), c.number.value_or(fallback));
    }
  }
}

// Booleans follow the integer parse: any number other than zero is true and zero is false,
// whatever prefix it carries. Words such as true, yes or on are not numbers, so they give the
// default. A trailing blank after a digit still reads as true.
TEST_F(IniVerklyTest, BooleanTextsReadAsNonZeroIntegerOrTheDefault) {
  struct Case {
    std::string text;
    std::optional<bool> truth;  // nullopt: the default
  };
  const Case cases[] = {
      {"1", true},    {"0", false}, {"5", true},  {"-1", true},  {"2", true}, {"00", false},
      {"0x0", false}, {"$1", true}, {"true", {}}, {"false", {}}, {"yes", {}}, {"no", {}},
      {"", {}},       {"1 ", true}, {"on", {}},   {"T", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    StoreValue(c.text);
    // Both fallbacks are tried, so a value that parsed cannot pass for the default.
    for (bool fallback : {false, true})
      EXPECT_EQ(IniReadBool(u"Main", u"Value", fallback, file), c.truth.value_or(fallback));
  }
}

// Every case writes the same Main/Value entry into the same file. After each write the file must
// hold only the header and that one line, which shows an entry is replaced and not added twice.
// Booleans are stored as 1 or 0 and text as UTF-8.
TEST_F(IniVerklyTest, WritesStoreTheDocumentedTextAndReadBack) {
  struct Case {
    const char* name;
    void (*write)(const String& file);
    std::string line;
  };
  // clang-format off
  const Case cases[] = {
      {"zero", [](const String& f) { IniWriteInteger(u"Main", u"Value", 0, f); }, "Value=0"},
      {"positive", [](const String& f) { IniWriteInteger(u"Main", u"Value", 640, f); }, "Value=640"},
      {"negative", [](const String& f) { IniWriteInteger(u"Main", u"Value", -16, f); }, "Value=-16"},
      {"largest", [](const String& f) { IniWriteInteger(u"Main", u"Value", kMax, f); }, "Value=2147483647"},
      {"smallest", [](const String& f) { IniWriteInteger(u"Main", u"Value", kMin, f); }, "Value=-2147483648"},
      {"true", [](const String& f) { IniWriteBool(u"Main", u"Value", true, f); }, "Value=1"},
      {"false", [](const String& f) { IniWriteBool(u"Main", u"Value", false, f); }, "Value=0"},
      {"text", [](const String& f) { IniWriteString(u"Main", u"Value", u"server.lan \u00e5", f); },
       "Value=server.lan \xc3\xa5"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file left by the previous case is reused, so this also proves that an existing entry is
    // overwritten in place.
    c.write(file);
    EXPECT_EQ(ReadFileBytes(path), "[Main]\n" + c.line + "\n");
  }
  // Round trips on other keys, written after the Value cases, show the extreme number and both
  // truth values read back as written.
  IniWriteInteger(u"Main", u"Width", kMin, file);
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), kMin);
  IniWriteBool(u"Main", u"Flash", false, file);
  EXPECT_FALSE(IniReadBool(u"Main", u"Flash", true, file));
  IniWriteBool(u"Main", u"Flash", true, file);
  EXPECT_TRUE(IniReadBool(u"Main", u"Flash", false, file));
}

// Each case starts from a removed file and then writes the given content, if any. The plain,
// numeric, boolean and protected reads must all give their defaults and leave the file absent or
// byte for byte unchanged.
TEST_F(IniVerklyTest, MissingFileSectionOrKeyGivesEveryDefaultAndCreatesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
  };
  const Case cases[] = {
      {"no file", std::nullopt},
      {"empty file", ""},
      {"no such section", "[Other]\nWidth=640\nPassword=x\n"},
      {"no such key", "[Main]\nHeight=480\n"},
      {"key without equals sign", "[Main]\nWidth\nPassword\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    // No content means the file stays absent. The unlink above ignores the failure when there is
    // nothing to remove.
    if (c.content) WriteFileBytes(path, *c.content);
    EXPECT_EQ(IniReadString(u"Main", u"Width", u"fallback", file), u"fallback");
    EXPECT_EQ(IniReadInteger(u"Main", u"Width", 77, file), 77);
    // The boolean is read with both defaults, since a single default could match a parsed value by
    // chance.
    EXPECT_TRUE(IniReadBool(u"Main", u"Width", true, file));
    EXPECT_FALSE(IniReadBool(u"Main", u"Width", false, file));
    EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), u"fallback");
    EXPECT_EQ(FileExists(path), c.content.has_value());
    if (c.content) {
      EXPECT_EQ(ReadFileBytes(path), *c.content);
    }
  }
  // Protected reads found no entry to open, and none of them made the key folder.
  EXPECT_FALSE(FileExists(scratch / "keys")) << "reads make no key file";
}

// An entry with nothing after the equals sign is present. A text read gives the empty text and a
// protected read gives it unchanged, but a number needs digits, so integer and boolean reads fall
// back.
TEST_F(IniVerklyTest, EmptyEntryIsTheEmptyTextButNoNumber) {
  StoreValue("");
  EXPECT_EQ(IniReadString(u"Main", u"Value", u"fallback", file), u"");
  EXPECT_EQ(IniReadInteger(u"Main", u"Value", 77, file), 77);
  EXPECT_TRUE(IniReadBool(u"Main", u"Value", true, file));
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Value", u"fallback", file), u"");
}

TEST_F(IniVerklyTest, LongValuesAreCutTo2047Characters) {
  // Builds a repeating a-to-z run, so that a cut at the wrong point changes which letter ends the
  // text.
  auto text = [](size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += static_cast<char>('a' + i % 26);
    return out;
  };
  // Lengths 2046 and 2047 come back whole, while 2048 and 3000 come back as their first 2047
  // characters.
  for (size_t length : {2046u, 2047u, 2048u, 3000u}) {
    SCOPED_TRACE(length);
    StoreValue(text(length));
    EXPECT_EQ(IniReadString(u"Main", u"Value", u"", file),
              FromUtf8(text(std::min<size_t>(length, 2047))));
  }
  // The cut counts UTF-16 code units, not bytes.
  String wide(3000, u'\u00e5');
  // In UTF-8 the 3000 characters take 6000 bytes, while 2047 characters take 4094. A cut at 2047
  // bytes would return about a thousand characters, which this check would catch.
  IniWriteString(u"Main", u"Value", wide, file);
  EXPECT_EQ(IniReadString(u"Main", u"Value", u"", file), wide.substr(0, 2047));
}

// The first write creates the file with its header. A new key goes at the end of the section, and
// an existing key keeps its place when its value changes.
TEST_F(IniVerklyTest, FirstWriteCreatesTheFileWithTheSectionAndTheOneEntry) {
  IniWriteInteger(u"Main", u"Width", 640, file);
  EXPECT_EQ(ReadFileBytes(path), "[Main]\nWidth=640\n");
  IniWriteString(u"Main", u"RemoteHost", u"chat.lan", file);
  IniWriteInteger(u"Main", u"Width", 800, file);
  EXPECT_EQ(ReadFileBytes(path), "[Main]\nWidth=800\nRemoteHost=chat.lan\n");
  // The folder ends up with only the settings file, so no working or backup copy is left beside
  // it.
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"Test.INI"});
}

// The last extension of the file name is replaced by .INI, or .INI is added when there is none.
// Dots in folder names are ignored, so "/a/b.c/d.e.f" becomes "/a/b.c/d.e.INI", and a trailing dot
// counts as an empty extension.
TEST_F(IniVerklyTest, SettingsFileIsNamedForTheProgramFile) {
  struct Case {
    String program, settings;
  };
  const Case cases[] = {
      {u"/opt/tollo/TolloS", u"/opt/tollo/TolloS.INI"},
      {u"/opt/tollo/Tollo.exe", u"/opt/tollo/Tollo.INI"},
      {u"/opt/tollo-1.2/TolloS", u"/opt/tollo-1.2/TolloS.INI"},
      {u"/a/b.c/d.e.f", u"/a/b.c/d.e.INI"},
      {u"/a/Tollo.", u"/a/Tollo.INI"},
      {u"Tollo", u"Tollo.INI"},
      {u"Tollo.bin", u"Tollo.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.program));
    EXPECT_EQ(SettingsFileFor(c.program), c.settings);
  }
}

// ProgramFileDouble makes ProgramPath report scratch/Program, so the default settings file lands
// in the scratch folder.
TEST_F(IniVerklyTest, EmptyFileNameMeansTheSettingsFileBesideTheProgramAndNoOtherFileTouchesIt) {
  ProgramFileDouble programFile(scratch / "Program");
  const String program = ProgramPath();
  ASSERT_EQ(program, FromUtf8(scratch / "Program"));
  const std::string settings = ToUtf8(program) + ".INI";  // the program has no extension
  ::unlink(settings.c_str());

  // A write that names a file goes only to that file.
  IniWriteString(u"Main", u"Width", u"640", file);
  EXPECT_FALSE(FileExists(settings)) << "a given FileName leaves the settings file alone";
  // With no FileName the read goes to the settings file beside the program. That file does not
  // exist yet, so the read gives the default.
  EXPECT_EQ(IniReadString(u"Main", u"Width", u"none"), u"none");
  EXPECT_FALSE(FileExists(settings)) << "reads create no settings file";

  // The two files keep separate values afterwards: 800 in the default file and 640 in the named
  // one.
  IniWriteInteger(u"Main", u"Width", 800);
  EXPECT_EQ(ReadFileBytes(settings), "[Main]\nWidth=800\n");
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0), 800);
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), 640);
  ::unlink(settings.c_str());
}

// For each password, a plain Width is written and then the protected Password, and the stored form
// is read back raw. A non-empty password must be stored in the protected form and fit within 2047
// units, so the read cut can never shorten it. Both the protected and the plain entry must read
// back unchanged.
TEST_F(IniVerklyTest, ProtectedRoundTripStoresNoClearTextWithinTheReadLimit) {
  struct Case {
    const char* name;
    String password;
  };
  const Case cases[] = {
      {"empty", u""},
      {"one character", u"p"},
      {"256 characters", String(256, u'z')},
      {"256 non-Latin characters", String(256, u'\u05d0')},
      {"non-Latin", u"\u043f\u0430\u0440\u043e\u043b\u044c \u00e5\u00e4\u00f6"},
      {"blanks and quotes", u" 'so \"secret\" ' "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniWriteString(u"Main", u"Width", u"640", file);
    IniWriteProtectedString(u"Main", u"Password", c.password, file);
    const String stored = IniReadString(u"Main", u"Password", u"missing", file);
    // An empty password is stored as an empty entry, not in the protected form.
    if (c.password.empty()) {
      EXPECT_EQ(ReadFileBytes(path), "[Main]\nWidth=640\nPassword=\n");
    } else {
      EXPECT_TRUE(IsProtectedText(stored)) << ToUtf8(stored);
      EXPECT_LE(stored.size(), 2047u);
      // Only passwords longer than three characters are searched for, in both the stored text and
      // the raw bytes, since a very short text can appear inside the stored form without any leak.
      if (c.password.size() > 3) {
        EXPECT_EQ(stored.find(c.password), String::npos);
        EXPECT_EQ(ReadFileBytes(path).find(ToUtf8(c.password)), std::string::npos);
      }
    }
    EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), c.password);
    EXPECT_EQ(IniReadString(u"Main", u"Width", u"", file), u"640");
  }
}

// A value not in the protected form is returned as it stands. Writing it back stores it protected,
// in the same place in the file.
TEST_F(IniVerklyTest, PlainPasswordOfAnOlderFileReadsUnchangedAndIsRewrittenProtected) {
  WriteFileBytes(path, "[Main]\nState=0\nPassword=hemligt\n");
  const String password = IniReadProtectedString(u"Main", u"Password", u"", file);
  EXPECT_EQ(password, u"hemligt");
  IniWriteProtectedString(u"Main", u"Password", password, file);
  const std::string after = ReadFileBytes(path);
  EXPECT_EQ(after.find("hemligt"), std::string::npos) << after;
  // The first 16 bytes, from the header up to the P of Password, are unchanged, so the entry kept
  // its position.
  EXPECT_EQ(after.substr(0, 16), "[Main]\nState=0\nP");
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"hemligt");
}

// A protected value opens only with the key file and the machine id it was written under. When
// either changes, or the text is altered, the read gives the default.
TEST_F(IniVerklyTest, ProtectedValueThatCannotBeOpenedReadsAsTheDefault) {
  IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
  const String stored = IniReadString(u"Main", u"Password", u"", file);
  ASSERT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), u"hemligt");

  // Switching the machine id makes the stored value impossible to open.
  SetMachineIdForTests(u"machine-two");
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), u"fallback")
      << "another machine";
  // Writing back the default that the read returned leaves the stored text byte for byte the same,
  // so the original password stays on disk.
  IniWriteProtectedString(u"Main", u"Password", u"fallback", file);
  EXPECT_EQ(IniReadString(u"Main", u"Password", u"", file), stored)
      << "writing back the default keeps the entry";
  SetMachineIdForTests(u"machine-one");

  // Switching the key folder makes the stored value unreadable. The write on the next line creates
  // that folder's key file, so the read finds a key that is valid but different.
  SetProtectionKeyFolderForTests(FromUtf8(scratch / "other-user/tollo"));
  IniWriteProtectedString(u"Main", u"Other", u"x", file);  // makes that user's key file
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), u"fallback")
      << "another key file";
  // Back to the fixture's key folder, so that the test of the damaged text below varies only the
  // text.
  SetProtectionKeyFolderForTests(FromUtf8(scratch / "keys/tollo"));

  String damaged = stored;
  // Changes the middle code unit to Q, or to R if it was already Q, so the text always differs.
  // For a size of 40 the unit at index 20 is changed.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == u'Q' ? u'R' : u'Q';
  IniWriteString(u"Main", u"Password", damaged, file);
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), u"fallback")
      << "damaged";
}

TEST_F(IniVerklyTest, PasswordIsNeverWrittenInTheClearWhenTheKeyFileFails) {
  // A regular file stands where a folder is needed, so the key folder beneath it cannot be created
  // and protected writes fail.
  WriteFileBytes(scratch / "blocker", "no folder");
  SetProtectionKeyFolderForTests(FromUtf8(scratch / "blocker/tollo"));

  // With no key, nothing is written, not even a new file.
  IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
  EXPECT_FALSE(FileExists(path)) << "the write is dropped";

  const std::string old = "[Main]\nPassword=older\nWidth=5\n";
  WriteFileBytes(path, old);
  // An existing file also keeps every byte, including the earlier password.
  IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
  EXPECT_EQ(ReadFileBytes(path), old) << "the entry keeps its earlier value";
  // Only the settings file and the blocker remain, so no key folder or working file was left
  // behind.
  EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"Test.INI", "blocker"}));
}

TEST_F(IniVerklyTest, InterruptedWriteLeavesTheOldFileWhole) {
  const std::string old = "[Main]\nState=2\nWidth=640\nPassword=\n";
  WriteFileBytes(path, old);
  // Makes the step that puts the new file in place of the old one fail. The setter returns the
  // earlier setting, which is restored below.
  bool previous = SetProfileReplaceFailsForTests(true);
  IniWriteInteger(u"Main", u"Width", 800, file);
  IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
  SetProfileReplaceFailsForTests(previous);
  // Neither the integer nor the protected write changed the file.
  EXPECT_EQ(ReadFileBytes(path), old);
  // The keys folder does appear, from the protected write that made its key before the replace
  // step failed. No working copy of the settings file is left.
  EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"Test.INI", "keys"}));
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), 640);
}

// Reads return defaults or the first matching value, and writes to these files return without
// raising errors.
TEST_F(IniVerklyTest, BadFilesGiveDefaultsOrFirstValuesAndWritesReturn) {
  // Duplicate sections and keys: the first counts.
  WriteFileBytes(path, "[Main]\nWidth=1\nWIDTH=2\n[main]\nWidth=3\nHeight=4\n");
  // The first Width line under the first header wins over WIDTH=2 and the later Width=3.
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), 1);
  // Height appears only under the later [main] header and reads as the default 0.
  EXPECT_EQ(IniReadInteger(u"Main", u"Height", 0, file), 0);
  // The write changes only the first Width line and leaves every other line as it was.
  IniWriteInteger(u"Main", u"Width", 9, file);
  EXPECT_EQ(ReadFileBytes(path), "[Main]\nWidth=9\nWIDTH=2\n[main]\nWidth=3\nHeight=4\n");

  // A binary file reads as defaults and takes the entry at its end.
  std::string binary;
  // Fills 2000 bytes by stepping through values 31 apart, with each '[' replaced by zero, so that
  // no section header can start anywhere in the data.
  for (int i = 0; i < 2000; ++i)
    binary += static_cast<char>((i * 31 + 7) % 256 == '[' ? 0 : (i * 31 + 7) % 256);
  WriteFileBytes(path, binary);
  EXPECT_EQ(IniReadString(u"Main", u"Width", u"fallback", file), u"fallback");
  IniWriteInteger(u"Main", u"Width", 640, file);
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), 640);
  // The binary bytes are kept as they were, and the new section follows them.
  EXPECT_EQ(ReadFileBytes(path).substr(0, binary.size()), binary);

  // A folder in place of the file.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  // A directory now has the settings file's name. Reads must give defaults, and writes must leave
  // it a directory.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(IniReadString(u"Main", u"Width", u"fallback", file), u"fallback");
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 5, file), 5);
  EXPECT_TRUE(IniReadBool(u"Main", u"Width", true, file));
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"fallback", file), u"fallback");
  IniWriteString(u"Main", u"Width", u"1", file);
  IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  // A FileName that names no file at all.
  EXPECT_EQ(IniReadString(u"Main", u"Width", u"fallback", u"/"), u"fallback");
  // The root directory and a path through folders that do not exist: reads give the default, and
  // writes create no folders.
  IniWriteString(u"Main", u"Width", u"1", u"/");
  IniWriteString(u"Main", u"Width", u"1", FromUtf8(scratch / "no/such/folder/Test.INI"));
  EXPECT_FALSE(FileExists(scratch / "no"));
}

TEST_F(IniVerklyTest, ReadOnlyFolderKeepsTheEarlierValues) {
  const std::string old = "[Main]\nWidth=640\nPassword=older\n";
  WriteFileBytes(path, old);
  // This makes the key file exist beforehand, so that later only the folder's permissions stop the
  // writes. The next line then restores the old content, since this write added Other.
  IniWriteProtectedString(u"Main", u"Other", u"x", file);  // the key file exists beforehand
  WriteFileBytes(path, old);
  // Mode 0555 removes write permission on the folder, so no file can be created or renamed in it.
  ASSERT_EQ(::chmod(scratch.Path().c_str(), 0555), 0);
  RunBoundByFilePermissions([&] {
    IniWriteInteger(u"Main", u"Width", 800, file);
    IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
    IniWriteBool(u"Main", u"New", true, file);
    // Inside the read-only folder, reads still give the earlier values, and the new key stays
    // absent.
    EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), 640);
    EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"older");
    EXPECT_FALSE(IniReadBool(u"Main", u"New", false, file));
  });
  // Write permission is restored before the bytes are checked.
  ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
  EXPECT_EQ(ReadFileBytes(path), old);

  // With mode 0 the file can be neither read nor written. Reads give defaults, and the write
  // leaves the content as it was.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  RunBoundByFilePermissions([&] {
    EXPECT_EQ(IniReadInteger(u"Main", u"Width", 5, file), 5)
        << "an unreadable file reads as defaults";
    IniWriteInteger(u"Main", u"Width", 800, file);
  });
  // The file is made readable again so its bytes can be compared.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(path), old);
}

// Writes that change different keys keep all the others, whether they run one after another or at
// the same time.
TEST_F(IniVerklyTest, TwoProgramsWritingTheirOwnEntriesKeepEachOthers) {
  // One after the other, as two programs exiting in turn.
  IniWriteInteger(u"Main", u"Width", 640, file);
  IniWriteString(u"Main", u"RemoteHost", u"chat.lan", file);
  IniWriteInteger(u"Main", u"Height", 480, file);
  IniWriteProtectedString(u"Main", u"Password", u"hemligt", file);
  EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0, file), 640);
  EXPECT_EQ(IniReadString(u"Main", u"RemoteHost", u"", file), u"chat.lan");
  EXPECT_EQ(IniReadInteger(u"Main", u"Height", 0, file), 480);
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"hemligt");

  // At the same moment.
  auto writer = [&](const char* prefix) {
    // Each writer stores 30 keys under its own prefix, with values 0 to 29.
    for (int i = 0; i < 30; ++i)
      IniWriteInteger(u"Main", FromUtf8(prefix + std::to_string(i)), i, file);
  };
  // Threads: two writers standing in for two programs that share the settings file.
  std::thread first(writer, "Server"), second(writer, "Client");
  first.join();
  second.join();
  // All 60 keys must read back. The default -1 shows a missing key apart from the stored value 0.
  for (const char* prefix : {"Server", "Client"})
    for (int i = 0; i < 30; ++i)
      EXPECT_EQ(IniReadInteger(u"Main", FromUtf8(prefix + std::to_string(i)), -1, file), i);
  // The entry written before the threads started also survives.
  EXPECT_EQ(IniReadString(u"Main", u"RemoteHost", u"", file), u"chat.lan");
}

}  // namespace
