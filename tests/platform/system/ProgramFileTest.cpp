#include "system/ProgramFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(ProgramFileTest, NamesTheRunningExecutableByItsFullPath) {
  std::string path = ToUtf8(ProgramFileName());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/system_tests")) << path;
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
  EXPECT_TRUE(S_ISREG(info.st_mode));
}
