// Every text the client shows, in one table with its Swedish and its English form: the main
// window's captions, menu items, labels and buttons, the captions the log-in shows step by
// step, the notices and the user label, every message box with its caption, and the options
// dialog. Each language runs the real forms once, gathering each text where a user sees it;
// the table and what was gathered must hold the same texts.
#include <QTimer>
#include <map>
#include <set>

#include "ClientWindow.h"
#include "ContextMenu.h"
#include "forms/NativeObjects.h"

namespace {

using scripted::Line;

struct Text {
  const char* where;
  const char* swedish;
  const char* english;
};

const Text kTexts[] = {
    // The main window as it opens.
    {"application title", "Vallemo 2010", "Vallemo 2010"},
    {"window caption", "Vallemo 2010", "Vallemo 2010"},
    {"tray icon hint", "Vallemo 2010", "Vallemo 2010"},
    {"File menu", "&Arkiv", "&File"},
    {"File menu: Options", "&Alternativ...", "&Options..."},
    {"File menu: separator", "-", "-"},
    {"File menu: Quit", "&Avsluta!", "&Quit!"},
    {"Help menu", "&Hjälp", "&Help"},
    {"Help menu: About", "&Om...", "&About..."},
    {"user label", "Användare: (0)", "Users: (0)"},
    {"messages label", "Meddelanden:", "Messages:"},
    {"log menu: Copy", "&Kopiera|Ctrl+C", "&Copy|Ctrl+C"},
    {"log menu: Select All", "Markera &allt|Ctrl+A", "Select &All|Ctrl+A"},
    {"log-in button", "Logga in!", "Log In!"},
    {"log-out button", "Logga ut!", "Log Out!"},
    {"send button", "&Skicka!", "&Send!"},
    // The About box; its credit line is the program's own.
    {"About box", "Vallemo 2010 av Tollo-teamet.", "Vallemo 2010 by the Tollo team."},
    {"About box caption", "Om Vallemo 2010", "About Vallemo 2010"},
    // The options dialog, and the box after OK.
    {"options caption", "Alternativ...", "Options..."},
    {"options: remote host label", "Värddator:", "Remote host:"},
    {"options: username label", "Användarnamn:", "Username:"},
    {"options: password label", "Lösenord:", "Password:"},
    {"options: sound group", "Ljud vid:", "Sound on:"},
    {"options: sound on a message", "Meddelande", "Message"},
    {"options: sound on a log-in", "Inloggning", "Log In"},
    {"options: sound on a log-out", "Utloggning", "Log Out"},
    {"options: flash group", "Blinkning vid:", "Flash on:"},
    {"options: flash on a message", "Meddelande", "Message"},
    {"options: flash on a log-in", "Inloggning", "Log In"},
    {"options: flash on a log-out", "Utloggning", "Log Out"},
    {"options: OK button", "OK", "OK"},
    {"options: Cancel button", "Avbryt", "Cancel"},
    {"options applied box", "Ändringarna gäller från och med nästa inloggning.",
     "The changes apply from the next login."},
    {"options applied box caption", "Information", "Information"},
    // The log-in's checks of the settings.
    {"no remote host box", "Ange en värddator. Gå till \"Arkiv => Alternativ...\".",
     "Enter a remote host. Go to \"File => Options...\"."},
    {"no remote host box caption", "Fel", "Error"},
    {"no username box", "Ange ett användarnamn. Gå till \"Arkiv => Alternativ...\".",
     "Enter a username. Go to \"File => Options...\"."},
    {"no username box caption", "Fel", "Error"},
    {"no password box", "Ange ett lösenord. Gå till \"Arkiv => Alternativ...\".",
     "Enter a password. Go to \"File => Options...\"."},
    {"no password box caption", "Fel", "Error"},
    // The log-in's steps: the window's caption while each step's box is up, and the box.
    {"connect step caption", "Vallemo 2010 - Försöker ansluta till värddatorn...",
     "Vallemo 2010 - Trying to connect to the remote host..."},
    {"connect step box", "Anslutningen misslyckades.", "Connection failed."},
    {"connect step box caption", "Fel", "Error"},
    {"permission step caption", "Vallemo 2010 - Kontrollerar behörighet...",
     "Vallemo 2010 - Checking permission..."},
    {"permission step box", "Du har inte behörighet att logga in på denna värddatorn.",
     "You do not have permission to log in on this remote host."},
    {"permission step box caption", "Fel", "Error"},
    {"username step caption", "Vallemo 2010 - Skickar användarnamn...",
     "Vallemo 2010 - Sending username..."},
    {"username step box", "Användarnamnet upptaget eller ogiltigt.",
     "Username already in use or invalid."},
    {"username step box caption", "Fel", "Error"},
    {"password step caption", "Vallemo 2010 - Skickar lösenord...",
     "Vallemo 2010 - Sending password..."},
    {"password step box", "Fel lösenord eller ogiltigt lösenord.",
     "Wrong password or invalid password."},
    {"password step box caption", "Fel", "Error"},
    {"window caption after a failed log-in", "Vallemo 2010", "Vallemo 2010"},
    // Logged in: the caption, the notices (without their time) and the user label.
    {"window caption logged in", "Vallemo 2010 - ann @ 127.0.0.1",
     "Vallemo 2010 - ann @ 127.0.0.1"},
    {"welcome notice", " * Välkommen \"ann\", du är nu inloggad.",
     " * Welcome \"ann\", you are now logged in."},
    {"user label after the welcome", "Användare: (1)", "Users: (1)"},
    {"log-in notice", " * Användaren \"bob\", har loggat in.", " * User \"bob\", has logged in."},
    {"user label after a log-in", "Användare: (2)", "Users: (2)"},
    {"log-out notice", " * Användaren \"bob\", har loggat ut.", " * User \"bob\", has logged out."},
    {"user label after a log-out", "Användare: (1)", "Users: (1)"},
    // A send to a server that has gone, and the log-out that follows it.
    {"failed send box",
     "Ett fel uppstod. Möjlig orsak är att du tappat anslutningen till värddatorn. Prova att "
     "logga in igen.",
     "An error occurred. Possible causes are that you lost the connection to the remote host. "
     "Try to log in again."},
    {"failed send box caption", "Fel", "Error"},
    {"window caption logged out", "Vallemo 2010", "Vallemo 2010"},
    {"user label logged out", "Användare: (0)", "Users: (0)"},
};

// The message boxes, each with the main window's caption at the moment it was asked for.
class BoxesAndWindowCaption : public MessageBoxRecorder {
 public:
  int Show(HWND Owner, const String& Text, const String& Caption, unsigned Style) override {
    windowCaptions.push_back(tollo::frmMain ? ToUtf8(tollo::frmMain->Caption()) : "");
    return MessageBoxRecorder::Show(Owner, Text, Caption, Style);
  }
  std::vector<std::string> windowCaptions;
};

class TextsTest : public ClientWindowTest, public ::testing::WithParamInterface<bool> {
 protected:
  TextsTest() : ClientWindowTest({GetParam() ? "/SWEDISH" : "/ENGLISH"}) {}

  void Gather(const std::string& where, const String& text) { gathered_[where] = ToUtf8(text); }
  // The one box the last action showed, its caption and, when asked, the window's caption
  // while it was up.
  void GatherBox(const std::string& where, const std::string& windowCaptionWhere = "") {
    ASSERT_EQ(recorded_.boxes().size(), 1u) << where;
    Gather(where, recorded_.boxes()[0].text);
    Gather(where + " caption", recorded_.boxes()[0].caption);
    if (!windowCaptionWhere.empty()) gathered_[windowCaptionWhere] = recorded_.windowCaptions[0];
    recorded_.clear();
    recorded_.windowCaptions.clear();
  }
  // The newest line of the chat view, without its time, once there are count lines.
  void GatherLine(const std::string& where, size_t count) {
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == count; })) << where;
    gathered_[where] = WithoutTime(LogLines().back().text);
  }
  void LogInFailingAt(scripted::ScriptedServer& server, std::vector<scripted::Step> script,
                      const std::string& step) {
    server.SetScript(std::move(script));
    Click(form().btnLogIn);
    GatherBox(step + " step box", step + " step caption");
  }

  BoxesAndWindowCaption recorded_;  // over the fixture's own recorder
  std::map<std::string, std::string> gathered_;
};

TEST_P(TextsTest, EveryTextInTheChosenLanguage) {
  StartProgram();
  tollo::TfrmMain& f = form();
  Gather("application title", Application->Title());
  Gather("window caption", f.Caption());
  Gather("tray icon hint", f.TrayIconMain->Hint());
  Gather("File menu", f.mnuMainFile->Caption());
  Gather("File menu: Options", f.mnuMainFileOptions->Caption());
  Gather("File menu: separator", f.mnuMainFileBreak1->Caption());
  Gather("File menu: Quit", f.mnuMainFileQuit->Caption());
  Gather("Help menu", f.mnuMainHelp->Caption());
  Gather("Help menu: About", f.mnuMainHelpAbout->Caption());
  Gather("user label", f.lblUsers->Caption());
  Gather("messages label", f.lblMessages->Caption());
  // The log is disabled while logged out; its menu is read as it is once logged in.
  const bool enabled = f.RE_Messages->Enabled();
  f.RE_Messages->SetEnabled(true);
  const std::vector<std::string> logMenu = ContextMenuEntries(WidgetOf(f.RE_Messages));
  f.RE_Messages->SetEnabled(enabled);
  ASSERT_EQ(logMenu.size(), 2u);
  gathered_["log menu: Copy"] = logMenu[0];
  gathered_["log menu: Select All"] = logMenu[1];
  Gather("log-in button", f.btnLogIn->Caption());
  Gather("log-out button", f.btnLogOut->Caption());
  Gather("send button", f.btnSend->Caption());

  f.mnuMainHelpAbout->Click();
  GatherBox("About box");

  bool shown = false;
  QTimer::singleShot(0, [&] {
    tollo::TfrmOptions& d = *tollo::frmOptions;
    shown = d.Showing();
    Gather("options caption", d.Caption());
    Gather("options: remote host label", d.lblRemoteHost->Caption());
    Gather("options: username label", d.lblUserName->Caption());
    Gather("options: password label", d.lblPassword->Caption());
    Gather("options: sound group", d.gbSoundOn->Caption());
    Gather("options: sound on a message", d.cbSoundMessage->Caption());
    Gather("options: sound on a log-in", d.cbSoundLogIn->Caption());
    Gather("options: sound on a log-out", d.cbSoundLogOut->Caption());
    Gather("options: flash group", d.gbFlashOn->Caption());
    Gather("options: flash on a message", d.cbFlashMessage->Caption());
    Gather("options: flash on a log-in", d.cbFlashLogIn->Caption());
    Gather("options: flash on a log-out", d.cbFlashLogOut->Caption());
    Gather("options: OK button", d.btnOK->Caption());
    Gather("options: Cancel button", d.btnCancel->Caption());
    Click(d.btnOK);
  });
  f.mnuMainFileOptions->Click();
  ASSERT_TRUE(shown) << "the options dialog was not shown";
  GatherBox("options applied box");

  // The checks of the settings, in their order; then the connect, with nothing listening.
  tollo::RemoteHost = u"";
  Click(f.btnLogIn);
  GatherBox("no remote host box");
  tollo::RemoteHost = u"127.0.0.1";
  Click(f.btnLogIn);
  GatherBox("no username box");
  tollo::UserName = u"ann";
  Click(f.btnLogIn);
  GatherBox("no password box");
  tollo::Password = u"secret";
  Click(f.btnLogIn);
  GatherBox("connect step box", "connect step caption");

  scripted::ScriptedServer server;
  const scripted::Step ok = scripted::Send(Line("OK!")), refuse = scripted::Send(Line("N/A")),
                       read = scripted::ReadLine();
  LogInFailingAt(server, {refuse}, "permission");
  LogInFailingAt(server, {ok, read, refuse}, "username");
  LogInFailingAt(server, {ok, read, ok, read, refuse}, "password");
  Gather("window caption after a failed log-in", f.Caption());

  LogInAs(server, u"ann");
  Gather("window caption logged in", f.Caption());
  server.SendNow(WelcomeList({"ann"}));
  GatherLine("welcome notice", 1);
  Gather("user label after the welcome", f.lblUsers->Caption());
  server.SendNow(Line("LA") + Line("bob") + Line("ann") + Line("bob") + Line("@"));
  GatherLine("log-in notice", 2);
  Gather("user label after a log-in", f.lblUsers->Caption());
  server.SendNow(Line("LD") + Line("bob") + Line("ann") + Line("@"));
  GatherLine("log-out notice", 3);
  Gather("user label after a log-out", f.lblUsers->Caption());

  server.CloseNow();
  ASSERT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
  // A write may still be taken once by the system after the close, so the box comes at the
  // latest with the second message.
  for (int attempt = 0; attempt < 2 && recorded_.boxes().empty(); ++attempt) {
    f.txtMessage->SetText(u"anyone?");
    Click(f.btnSend);
  }
  GatherBox("failed send box");
  Gather("window caption logged out", f.Caption());
  Gather("user label logged out", f.lblUsers->Caption());

  const bool swedish = GetParam();
  std::set<std::string> listed;
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.where);
    listed.insert(t.where);
    auto found = gathered_.find(t.where);
    ASSERT_NE(found, gathered_.end()) << "not gathered";
    EXPECT_EQ(found->second, swedish ? t.swedish : t.english);
  }
  for (const auto& [where, text] : gathered_)
    EXPECT_TRUE(listed.count(where)) << "gathered but not in the table: " << where;
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Swedish" : "English"; });

}  // namespace
