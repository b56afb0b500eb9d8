#pragma once
// The client program in the test process: its real windows on the offscreen platform, the
// desktop services replaced by doubles, its settings file in the process's private program
// folder. Tests click and type through the controls as a user does.
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ClientThread.h"
#include "DesktopDoubles.h"
#include "Main.h"
#include "MessageBoxRecorder.h"
#include "ModalWatchdog.h"
#include "Options.h"
#include "ScopedCommandLine.h"
#include "ScriptedServer.h"

// One line of the chat view with its colour.
struct LogLine {
  std::string text;  // UTF-8
  TColor color;
  bool operator==(const LogLine&) const = default;
};
void PrintTo(const LogLine& line, std::ostream* out);

// The line without its leading "[HH:MM]" time; a line without one gives "no time: " + line.
std::string WithoutTime(const std::string& line);

bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000);

class ClientWindowTest : public ::testing::Test {
 protected:
  explicit ClientWindowTest(std::vector<std::string> arguments = {"/ENGLISH"});
  void SetUp() override;
  void TearDown() override;

  static std::string SettingsPath();
  static void WriteSettings(const std::string& text);
  static std::string SettingsText();

  // Creates the main window and the options dialog as the main block does, shows the window
  // and puts it in front.
  void StartProgram();
  // Destroys the windows as the program's end does (the destroy handler runs).
  void EndProgram();

  tollo::TfrmMain& form() { return *tollo::frmMain; }
  void Click(TButton* button);
  // Keys go to the widget that has the focus, as the keyboard's do.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(const QString& text);
  // Puts the window in front and gives the control the focus, as a user's click would.
  void FocusControl(TWinControl* control);
  void BringToFront();
  void SendToBack();  // another program's window in front

  // The log-in settings, then a click on the log-in button against the stand-in, which
  // accepts every step; returns once the stand-in has read the ready line.
  void LogInAs(scripted::ScriptedServer& server, const String& name);
  // As the server would: the welcome list of these names, the last being the own name.
  static std::string WelcomeList(const std::vector<std::string>& names);

  std::vector<LogLine> LogLines();
  std::vector<std::string> UserItems();
  bool LoggedOutState();
  bool LoggedInState();

  ScopedCommandLine commandLine_;
  MessageBoxRecorder boxes_;
  ForegroundWindowDouble foreground_;
  BeepDouble beeps_;
  HotKeyDouble hotKeys_;
  SystemTrayDouble tray_;
  ModalWatchdog watchdog_;
  bool started_ = false;
};
