// The log-in exchange: TfrmMain::btnLogInClick, run in the UI thread, blocking while it waits
// for the server and pumping window messages between its steps.
#include "ChatConnection.h"
#include "ChatProtocol.h"
#include "ClientThread.h"
#include "FormVerkly.h"
#include "Main.h"
#include "Verkly.h"

namespace tollo {

namespace {

struct PreCheck {
  const String* Setting;
  const char16_t* Swedish;
  const char16_t* English;
};

struct Step {
  const char16_t* CaptionSwedish;
  const char16_t* CaptionEnglish;
  const char16_t* ErrorSwedish;
  const char16_t* ErrorEnglish;
};

constexpr Step kConnect = {u"Försöker ansluta till värddatorn",
                           u"Trying to connect to the remote host", u"Anslutningen misslyckades.",
                           u"Connection failed."};
constexpr Step kPermission = {u"Kontrollerar behörighet", u"Checking permission",
                              u"Du har inte behörighet att logga in på denna värddatorn.",
                              u"You do not have permission to log in on this remote host."};
constexpr Step kUserName = {u"Skickar användarnamn", u"Sending username",
                            u"Användarnamnet upptaget eller ogiltigt.",
                            u"Username already in use or invalid."};
constexpr Step kPassword = {u"Skickar lösenord", u"Sending password",
                            u"Fel lösenord eller ogiltigt lösenord.",
                            u"Wrong password or invalid password."};

}  // namespace

void TfrmMain::btnLogInClick(TObject*) {
  const PreCheck checks[] = {
      {&RemoteHost, u"Ange en värddator. Gå till \"Arkiv => Alternativ...\".",
       u"Enter a remote host. Go to \"File => Options...\"."},
      {&UserName, u"Ange ett användarnamn. Gå till \"Arkiv => Alternativ...\".",
       u"Enter a username. Go to \"File => Options...\"."},
      {&Password, u"Ange ett lösenord. Gå till \"Arkiv => Alternativ...\".",
       u"Enter a password. Go to \"File => Options...\"."},
  };
  for (const PreCheck& check : checks) {
    if (check.Setting->empty()) {
      ErrorBox(Handle(), ChooseStr(IsSwedish(), check.Swedish, check.English));
      return;
    }
  }

  LogInHost = RemoteHost;
  LogInUserName = UserName;
  LogInPassword = Password;
  btnLogIn->SetEnabled(false);

  TIdIOHandler* io = sckClient->IOHandler;
  // Each step: the caption, a pump, then its action; false when the action failed.
  auto run = [&](const Step& step, auto&& action) {
    SetCaption(Application->Title() + u" - " +
               ChooseStr(IsSwedish(), step.CaptionSwedish, step.CaptionEnglish) + u"...");
    DoEvents();
    try {
      if (action()) return true;
    } catch (...) {
      // Every failure of the step, whatever its cause, gives the step's one box.
    }
    ErrorBox(Handle(), ChooseStr(IsSwedish(), step.ErrorSwedish, step.ErrorEnglish));
    SetCaption(Application->Title());
    DoEvents();
    sckClient->Disconnect();
    btnLogIn->SetEnabled(true);
    return false;
  };

  if (!run(kConnect, [&] {
        sckClient->SetHost(LogInHost);
        sckClient->Connect();
        SetUpChatConnection(io);
        return true;
      })) {
    return;
  }
  if (!run(kPermission, [&] { return io->ReadLn() == ChatProtocol::AcceptReply; })) return;
  if (!run(kUserName, [&] {
        io->WriteLn(LogInUserName);
        return io->ReadLn() == ChatProtocol::AcceptReply;
      })) {
    return;
  }
  if (!run(kPassword, [&] {
        io->WriteLn(LogInPassword);
        return io->ReadLn() == ChatProtocol::AcceptReply;
      })) {
    return;
  }

  SetCaption(Application->Title() + u" - " + LogInUserName + u" @ " + LogInHost);
  DoEvents();
  lbUsers->SetEnabled(true);
  btnLogIn->SetEnabled(false);
  btnLogOut->SetEnabled(true);
  RE_Messages->SetEnabled(true);
  txtMessage->SetEnabled(true);
  btnSend->SetEnabled(true);
  if (Showing()) txtMessage->SetFocus();
  // The reader takes over the connection before the ready line lets the server write.
  try {
    ClientThread->StartReading();
  } catch (...) {
    // Ignored: the ready line is written all the same.
  }
  try {
    io->WriteLn(ChatProtocol::ReadyAck);
  } catch (...) {
    // Ignored: a connection lost here shows at the next send.
  }
}

}  // namespace tollo
