/*
 * Checks that ProgramPath gives an absolute path, ending in this test binary's name, that stat
 * finds on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Verkly.h"

TEST(ProgramPathTest, IsTheFullPathOfTheRunningProgram) {
  std::string path = ToUtf8(ProgramPath());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/utility_tests")) << path;
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
}
