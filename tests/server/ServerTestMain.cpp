// main() of the server's window and protocol tests. Each test process gets a network of its
// own (port 4080 is free in it) and runs from a copy of this program in a fresh folder, so the
// settings file beside the program file and the key file are its own: the tests run in
// parallel without meeting each other.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "PrivateNetwork.h"
#include "forms/Application.h"

namespace {

constexpr const char* kRelocated = "TOLLOS_TEST_FOLDER";

bool Listing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return true;
  return false;
}

// Copies this program into a fresh folder and runs the copy in place of this process.
int Relocate(char** argv) {
  char pattern[] = "/tmp/tollos-test.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string folder = pattern;
  std::string copy = folder + "/server_tests";
  std::error_code failure;
  std::filesystem::copy_file(std::filesystem::canonical("/proc/self/exe"), copy, failure);
  if (failure) return std::fprintf(stderr, "cannot copy the test program: %s\n", failure.message().c_str()), 1;
  setenv(kRelocated, folder.c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  execv(copy.c_str(), argv);
  std::perror("execv");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Listing(argc, argv) && !std::getenv(kRelocated)) {
    if (!EnterPrivateNetwork()) return 1;
    return Relocate(argv);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  Application->Initialize(argc, argv);
  int result = RUN_ALL_TESTS();
  if (const char* folder = std::getenv(kRelocated)) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return result;
}
