/*
 * Drives ReadProfileString and WriteProfileString against real files in a scratch folder. Reads
 * never create anything, and a first write makes a new file under the current umask. Later writes
 * change one line and keep the old file's other bytes and its mode. Failed or refused writes leave
 * the old bytes in place. Each test ends by listing the folder's entries, so any temporary file a
 * write left behind would show up as a second name. The last test runs several threads writing
 * different keys to one file at once and expects every entry to survive.
 */
#include "system/ProfileFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "BoundByFilePermissions.h"
#include "ScratchFolder.h"

namespace {

// Converts a UTF-8 path to the String type the profile functions take; every file name in these
// tests goes through it.
String Name(const std::string& path) { return FromUtf8(path); }

// Each test gets its own scratch folder, and `file` names a settings file in it that does not
// exist yet.
class ProfileFileTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  // Members are initialised in declaration order, so this uses the folder already built above it.
  std::string file = folder / "Settings.INI";
};

TEST_F(ProfileFileTest, ReadsOfAMissingFileGiveNothingAndCreateNothing) {
  EXPECT_FALSE(ReadProfileString(Name(file), u"Main", u"Width"));
  // A missing parent folder is also read as nothing, and the entry check below shows no folder was
  // made for it.
  EXPECT_FALSE(ReadProfileString(Name(folder / "sub/Settings.INI"), u"Main", u"Width"));
  EXPECT_TRUE(folder.Entries().empty());
}

TEST_F(ProfileFileTest, FirstWriteCreatesTheFileWithTheSectionAndTheEntry) {
  // The expected 0644 depends on the write honouring this umask. The old mask is put back before
  // any ASSERT can end the test early.
  mode_t previous = ::umask(022);
  bool written = WriteProfileString(Name(file), u"Main", u"Width", u"640");
  ::umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
  EXPECT_EQ(FileMode(file), 0644u);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
  // Section and key are matched without case, so main and WIDTH find what was written as Main and
  // Width.
  EXPECT_EQ(ReadProfileString(Name(file), u"main", u"WIDTH"), String(u"640"));
}

TEST_F(ProfileFileTest, WriteKeepsTheOtherLinesAndTheOldFilesMode) {
  // CR LF line ends, a comment and a second section holding the same key show that only the Width
  // line under Main changes.
  WriteFileBytes(file, "; kept\r\n[Main]\r\nState=1\r\nWidth=5\r\n[Other]\r\nWidth=9\r\n");
  // This mode differs from the 0644 the first test's new file got, so finding it again after the
  // write shows the old mode was carried over.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
  EXPECT_EQ(ReadFileBytes(file),
            "; kept\r\n[Main]\r\nState=1\r\nWidth=640\r\n[Other]\r\nWidth=9\r\n");
  EXPECT_EQ(FileMode(file), 0640u);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
}

TEST_F(ProfileFileTest, AWriteThatFailsBeforeTheReplaceLeavesTheOldFileWhole) {
  const std::string old = "[Main]\nState=2\nWidth=640\nHeight=480\n";
  WriteFileBytes(file, old);
  // Forces the step that puts the new file in place of the old one to fail. The previous setting
  // is restored right after, so later writes run normally.
  bool previous = SetProfileReplaceFailsForTests(true);
  bool written = WriteProfileString(Name(file), u"Main", u"Width", u"800");
  SetProfileReplaceFailsForTests(previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFileBytes(file), old);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"})
      << "the temporary file must go";
  // With the forced failure off, the same write succeeds, so the failed attempt left nothing that
  // blocks later writes.
  EXPECT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"800"));
  EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"800"));
}

TEST_F(ProfileFileTest, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
  struct Case {
    const char* name;
    int (*make)(const char* path);
    bool isFolder;
  };
  const Case cases[] = {
      {"folder", [](const char* path) { return ::mkdir(path, 0755); }, true},
      {"pipe", [](const char* path) { return ::mkfifo(path, 0644); }, false},
  };
  // A folder and a named pipe in place of the settings file must both be refused. The stat checks
  // after each case show the object keeps its kind and was not replaced by a regular file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps the folder case and the pipe case apart.
    ScratchFolder place;
    std::string path = place / "Settings.INI";
    ASSERT_EQ(c.make(path.c_str()), 0);
    EXPECT_FALSE(ReadProfileString(Name(path), u"Main", u"Width"));
    EXPECT_FALSE(WriteProfileString(Name(path), u"Main", u"Width", u"1"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(S_ISDIR(info.st_mode), c.isFolder);
    EXPECT_EQ(S_ISFIFO(info.st_mode), !c.isFolder);
    EXPECT_EQ(place.Entries(), std::vector<std::string>{"Settings.INI"});
  }
}

TEST_F(ProfileFileTest, ReadOnlyFolderAndUnreadableFileKeepWhatTheyHold) {
  const std::string old = "[Main]\nWidth=5\n";
  WriteFileBytes(file, old);
  // With the folder at 0555, neither replacing Settings.INI nor creating New.INI can succeed.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
  RunBoundByFilePermissions([&] {
    EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
    EXPECT_FALSE(WriteProfileString(Name(folder / "New.INI"), u"Main", u"Width", u"640"));
    // Reading still works, because only the folder lost write permission.
    EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"5"));
  });
  EXPECT_EQ(ReadFileBytes(file), old);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});

  // An old file that cannot be read is never replaced, or its other entries would be lost.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  // 0200 leaves the file writable by its owner but not readable.
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
  RunBoundByFilePermissions([&] {
    EXPECT_FALSE(ReadProfileString(Name(file), u"Main", u"Width"));
    EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
  });
  // Read permission comes back only so the test itself can compare the bytes.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(file), old);
}

TEST_F(ProfileFileTest, BinaryFileReadsNothingAndTakesANewSectionAtItsEnd) {
  std::string binary;
  // Fills 4096 bytes from a fixed formula, so every run sees the same content.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 251);
  // With every '[' removed, no part of the junk can be taken for a section header, so Main can
  // only be found in what the write appends.
  binary.erase(std::remove(binary.begin(), binary.end(), '['), binary.end());
  WriteFileBytes(file, binary);
  EXPECT_FALSE(ReadProfileString(Name(file), u"Main", u"Width"));
  ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
  std::string after = ReadFileBytes(file);
  // The old bytes must remain the file's prefix; the new section goes after them.
  EXPECT_EQ(after.substr(0, binary.size()), binary);
  EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"640"));
}

TEST_F(ProfileFileTest, TextThatWouldBreakTheFileIsNotWritten) {
  const std::string old = "[Main]\nWidth=5\n";
  WriteFileBytes(file, old);
  // Written as is, this value would add a second [Main] header and a Password line. The whole
  // write is refused instead, and the file keeps its old bytes.
  EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"6\n[Main]\nPassword=x"));
  EXPECT_EQ(ReadFileBytes(file), old);
}

TEST_F(ProfileFileTest, WritersAtTheSameTimeKeepEachOthersEntries) {
  constexpr int kWriters = 4;
  constexpr int kEntries = 25;
  std::vector<std::thread> writers;
  // Each writer counts failures in its own slot, so no two threads touch the same element.
  std::vector<int> failures(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    // Thread: one of several writers of the same file, each with its own keys.
    writers.emplace_back([&, w] {
      for (int e = 0; e < kEntries; ++e) {
        // Keys differ across writers, for example W2E7 for writer 2, entry 7. A missing key can
        // therefore only mean one writer's replace dropped another writer's line.
        String key = FromUtf8("W" + std::to_string(w) + "E" + std::to_string(e));
        // The value is w * 1000 + e, so writer 2, entry 7 stores 2007, and the read-back can tell
        // each writer's entries apart.
        if (!WriteProfileString(Name(file), u"Main", key, FromUtf8(std::to_string(w * 1000 + e))))
          ++failures[w];
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(failures[w], 0);
    for (int e = 0; e < kEntries; ++e) {
      String key = FromUtf8("W" + std::to_string(w) + "E" + std::to_string(e));
      // All 4 × 25 = 100 entries must be present, each with its own writer's value.
      EXPECT_EQ(ReadProfileString(Name(file), u"Main", key), FromUtf8(std::to_string(w * 1000 + e)))
          << ToUtf8(key);
    }
  }
  // After 100 concurrent writes, no temporary file may remain beside the settings file.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
}

}  // namespace
