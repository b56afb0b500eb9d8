#pragma once
// What the settings tests of both real programs share: an X server of the test's own, a
// scratch folder with this process's key folder in it, and a run of a program from its start
// (the main window up, a box shown before it closed as a user closes it) to a clean exit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "XvfbSession.h"
#include "system/Text.h"

class SettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A visible window of the process as wide as the main window (Main) or narrower (a box).
  std::optional<std::string> WindowOf(pid_t pid, bool main);
  // Closes the box Box with Return, as a user does, until the main window is up.
  ::testing::AssertionResult CloseBoxUntilMainWindow(pid_t pid, const std::string& box);

  // Starts Program and waits until its main window is up (its settings have been read),
  // closing a box shown first.
  ::testing::AssertionResult StartUntilMainWindow(ProgramProcess& program,
                                                  std::vector<std::string> environment,
                                                  bool asOtherUser = false);
  // Ends a run with SIGTERM, as the system does, and expects a clean exit.
  static ::testing::AssertionResult ExitCleanly(ProgramProcess& program);

  // The program's run on a program file replaced while it runs (a package upgrade): the
  // settings stay in the file beside the program, and a plain password is protected at exit.
  void ExpectAReplacedProgramFileKeepsTheSettingsFile(const std::string& binary,
                                                      const std::string& name);

  // The run's variables with their data folder DataHome.
  std::vector<std::string> Environment(const std::string& dataHome) const {
    return ChildEnvironment(DesktopVariables(x_.Display(), dataHome));
  }

  xtest::XvfbSession x_;
  ScratchFolder scratch_;
  std::optional<String> previousFolder_;
};
