// Sending a message and logging out: TfrmMain::btnSendClick and TfrmMain::btnLogOutClick.
#include "ChatCodec.h"
#include "ClientThread.h"
#include "FormVerkly.h"
#include "Main.h"
#include "Verkly.h"

namespace tollo {

void TfrmMain::btnSendClick(TObject*) {
  const String text = txtMessage->Text();
  if (text.empty()) {
    if (Showing() && txtMessage->Enabled()) txtMessage->SetFocus();
    return;
  }
  btnSend->SetEnabled(false);
  txtMessage->SetEnabled(false);
  try {
    // One write: the line, the count and the text leave together.
    sckClient->IOHandler->Write(ChatCodec::ChatPostMessage(text));
  } catch (...) {
    ErrorBox(Handle(), ChooseStr(IsSwedish(),
                                 u"Ett fel uppstod. Möjlig orsak är att du tappat anslutningen "
                                 u"till värddatorn. Prova att logga in igen.",
                                 u"An error occurred. Possible causes are that you lost the "
                                 u"connection to the remote host. Try to log in again."));
    btnLogOut->Click();
    return;
  }
  // Nothing is shown now: the message appears when the server relays it back.
  txtMessage->Clear();
  btnSend->SetEnabled(true);
  txtMessage->SetEnabled(true);
  if (txtMessage->CanFocus()) txtMessage->SetFocus();
}

void TfrmMain::btnLogOutClick(TObject*) {
  // Closing first ends a read the reader has in progress, so it goes idle at once.
  sckClient->Disconnect();
  try {
    ClientThread->StopReading();
  } catch (...) {
    // Ignored: the log-out goes on.
  }
  lbUsers->Clear();
  SetUsersLabel();
  DoEvents();
  RE_Messages->Clear();
  txtMessage->Clear();
  lbUsers->SetEnabled(false);
  btnLogIn->SetEnabled(true);
  btnLogOut->SetEnabled(false);
  RE_Messages->SetEnabled(false);
  txtMessage->SetEnabled(false);
  btnSend->SetEnabled(false);
  LogInHost.clear();
  LogInUserName.clear();
  LogInPassword.clear();
  SetCaption(Application->Title());
}

}  // namespace tollo
