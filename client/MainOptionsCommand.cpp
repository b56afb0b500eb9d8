// File => Options...: TfrmMain::mnuMainFileOptionsClick shows the dialog filled from the
// settings and takes its values back only on OK.
#include "Main.h"
#include "Options.h"
#include "Verkly.h"

namespace tollo {

namespace {

void FillOptions(TfrmOptions& Dialog) {
  Dialog.txtRemoteHost->SetText(RemoteHost);
  Dialog.txtUserName->SetText(UserName);
  Dialog.txtPassword->SetText(Password);
  Dialog.cbSoundMessage->SetChecked(SoundMessage);
  Dialog.cbSoundLogIn->SetChecked(SoundLogIn);
  Dialog.cbSoundLogOut->SetChecked(SoundLogOut);
  Dialog.cbFlashMessage->SetChecked(FlashMessage);
  Dialog.cbFlashLogIn->SetChecked(FlashLogIn);
  Dialog.cbFlashLogOut->SetChecked(FlashLogOut);
}

}  // namespace

void TfrmMain::mnuMainFileOptionsClick(TObject*) {
  FillOptions(*frmOptions);
  if (frmOptions->ShowModal() != mrOk) {
    // Edits that were not confirmed are never kept.
    FillOptions(*frmOptions);
    return;
  }
  RemoteHost = frmOptions->txtRemoteHost->Text();
  UserName = frmOptions->txtUserName->Text();
  Password = frmOptions->txtPassword->Text();
  SoundMessage = frmOptions->cbSoundMessage->Checked();
  SoundLogIn = frmOptions->cbSoundLogIn->Checked();
  SoundLogOut = frmOptions->cbSoundLogOut->Checked();
  FlashMessage = frmOptions->cbFlashMessage->Checked();
  FlashLogIn = frmOptions->cbFlashLogIn->Checked();
  FlashLogOut = frmOptions->cbFlashLogOut->Checked();
  InfoBox(Handle(), ChooseStr(IsSwedish(), u"Ändringarna gäller från och med nästa inloggning.",
                              u"The changes apply from the next login."));
}

}  // namespace tollo
