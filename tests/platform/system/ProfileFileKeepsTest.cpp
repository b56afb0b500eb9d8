// What a settings file holds survives every write, whatever the file is like: one row per
// kind of file that used to lose or damage data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// Converts a file system path to the String the profile functions take. The 8-bit name row depends
// on the profile functions mapping that String back to the same bytes.
String Name(const std::string& path) { return FromFileSystem(path); }

// Text as UTF-16 bytes of the given order, without a byte-order mark.
std::string Utf16BytesWithoutMark(std::u16string_view text, bool littleEndian) {
  std::string bytes;
  // Splits each code unit into its low and high byte. For example, u'A' (0x0041) gives 41 00
  // little-endian and 00 41 big-endian. A surrogate pair is written as its two units, each split
  // the same way.
  for (char16_t unit : text) {
    char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// An access ACL as the kernel stores it in "system.posix_acl_access": the owner, the group
// and others with the permissions of Mode, plus the user Uid with read and write.
std::string AclGrantingWrite(uid_t uid, unsigned mode) {
  std::string acl;
  // Appends a value one byte at a time, low byte first, so the layout does not depend on the
  // host's byte order.
  auto put = [&acl](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // Each entry takes 8 bytes: a 2-byte tag, 2-byte permissions and a 4-byte id.
  auto entry = [&put](uint16_t tag, uint16_t perm, uint32_t id) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  };
  put(2, 4);                                 // version
  // The permission triples are taken from Mode. For 0640 the owner gets 6, the owning group 4 and
  // others 0.
  entry(0x01, (mode >> 6) & 7, 0xFFFFFFFF);  // owner
  // The named user gets read and write (6) whatever Mode says.
  entry(0x02, 6, uid);                       // the named user
  entry(0x04, (mode >> 3) & 7, 0xFFFFFFFF);  // owning group
  // The mask caps the named user and group entries, and the kernel shows it as the group bits of
  // the file's mode.
  entry(0x10, 6, 0xFFFFFFFF);                // mask
  entry(0x20, mode & 7, 0xFFFFFFFF);         // others
  return acl;
}

// Reads an extended attribute without following a final symbolic link. A missing attribute or any
// error, including a value over 4096 bytes, gives nullopt, so comparing two results also compares
// absence.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<size_t>(size));
  return value;
}

// The fields the rows compare before and after a write. The inode shows whether the file was
// replaced, blocks whether a sparse file was filled in, and changed, which holds the modification
// time, whether the file was touched at all.
struct Stat {
  ino_t inode;
  nlink_t links;
  blkcnt_t blocks;
  off_t size;
  timespec changed;
};
// Uses lstat, so a link reports on itself. A failed call is recorded as a test failure and returns
// zeroed fields.
Stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_nlink, info.st_blocks, info.st_size, info.st_mtim};
}

// Text as UTF-16 bytes of the given order, behind their byte-order mark.
std::string Utf16Bytes(std::u16string_view text, bool littleEndian) {
  // Puts FF FE before little-endian text and FE FF before big-endian text, the UTF-16 byte-order
  // marks.
  return (littleEndian ? "\xFF\xFE" : "\xFE\xFF") + Utf16BytesWithoutMark(text, littleEndian);
}

// Sets both access and modification time to now minus age. For example, 120 s makes a file two
// minutes old, past the one-minute limit the temporary-file row checks.
void SetAge(const std::string& path, std::chrono::seconds age) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= static_cast<time_t>(age.count());
  times[1] = times[0];
  // utimensat takes the access time first and the modification time second. Flag 0 follows a
  // symbolic link.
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
  // The 07777 mask keeps the permission, set-id and sticky bits and drops the file type.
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
         // 0444 leaves no one a write bit, while the folder itself stays writable.
         ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         // Both writes, one changing a key and one adding a key, must fail under
         // RunBoundByFilePermissions. Afterwards the bytes, the 0444 mode and the folder's single
         // entry show that no replacement or temporary file was left.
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
         // A relative target, resolved from the link's own folder, so the write must follow it the
         // way the kernel does.
         ASSERT_EQ(::symlink("real/Target.INI", file.c_str()), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
         struct stat info {};
         ASSERT_EQ(::lstat(file.c_str(), &info), 0);
         // The link must still be a link, not replaced by a plain file.
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(ReadFileBytes(folder / "real/Target.INI"),
                   "; mine\n[Main]\nWidth=640\nHeight=480\n");
         // No temporary file stays beside the target, and the comment line above the section is
         // kept.
         EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"Target.INI"});
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Height"), String(u"480"));
       }},
      {"a link of another user in a folder not theirs is not followed",
       [](const ScratchFolder& folder, const std::string& file) {
         WriteFileBytes(folder / "Target.INI", "root:x:0:0\n");
         ASSERT_EQ(::symlink("Target.INI", file.c_str()), 0);
         // Gives the link an owner other than the effective user (euid + 4321) while this user
         // owns the folder. The write must then refuse to go through it and leave the target's
         // bytes as they were.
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
         // An absolute target that does not exist yet. The write must create Elsewhere.INI and
         // keep Settings.INI a link.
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
         // Needs root. If it fails, the fatal failure ends the whole loop.
         ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0)
             << "the row needs the right to give files away (root)";
         ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
       },
       [](const ScratchFolder&, const std::string& file) {
         // However the write produces the new text, the file must keep uid 4321, gid 4322 and mode
         // 0600 afterwards.
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         Owner after = OwnerOf(file);
         EXPECT_EQ(after.uid, 4321u);
         EXPECT_EQ(after.gid, 4322u);
         EXPECT_EQ(after.mode, 0600u);
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
       }},
      {"lines that are no UTF-8 read as Latin-1 and keep their bytes",
       [](const ScratchFolder&, const std::string& file) {
         // A lone 0xF6 byte is not valid UTF-8, so these lines are read as Latin-1 ö.
         WriteFileBytes(file, "[Main]\nUserName=Bj\xf6rk\nPassword=gl\xf6gg\n");
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"UserName"), String(u"Bj\u00f6rk"));
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Password"), String(u"gl\u00f6gg"));
         // Writing an unrelated key, and rewriting UserName with its same value, must leave the
         // Latin-1 bytes as they were. The new key goes at the end of Main.
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"UserName", u"Bj\u00f6rk"));
         EXPECT_EQ(ReadFileBytes(file),
                   "[Main]\nUserName=Bj\xf6rk\nPassword=gl\xf6gg\nWidth=640\n");
         // A changed value is written in UTF-8, so å becomes C3 A5, while the other Latin-1 lines
         // keep their bytes. One file may therefore mix both encodings.
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Password", u"\u00e5ngest"));
         EXPECT_EQ(ReadFileBytes(file),
                   "[Main]\nUserName=Bj\xf6rk\nPassword=\xc3\xa5ngest\nWidth=640\n");
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Password"), String(u"\u00e5ngest"));
       }},
      {"CR alone ends lines, and new lines take it",
       [](const ScratchFolder&, const std::string& file) {
         // There is no LF anywhere, so CR is the only line ending.
         WriteFileBytes(file, "; note\r[Main]\rState=Normal\r");
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"State"), String(u"Normal"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         // A section that does not exist yet is appended after Main's last line, and its lines
         // also end in CR.
         ASSERT_TRUE(WriteProfileString(Name(file), u"Other", u"A", u"1"));
         EXPECT_EQ(ReadFileBytes(file), "; note\r[Main]\rState=Normal\rWidth=640\r[Other]\rA=1\r");
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"640"));
       }},
      {"UTF-16LE with its mark is read and stays UTF-16LE",
       [](const ScratchFolder&, const std::string& file) {
         // The value holds a letter outside ASCII and a character outside the BMP, which is stored
         // as a surrogate pair.
         WriteFileBytes(file, Utf16Bytes(u"[Main]\r\nUserName=\u00c5sa \U0001F600\r\n", true));
       },
       [](const ScratchFolder&, const std::string& file) {
         // Section and key names match without regard to case, so "main" and "USERNAME" find
         // [Main] UserName.
         EXPECT_EQ(ReadProfileString(Name(file), u"main", u"USERNAME"),
                   String(u"\u00c5sa \U0001F600"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         // New keys are written in UTF-16LE with the file's CRLF endings, after the keys already
         // there.
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Password", u"\u65e5"));
         EXPECT_EQ(
             ReadFileBytes(file),
             Utf16Bytes(
                 u"[Main]\r\nUserName=\u00c5sa \U0001F600\r\nWidth=640\r\nPassword=\u65e5\r\n",
                 true));
       }},
      {"UTF-16BE with its mark is read and stays UTF-16BE, an unpaired surrogate kept",
       [](const ScratchFolder&, const std::string& file) {
         // 0xDC00 alone is a low surrogate with no high one before it, so no conversion to UTF-8
         // could carry it. The rewrite must keep that unit as it is.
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
         // An exclusive flock on the folder itself acts as another writer holding the profile's
         // folder.
         int held = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
         ASSERT_GE(held, 0);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
         // Thread: another writer that lets the folder go once this write waits for it.
         std::thread other([held, writer = CurrentThreadId()] {
           // Waits until the writer thread is seen waiting, and only then closes the descriptor,
           // which releases the lock.
           EXPECT_TRUE(WaitUntilAsleepIn(writer, kSleepCalls)) << "the write never waited";
           ::close(held);
         });
         // Returns only after the lock was released during its wait, so it must succeed.
         bool written = WriteProfileString(Name(file), u"Main", u"Width", u"640");
         other.join();
         EXPECT_TRUE(written);
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
       }},
      {"temporary files of killed writers go once a minute old; fresh ones and others' stay",
       [](const ScratchFolder& folder, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         // Four files are aged 120 s. Two are Settings.INI temporaries with a 12-character tail,
         // one has the tail "old", and one belongs to Other.INI.
         for (const char* name :
              {".Settings.INI.tmp-0123456789ab", ".Settings.INI.tmp-ba9876543210",
               ".Settings.INI.tmp-old", ".Other.INI.tmp-0123456789ab"}) {
           WriteFileBytes(folder / name, "half");
           SetAge(folder / name, 120s);
         }
         // Same name pattern as the first two, but left fresh, like a write still in progress.
         WriteFileBytes(folder / ".Settings.INI.tmp-00000000cafe", "being written");
       },
       [](const ScratchFolder& folder, const std::string& file) {
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         // Only the two aged Settings.INI temporaries with the 12-character tail are removed. The
         // odd tail, the other file's temporary and the fresh one stay, listed in sorted order.
         EXPECT_EQ(folder.Entries(),
                   (std::vector<std::string>{".Other.INI.tmp-0123456789ab",
                                             ".Settings.INI.tmp-00000000cafe",
                                             ".Settings.INI.tmp-old", "Settings.INI"}));
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
       }},
      {"a file without any write bit is never replaced, even by root",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         // Runs without RunBoundByFilePermissions, so even a process allowed to override
         // permissions must refuse a file with no write bit.
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=5\n");
         EXPECT_EQ(FileMode(file), 0400u);
         EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
         // With the owner's write bit alone (0200) the file is no longer refused.
         ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
         EXPECT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"))
             << "one write bit is enough";
       }},
      {"a folder and a file named in an 8-bit encoding are read and written under those names",
       [](const ScratchFolder& folder, const std::string&) {
         // 0xE9 and 0xF6 are single Latin-1 bytes and not valid UTF-8, so these names survive only
         // if the round trip through String gives back the same bytes.
         ASSERT_EQ(::mkdir((folder / "caf\xe9").c_str(), 0755), 0);
         WriteFileBytes(folder / "caf\xe9/Toll\xf6.INI", "[Main]\nUserName=ann\n");
       },
       [](const ScratchFolder& folder, const std::string&) {
         const String name = FromFileSystem(folder / "caf\xe9/Toll\xf6.INI");
         EXPECT_EQ(ReadProfileString(name, u"Main", u"UserName"), String(u"ann"));
         ASSERT_TRUE(WriteProfileString(name, u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(folder / "caf\xe9/Toll\xf6.INI"),
                   "[Main]\nUserName=ann\nWidth=640\n");
         // No extra entry sits beside the folder, and no renamed copy of the file was left.
         EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"caf\xe9"}));
         EXPECT_EQ(FolderEntries(folder / "caf\xe9"), std::vector<std::string>{"Toll\xf6.INI"});
       }},
      {"an ACL and a user attribute stay on the file, so what they grant stays granted",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
         // With the ACL, the mode of 0640 still lets user 4321 read and write. This setup needs a
         // file system that stores ACLs and user attributes, and either failing ends the loop.
         const std::string acl = AclGrantingWrite(4321, 0640);
         ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                   0)
             << "the scratch folder's file system takes no ACLs";
         ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "by hand", 7, 0), 0)
             << "the scratch folder's file system takes no user attributes";
       },
       [](const ScratchFolder& folder, const std::string& file) {
         // Read back before the write, so the comparison is with what the kernel stored, not with
         // the bytes given to setxattr.
         const std::optional<std::string> acl = Attribute(file, "system.posix_acl_access");
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=640\n");
         EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
         EXPECT_EQ(Attribute(file, "user.origin"), std::string("by hand"));
         // The mask entry is 6, so the group bits read back as 6 and the mode is 0660, not the
         // 0640 set by chmod.
         EXPECT_EQ(FileMode(file), 0660u) << "the group bits show the ACL's mask";
         EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
       }},
      {"an attribute the new file cannot take drops the write",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         // A file capability (version 2, CAP_NET_BIND_SERVICE): only CAP_SETFCAP may set one.
         const unsigned char cap[20] = {0, 0, 0, 2, 0, 4};
         ASSERT_EQ(::setxattr(file.c_str(), "security.capability", cap, sizeof cap, 0), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         // Without CAP_SETFCAP a new file could not be given the capability. The write must
         // therefore fail rather than drop the attribute.
         const std::optional<std::string> cap = Attribute(file, "security.capability");
         const Stat before = StatOf(file);
         RunWithoutCapability(CAP_SETFCAP, [&] {
           EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         });
         EXPECT_EQ(ReadFileBytes(file), "[Main]\nWidth=5\n");
         // The same inode shows the original was not replaced, and the folder listing shows no
         // temporary file was left.
         EXPECT_EQ(StatOf(file).inode, before.inode);
         EXPECT_EQ(Attribute(file, "security.capability"), cap);
         EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
       }},
      {"a file with a second hard link is written in place: both names see the new text",
       [](const ScratchFolder& folder, const std::string& file) {
         WriteFileBytes(file, "; shared\n[Main]\nWidth=5000\n");
         // Gives the same inode a second name, so a write that replaced the file under
         // Settings.INI alone would split the two names.
         ASSERT_EQ(::link(file.c_str(), (folder / "Other.INI").c_str()), 0);
       },
       [](const ScratchFolder& folder, const std::string& file) {
         const Stat before = StatOf(file);
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         // The second write goes through the other name and must land in the same text.
         ASSERT_TRUE(WriteProfileString(Name(folder / "Other.INI"), u"Main", u"Height", u"480"));
         const Stat after = StatOf(file);
         // The same inode, a link count of 2 and identical bytes under both names show the shared
         // file was rewritten in place.
         EXPECT_EQ(after.inode, before.inode);
         EXPECT_EQ(after.links, 2u);
         EXPECT_EQ(ReadFileBytes(file), "; shared\n[Main]\nWidth=640\nHeight=480\n");
         EXPECT_EQ(ReadFileBytes(folder / "Other.INI"), ReadFileBytes(file));
         EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"Other.INI", "Settings.INI"}));
       }},
      {"UTF-16LE without a mark is read and stays UTF-16LE without one",
       [](const ScratchFolder&, const std::string& file) {
         // There is no mark, so only the layout of the bytes can reveal UTF-16LE, and the rewrite
         // must not add a mark.
         WriteFileBytes(file, Utf16BytesWithoutMark(u"[Main]\r\nUserName=\u00c5sa\r\n", true));
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"UserName"), String(u"\u00c5sa"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(file),
                   Utf16BytesWithoutMark(u"[Main]\r\nUserName=\u00c5sa\r\nWidth=640\r\n", true));
       }},
      {"UTF-16BE without a mark is read and stays UTF-16BE without one",
       [](const ScratchFolder&, const std::string& file) {
         // The first line holds a character outside Latin-1, so not every high byte in the file is
         // zero.
         WriteFileBytes(file, Utf16BytesWithoutMark(u"; \u65e5\n[Main]\nWidth=5\n", false));
       },
       [](const ScratchFolder&, const std::string& file) {
         EXPECT_EQ(ReadProfileString(Name(file), u"Main", u"Width"), String(u"5"));
         ASSERT_TRUE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(file),
                   Utf16BytesWithoutMark(u"; \u65e5\n[Main]\nWidth=640\n", false));
       }},
      {"what looks like UTF-16 without a mark but is no text is left byte for byte",
       [](const ScratchFolder&, const std::string& file) {
         // A NUL character, then an odd last byte: no UTF-16 text either way.
         WriteFileBytes(file,
                        Utf16BytesWithoutMark(u"[Main]\nWidth=5\n" + String(1, u'\0'), true) + "x");
       },
       [](const ScratchFolder&, const std::string& file) {
         const std::string old = ReadFileBytes(file);
         // The NUL and the odd length make the file unreadable. The read gives a result that tests
         // false, and the write refuses to touch the file.
         EXPECT_FALSE(ReadProfileString(Name(file), u"Main", u"Width"));
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(file), old);
         // Dropping the trailing byte makes the length even, but the NUL still keeps the file from
         // counting as text.
         WriteFileBytes(file, old.substr(0, old.size() - 1));  // even, but still the NUL
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_EQ(ReadFileBytes(file), old.substr(0, old.size() - 1));
       }},
      {"a file over 1 MiB is no settings file: nothing read, left untouched and sparse, said once",
       [](const ScratchFolder&, const std::string& file) {
         WriteFileBytes(file, "[Main]\nWidth=5\n");
         // Extends the 15-byte text to 50 << 20 bytes. The size is then over the 1 MiB limit while
         // only the first block holds data.
         ASSERT_EQ(::truncate(file.c_str(), 50 << 20), 0);  // a hole of 50 MiB after the text
       },
       [](const ScratchFolder& folder, const std::string& file) {
         const Stat before = StatOf(file);
         ::testing::internal::CaptureStderr();
         EXPECT_FALSE(ReadProfileString(Name(file), u"Main", u"Width"));
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
         EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
         // stderr covers the read and both writes, so the number of messages about the file can be
         // counted.
         const std::string said = ::testing::internal::GetCapturedStderr();
         const Stat after = StatOf(file);
         EXPECT_EQ(after.inode, before.inode);
         EXPECT_EQ(after.size, before.size);
         // Equal block counts, and a modification time equal to the nanosecond, show the file was
         // neither filled in nor rewritten.
         EXPECT_EQ(after.blocks, before.blocks) << "still as sparse as it was";
         EXPECT_EQ(after.changed.tv_sec, before.changed.tv_sec);
         EXPECT_EQ(after.changed.tv_nsec, before.changed.tv_nsec);
         EXPECT_EQ(ReadFileBytes(file).substr(0, 15), "[Main]\nWidth=5\n");
         EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.INI"});
         EXPECT_NE(said.find(file), std::string::npos) << said;
         // find and rfind return the same position only when the path appears exactly once in the
         // captured text.
         EXPECT_EQ(said.find(file), said.rfind(file)) << "once, not at every call: " << said;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own folder, so files left by one row cannot affect the next.
    ScratchFolder folder;
    const std::string file = folder / "Settings.INI";
    row.arrange(folder, file);
    // A fatal failure in arrange, such as a missing right to chown or a file system without ACLs,
    // ends the test here, and the later rows do not run either.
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
  // No thread releases this lock, so the first write waits out its full limit.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // a stopped writer of another process

  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Width", u"640"));
  auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows the write waited the whole 2 s. The upper bound only catches a write
  // that hangs.
  EXPECT_GE(waited, 2000ms);
  EXPECT_LT(waited, 30s);

  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteProfileString(Name(file), u"Main", u"Height", u"480"));
  // While the same lock stays held, the next write must fail within 1000 ms instead of waiting
  // another 2 s.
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
