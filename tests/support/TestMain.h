#pragma once
// What a test binary does around its tests beyond the options its build target gives the one
// test main (tollo_test_main in tests/CMakeLists.txt): one static TestMainHooks object in a
// test file of the binary, for the few binaries that start an X server of their own or serve
// their own tests as a child process.
#include <optional>

struct TestMainHooks {
  // First of all, with the whole command line: a value ends the process with it (the binary
  // run as a child process by its own tests).
  std::optional<int> (*ChildMode)(int argc, char** argv) = nullptr;
  // After the network and the program folder, before the application object, never when the
  // tests are only listed: false ends the run failed (an X server that did not start).
  bool (*SetUp)() = nullptr;
  // After the tests, once the application object is gone.
  void (*TearDown)() = nullptr;

  // Registers these as the binary's hooks; one object per binary.
  explicit TestMainHooks(std::optional<int> (*ChildMode)(int, char**), bool (*SetUp)() = nullptr,
                         void (*TearDown)() = nullptr);
};
