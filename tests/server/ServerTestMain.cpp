// main() of the server's window and protocol tests. Each test process gets a network of its
// own (port 4080 is free in it) and a program folder of its own, so the settings file beside
// the program file and the key file are its own: the tests run in parallel without meeting
// each other.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "PrivateNetwork.h"
#include "PrivateProgramFolder.h"
#include "forms/Application.h"

namespace {

bool Listing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Listing(argc, argv) && !EnterPrivateNetwork()) return 1;
  PrivateProgramFolder folder("TolloS");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  Application->Initialize(argc, argv);
  return RUN_ALL_TESTS();
}
