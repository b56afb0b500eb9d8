// What a settings file holds survives every write, whatever the file is like: one row per
// kind of file that used to lose or damage data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "BoundByFilePermissions.h"
#include "ScratchFolder.h"
#include "ThreadWaits.h"
#include "system/ProfileFile.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

String Name(const std::string& path) { return FromUtf8(path); }

// Text as UTF-16 bytes of the given order, behind their byte-order mark.
std::string Utf16Bytes(std::u16string_view text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : text) {
    char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

void SetAge(const std::string& path, std::chrono::seconds age) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= static_cast<time_t>(age.count());
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct Owner {
  uid_t uid;
  gid_t gid;
  unsigned mode;
};
Owner OwnerOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
}

// One kind of file: made in a fresh folder, then one write, then what must hold.
struct Row {
  const char* name;
  std::function<void(const ScratchFolder&, const std::string& file)> arrange;
  std::function<void(const ScratchFolder&, const std::string& file)> actAndCheck;
};

TEST(ProfileFileKeepsTest, EveryKindOfFileKeepsWhatItHolds) {
  const Row rows[] = {
      {"a file this user may not write in a writable folder is never replaced",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         RunBoundByFilePermissions([&] {
           EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
           EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
         });
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=5\n");
         EXPECT_EQ(FileMode(file), 0444u);
         EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
       }},
      {"a symbolic link stays and the file it leads to is written",
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_EQ(::mkdir((folder / "real").c_str(), 0755), 0);
         WriteFileBytes(folder / "real/Target.INI", "; mine\n[Main]\nWidth=5\n");
         ASSERT_EQ(::symlink("real/Target.INI", file.c_str()), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
         struct stat info {};
         ASSERT_EQ(::lstat(file.c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(ReadFileBytes(folder / "real/Target.INI"),
                   "; mine\n[Main]\nWidth=640\nHeight=480\n");
         EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"Target.INI"});
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Height"), String(u"480"));
       }},
      {"a link of another user in a folder not theirs is not followed",
       [](const ScratchFolder& folder, const std::string& file) {
         WriteFileBytes(folder / "Target.INI", "root:x:0:0\n");
         ASSERT_EQ(::symlink("Target.INI", file.c_str()), 0);
         ASSERT_EQ(::lchown(file.c_str(), ::geteuid() + 4321, static_cast<gid_t>(-1)), 0)
             << "the row needs the right to give files away (root)";
       },
       [](const ScratchFolder& folder, const std::string& file) {
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(folder / "Target.INI"), "root:x:0:0\n");
         struct stat info {};
         ASSERT_EQ(::lstat(file.c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
       }},
      {"a link to a file not yet there creates that file",
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_EQ(::symlink((folder / "Elsewhere.INI").c_str(), file.c_str()), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         struct stat info {};
         ASSERT_EQ(::lstat(file.c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(ReadFileBytes(folder / "Elsewhere.INI"), "[Main]\nWidth=640\n");
       }},
      {"owner, group and mode of another user's file are kept",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0)
             << "the row needs the right to give files away (root)";
         ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
       },
       [](const ScratchFolder&, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         Owner after = OwnerOf(file);
         EXPECT_EQ(after.uid, 4321u);
         EXPECT_EQ(after.gid, 4322u);
         EXPECT_EQ(after.mode, 0600u);
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
       }},
      {"lines that are no UTF-8 read as Latin-1 and keep their bytes",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nUserName=Bj\xf6rk\nPassword=gl\xf6gg\n");
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"UserName"), String(u"Bj\u00f6rk"));
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Password"), String(u"gl\u00f6gg"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"UserName", u"Bj\u00f6rk"));
         EXPECT_EQ(ReadFileBytes(file),
                   "[Main]\nUserName=Bj\xf6rk\nPassword=gl\xf6gg\nWidth=640\n");
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Password", u"\u00e5ngest"));
         EXPECT_EQ(ReadFileBytes(file),
                   "[Main]\nUserName=Bj\xf6rk\nPassword=\xc3\xa5ngest\nWidth=640\n");
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Password"), String(u"\u00e5ngest"));
       }},
      {"CR alone ends lines, and new lines take it",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "; note\r[Main]\rState=Normal\r");
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"State"), String(u"Normal"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Other", u"A", u"1"));
         EXPECT_EQ(ReadFileBytes(file), "; note\r[Main]\rState=Normal\rWidth=640\r[Other]\rA=1\r");
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"640"));
       }},
      {"UTF-16LE with its mark is read and stays UTF-16LE",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, Utf16Bytes(u"[Main]\r\nUserName=\u00c5sa \U0001F600\r\n", true));
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"main", u"USERNAME"),
                   String(u"\u00c5sa \U0001F600"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Password", u"\u65e5"));
         EXPECT_EQ(
             ReadFileBytes(file),
             Utf16Bytes(
                 u"[Main]\r\nUserName=\u00c5sa \U0001F600\r\nWidth=640\r\nPassword=\u65e5\r\n",
                 true));
       }},
      {"UTF-16BE with its mark is read and stays UTF-16BE, an unpaired surrogate kept",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(
             file,
             Utf16Bytes(u"[Main]\nOdd=" + String(1, char16_t(0xDC00)) + u"\nWidth=5\n", false));
       },
       [](const ScratchFolder&, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(
             ReadFileBytes(file),
             Utf16Bytes(u"[Main]\nOdd=" + String(1, char16_t(0xDC00)) + u"\nWidth=640\n", false));
       }},
      {"a lock let go during the wait: the write goes through",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
       },
       [](const ScratchFolder& folder, const std::string& file) {
         int held = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
         ASSERT_GE(held, 0);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
         // Thread: another writer that lets the folder go once this write waits for it.
         std::thread other([held, writer = CurrentThreadId()] {
           EXPECT_TRUE(WaitUntilAsleepIn(writer, kSleepCalls)) << "the write never waited";
           ::close(held);
         });
         bool written = WriteProfileString(Name(file), u"Main", u"Width", u"640");
         other.join();
         EXPECT_TRUE(written);
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
       }},
      {"temporary files of killed writers go once a minute old; fresh ones and others' stay",
       [](const ScratchFolder& folder, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         for (const char* name :
              {".Settings.INI.tmp-0123456789ab", ".Settings.INI.tmp-ba9876543210",
               ".Settings.INI.tmp-old", ".Other.INI.tmp-0123456789ab"}) {
           WriteFileBytes(folder / name, "half");
           SetAge(folder / name, 120s);
         }
         WriteFileBytes(folder / ".Settings.INI.tmp-00000000cafe", "being written");
       },
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(folder.Entries(),
                   (std::vector<std::string>{".Other.INI.tmp-0123456789ab",
                                             ".Settings.INI.tmp-00000000cafe",
                                             ".Settings.INI.tmp-old", "Settings.INI"}));
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const std::string file = folder / "Settings.INI";
    row.arrange(folder, file);
    if (::testing::Test::HasFatalFailure()) return;
    row.actAndCheck(folder, file);
  }
}

// The one case that waits the whole 2 s; a test of its own, so it runs beside the others.
TEST(ProfileFileKeepsTest, ALockHeldTooLongCostsThatWriteOnlyAndNoFurtherWait) {
  ScratchFolder folder;
  const std::string file = folder / "Settings.INI";
  const std::string old = "[Main]\nWidth=5\n";
  WriteFileBytes(file, old);
  int held = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // a stopped writer of another process

  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2000ms);
  EXPECT_LT(waited, 30s);

  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms)
      << "no second wait while it stays held";
  EXPECT_EQ(ReadFileBytes(file), old);
  EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"5")) << "reads take no lock";

  ::close(held);
  EXPECT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
  EXPECT_TRUE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
  EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\nHeight=480\n");
}

}  // namespace
