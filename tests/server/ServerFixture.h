#pragma once
// A running server window for one test: its settings file written first (or removed), the
// message boxes recorded, and the window destroyed at the end as the program's exit does.
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ChatPeer.h"
#include "INIVerkly.h"
#include "Main.h"
#include "MessageBoxRecorder.h"
#include "Password.h"
#include "Verkly.h"

namespace tollos_test {

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
  return QTest::qWaitFor(condition, milliseconds);
}

class ServerFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (running_) StopServer();
  }

  static std::string SettingsPath() { return ToUtf8(SettingsFileFor(ProgramPath())); }
  static void WriteSettings(const std::string& text);
  static std::string ReadSettings();
  static String Setting(const char16_t* key) { return IniReadString(u"Main", key, u"(none)"); }

  // Creates the main window and the dialog as the program does (settings given: the file's
  // whole text; nullptr: no file), and shows the main window unless told not to.
  void StartServer(const char* settings = "[Main]\nPassword=secret\n", bool show = true);
  // Closes the program's windows: FormDestroy and the stop of the server.
  void StopServer();

  // A client logged in under name with the server's password; fails the test otherwise.
  std::unique_ptr<ChatPeer> Join(const std::string& name, const std::string& password = "secret");
  // The log view's lines (UTF-8).
  std::vector<std::string> LogLines() const;
  // Waits until the log view has count lines.
  bool WaitForLogLines(size_t count, int milliseconds = 5000) const;
  std::vector<std::string> ListedUsers() const;

  tollos::TfrmMain* Window() const { return tollos::frmMain; }

  MessageBoxRecorder boxes_;
  bool running_ = false;
};

}  // namespace tollos_test
