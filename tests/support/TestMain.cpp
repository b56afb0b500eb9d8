// The one main() of every test binary. The binary's build target chooses what it needs before
// its tests run (see tollo_test_main in tests/CMakeLists.txt), each a definition this file is
// compiled with:
//   TOLLO_TEST_NETWORK         1: a network namespace of the process's own, or the run fails;
//                              2: one when the system grants it (loopback serves anyway)
//   TOLLO_TEST_PROGRAM_FOLDER  the program's name: a private program folder for the process
//   TOLLO_TEST_APPLICATION     1: Qt's application object; 2: the forms layer's
//   TOLLO_TEST_PLATFORM        1: offscreen unless the environment names another (CMake's
//                              test discovery runs the binary outside CTest's environment);
//                              2: xcb, on the X server the binary's hooks start
// Listing the tests needs none of them.
#include "TestMain.h"

#include <cstdlib>
#include <gtest/gtest.h>

#if TOLLO_TEST_NETWORK
#include "PrivateNetwork.h"
#endif
#ifdef TOLLO_TEST_PROGRAM_FOLDER
#include "PrivateProgramFolder.h"
#endif
#if TOLLO_TEST_APPLICATION == 1
#include <QApplication>
#elif TOLLO_TEST_APPLICATION == 2
#include "forms/Application.h"
#endif

namespace {

TestMainHooks*& Hooks() {
  static TestMainHooks* hooks = nullptr;
  return hooks;
}

}  // namespace

TestMainHooks::TestMainHooks(std::optional<int> (*ChildMode)(int, char**), bool (*SetUp)(),
                             void (*TearDown)())
    : ChildMode(ChildMode), SetUp(SetUp), TearDown(TearDown) {
  Hooks() = this;
}

int main(int argc, char** argv) {
  const TestMainHooks* hooks = Hooks();
  if (hooks != nullptr && hooks->ChildMode != nullptr) {
    if (std::optional<int> status = hooks->ChildMode(argc, argv)) return *status;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#if TOLLO_TEST_NETWORK == 1
  // Before any thread starts: port 4080 and the settings of each test process are its own.
  if (!EnterPrivateNetwork()) return 1;
#elif TOLLO_TEST_NETWORK == 2
  EnterPrivateNetwork();  // failure ignored: the tests use loopback and free ports anyway
#endif
#ifdef TOLLO_TEST_PROGRAM_FOLDER
  PrivateProgramFolder folder(TOLLO_TEST_PROGRAM_FOLDER);
#endif
  if (hooks != nullptr && hooks->SetUp != nullptr && !hooks->SetUp()) return 1;
#if TOLLO_TEST_PLATFORM == 1
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#elif TOLLO_TEST_PLATFORM == 2
  setenv("QT_QPA_PLATFORM", "xcb", 1);
#endif
  int result = 1;
  {
#if TOLLO_TEST_APPLICATION == 1
    QApplication app(argc, argv);
#elif TOLLO_TEST_APPLICATION == 2
    Application->Initialize(argc, argv);
#endif
    result = RUN_ALL_TESTS();
  }
  if (hooks != nullptr && hooks->TearDown != nullptr) hooks->TearDown();
  return result;
}
