/*
 * Runs a real program under the test's own X server, from its start to a clean exit. SetUp points
 * this process's key folder into the scratch folder, and TearDown restores the one in force
 * before. StartUntilMainWindow starts the program and polls its windows, telling a box from the
 * main window by width alone. If a box comes up first, it is closed with Return until the main
 * window appears. ExitCleanly ends the run with SIGTERM and accepts only a normal exit with code
 * 0. The replaced-program-file check chains these steps, then reads the settings file back.
 */
#include "SettingsEndToEnd.h"

#include <sys/wait.h>

#include <chrono>

#include "INIVerkly.h"
#include "system/ProtectedText.h"
#include "system/ProtectionKey.h"

using namespace std::chrono_literals;

void SettingsEndToEnd::SetUp() {
  ASSERT_TRUE(x_.Ok()) << "Xvfb did not start";
  // Keeps the folder that was in force, so that TearDown can put it back after every test, a
  // failed one included.
  previousFolder_ = SetProtectionKeyFolderForTests(FromUtf8(scratch_ / "first-data/tollo"));
}

void SettingsEndToEnd::TearDown() { SetProtectionKeyFolderForTests(previousFolder_); }

std::optional<std::string> SettingsEndToEnd::WindowOf(pid_t pid, bool main) {
  for (const std::string& w : x_.WindowsOf(pid))
    if (auto g = x_.GeometryOf(w); g && (g->width >= 577) == main) return w;
  return std::nullopt;
}

::testing::AssertionResult SettingsEndToEnd::CloseBoxUntilMainWindow(pid_t pid,
                                                                     const std::string& box) {
  // Each try focuses the box and presses Return again. The loop judges by the outcome, not by the
  // press: it stops once a main-sized window of the process exists, or after 20 s.
  if (WaitFor(
          [&] {
            x_.Xdotool({"windowfocus", "--sync", box});
            x_.Xdotool({"key", "--window", box, "Return"});
            return WindowOf(pid, true).has_value();
          },
          20s))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the box did not close";
}

::testing::AssertionResult SettingsEndToEnd::StartUntilMainWindow(
    ProgramProcess& program, std::vector<std::string> environment, bool asOtherUser) {
  const pid_t pid = program.Start(std::move(environment), asOtherUser);
  if (pid <= 0) return ::testing::AssertionFailure() << "not started";
  std::optional<std::string> box;
  if (!WaitFor(
          [&] {
            box = WindowOf(pid, false);
            // The wait ends on either kind of window, and box keeps the last box seen, which the
            // close step needs.
            return box.has_value() || WindowOf(pid, true).has_value();
          },
          20s))
    return ::testing::AssertionFailure() << "no window";
  // Checked again after the wait: if the main window is up, a box is ignored. Otherwise the box
  // found by the wait is closed.
  if (WindowOf(pid, true)) return ::testing::AssertionSuccess();
  return CloseBoxUntilMainWindow(pid, *box);
}

::testing::AssertionResult SettingsEndToEnd::ExitCleanly(ProgramProcess& program) {
  // nullopt means the process outlived 10 s. A status counts as clean only when the process exited
  // normally, not by a signal, and with code 0.
  std::optional<int> status = program.Terminate(10s);
  if (!status) return ::testing::AssertionFailure() << "did not end within 10 s";
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return ::testing::AssertionFailure() << "ended with status " << *status;
  return ::testing::AssertionSuccess();
}

void SettingsEndToEnd::ExpectAReplacedProgramFileKeepsTheSettingsFile(const std::string& binary,
                                                                      const std::string& name) {
  ProgramProcess program(binary, scratch_ / "program");
  // The plain password is written before the start, so that the exit can be seen to protect it.
  WriteFileBytes(program.SettingsPath(), "[Main]\nUserName=ann\nPassword=secret\n");
  ASSERT_TRUE(StartUntilMainWindow(program, Environment(scratch_ / "data")));
  // The program file is swapped while the program runs, and the exit that follows must still write
  // to the settings file beside it.
  ASSERT_TRUE(program.ReplaceProgramFile());
  ASSERT_TRUE(ExitCleanly(program));

  // Only the program and its one settings file may remain, so no second settings file was made.
  EXPECT_EQ(FolderEntries(scratch_ / "program"), (std::vector<std::string>{name, name + ".INI"}));
  const String file = FromUtf8(program.SettingsPath());
  EXPECT_EQ(IniReadString(u"Main", u"State", u"", file), u"Normal");
  EXPECT_EQ(IniReadString(u"Main", u"UserName", u"", file), u"ann") << "entries of others stay";
  // The run kept its key under the data folder it was given, so the protected password can only be
  // read with that folder as the key folder.
  SetProtectionKeyFolderForTests(FromUtf8(scratch_ / "data/tollo"));
  EXPECT_TRUE(IsProtectedText(IniReadString(u"Main", u"Password", u"", file)))
      << "rewritten protected at exit";
  EXPECT_EQ(IniReadProtectedString(u"Main", u"Password", u"", file), u"secret");
}
