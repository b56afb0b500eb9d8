/*
 * Helpers for the client window tests. The fixture resets the client's program-wide variables and
 * deletes its settings file, then creates the client's forms and drives them through Qt's test
 * functions. Readers turn the log, the user list and the controls' enabled states into plain
 * values for assertions. form() is only usable after StartProgram, and EndProgram destroys the
 * forms only when a start happened.
 */
#include "ClientWindow.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "INIVerkly.h"
#include "Verkly.h"
#include "forms/NativeObjects.h"

// Lets gtest print a LogLine in a failed assertion: its text in quotes and its colour in hex, with
// the stream put back to decimal afterwards.
void PrintTo(const LogLine& line, std::ostream* out) {
  *out << "{\"" << line.text << "\", colour 0x" << std::hex << line.color << std::dec << "}";
}

// Strips a leading stamp of the form [12:34], so "[12:34] hi" gives " hi" with the space kept. A
// line without the stamp comes back prefixed with "no time: ", so a comparison with the expected
// text fails and shows the line.
std::string WithoutTime(const std::string& line) {
  auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
  if (line.size() >= 7 && line[0] == '[' && digit(1) && digit(2) && line[3] == ':' && digit(4) &&
      digit(5) && line[6] == ']') {
    return line.substr(7);
  }
  return "no time: " + line;
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  // Processes Qt events while polling, so queued updates to the window run. Returns true once the
  // condition holds, or false when the time runs out.
  return QTest::qWaitFor(condition, milliseconds);
}

ClientWindowTest::ClientWindowTest(std::vector<std::string> arguments) : commandLine_(arguments) {}

void ClientWindowTest::SetUp() {
  // The program-wide variables as a fresh process has them.
  tollo::RemoteHost = u"127.0.0.1";
  tollo::UserName.clear();
  tollo::Password.clear();
  tollo::SoundLogIn = tollo::SoundLogOut = tollo::SoundMessage = true;
  tollo::FlashLogIn = tollo::FlashLogOut = tollo::FlashMessage = true;
  tollo::LogInHost.clear();
  tollo::LogInUserName.clear();
  tollo::LogInPassword.clear();
  // The return value is ignored, so a settings file that does not exist is no error.
  std::remove(SettingsPath().c_str());
}

void ClientWindowTest::TearDown() { EndProgram(); }

std::string ClientWindowTest::SettingsPath() { return ToUtf8(SettingsFileFor(ProgramPath())); }

void ClientWindowTest::WriteSettings(const std::string& text) {
  // Binary mode writes the bytes as given, with no line-ending translation.
  std::ofstream(SettingsPath(), std::ios::binary) << text;
}

std::string ClientWindowTest::SettingsText() {
  std::ifstream file(SettingsPath(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void ClientWindowTest::StartProgram() {
  Application->SetMainFormOnTaskbar(true);
  Application->SetTitle(u"Vallemo 2010");
  Application->CreateForm(tollo::frmMain);
  Application->CreateForm(tollo::frmOptions);
  started_ = true;
  form().Show();
  BringToFront();
}

void ClientWindowTest::EndProgram() {
  if (!started_) return;
  started_ = false;
  Application->DestroyForms();
  // Cleared so a later test never reaches the destroyed forms through these pointers.
  tollo::frmMain = nullptr;
  tollo::frmOptions = nullptr;
}

void ClientWindowTest::Click(TButton* button) {
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
}

void ClientWindowTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  // An assertion failure here returns only from this helper; the calling test goes on unless it
  // checks for a fatal failure itself.
  ASSERT_NE(target, nullptr) << "no widget has the focus";
  QTest::keyClick(target, key, modifiers);
}

void ClientWindowTest::Type(const QString& text) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the focus";
  QTest::keyClicks(target, text);
}

void ClientWindowTest::BringToFront() {
  QWidget* window = WidgetOf(&form())->window();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  // foreground_.front records which window handle counts as the front one; SendToBack clears it.
  foreground_.front = form().Handle();
}

void ClientWindowTest::SendToBack() { foreground_.front = nullptr; }

void ClientWindowTest::FocusControl(TWinControl* control) {
  BringToFront();
  control->SetFocus();
  // The focus may change only after events are processed, so this waits up to two seconds for it.
  ASSERT_TRUE(WaitUntil([&] { return control->Focused(); }, 2000));
}

void ClientWindowTest::LogInAs(scripted::ScriptedServer& server, const String& name) {
  // The server must already be reachable at tollo::RemoteHost. The wait ends once it has played
  // the whole accepting handshake, and then the controls must show the logged-in state.
  server.SetScript(scripted::AcceptingHandshake());
  tollo::UserName = name;
  tollo::Password = u"secret";
  Click(form().btnLogIn);
  ASSERT_TRUE(WaitUntil([&] { return server.ScriptDone(); }));
  ASSERT_TRUE(LoggedInState());
}

std::string ClientWindowTest::WelcomeList(const std::vector<std::string>& names) {
  // Example: names {Ann, Bo} give the lines LF, Bo, Ann, Bo, @, so the last name appears once
  // before the full list.
  std::string bytes = scripted::Line("LF") + scripted::Line(names.back());
  for (const std::string& name : names) bytes += scripted::Line(name);
  return bytes + scripted::Line("@");
}

std::vector<LogLine> ClientWindowTest::LogLines() {
  std::vector<LogLine> lines;
  TRichEdit* log = form().RE_Messages;
  int position = 0;
  // Selects each line in turn to read its colour from SelAttributes. position adds the line's
  // length plus one for the line break, so lines of 5 and 3 characters start at 0 and 6.
  for (int i = 0; i < log->Lines()->Count(); ++i) {
    String text = log->Lines()->Strings(i);
    log->SetSelStart(position);
    log->SetSelLength(static_cast<int>(text.size()));
    lines.push_back({ToUtf8(text), log->SelAttributes()->Color()});
    position += static_cast<int>(text.size()) + 1;
  }
  // Puts the caret back at the end with nothing selected, undoing the selection moves made above.
  log->SetSelStart(log->GetTextLen());
  log->SetSelLength(0);
  return lines;
}

std::vector<std::string> ClientWindowTest::UserItems() {
  std::vector<std::string> items;
  TStrings* list = form().lbUsers->Items();
  for (int i = 0; i < list->Count(); ++i) items.push_back(ToUtf8(list->Strings(i)));
  return items;
}

// True only when every control is in its logged-out state; a mix of states makes both this and
// LoggedInState false.
bool ClientWindowTest::LoggedOutState() {
  tollo::TfrmMain& f = form();
  return !f.lbUsers->Enabled() && f.btnLogIn->Enabled() && !f.btnLogOut->Enabled() &&
         !f.RE_Messages->Enabled() && !f.txtMessage->Enabled() && !f.btnSend->Enabled();
}

bool ClientWindowTest::LoggedInState() {
  tollo::TfrmMain& f = form();
  return f.lbUsers->Enabled() && !f.btnLogIn->Enabled() && f.btnLogOut->Enabled() &&
         f.RE_Messages->Enabled() && f.txtMessage->Enabled() && f.btnSend->Enabled();
}
