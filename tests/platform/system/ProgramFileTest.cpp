/*
 * Checks ProgramFileName against the running test binary, then against ProgramFileService objects
 * installed with SetProgramFileServiceForTests. Each install returns the service it displaced, so
 * installs can be nested and undone in reverse order.
 */
#include "system/ProgramFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "system/ProgramFileService.h"

TEST(ProgramFileTest, NamesTheRunningExecutableByItsFullPath) {
  std::string path = ToUtf8(ProgramFileName());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // The binary running these tests is named system_tests.
  EXPECT_TRUE(path.ends_with("/system_tests")) << path;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

namespace {

// Always answers with the path it was built with, so the test can tell which installed service
// ProgramFileName asked.
class NamedProgram : public ProgramFileService {
 public:
  explicit NamedProgram(String Path) : path(std::move(Path)) {}
  String ProgramFileName() override { return path; }
  String path;
};

}  // namespace

TEST(ProgramFileTest, AnInstalledServiceAnswersUntilThePreviousOneIsPutBack) {
  const String real = ProgramFileName();
  NamedProgram outer(u"/srv/outer/TolloS"), inner(u"/srv/inner/Tollo");

  EXPECT_EQ(SetProgramFileServiceForTests(&outer), nullptr) << "the real one was installed";
  EXPECT_EQ(ProgramFileName(), u"/srv/outer/TolloS");
  ProgramFileService* previous = SetProgramFileServiceForTests(&inner);
  EXPECT_EQ(previous, &outer);
  String seenByAnotherThread;
  // A thread started after the install sees the installed service too, not only the thread that
  // installed it.
  std::thread([&] { seenByAnotherThread = ProgramFileName(); }).join();
  EXPECT_EQ(seenByAnotherThread, u"/srv/inner/Tollo");

  EXPECT_EQ(SetProgramFileServiceForTests(previous), &inner);
  EXPECT_EQ(ProgramFileName(), u"/srv/outer/TolloS");
  // Installing nullptr hands back the outer service and returns ProgramFileName to the path of the
  // real executable.
  EXPECT_EQ(SetProgramFileServiceForTests(nullptr), &outer);
  EXPECT_EQ(ProgramFileName(), real) << "the path taken at start is back";
}
