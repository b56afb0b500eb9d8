#pragma once
// The options dialog: the server's host, the chat name, the password and the six
// notification switches. It only shows the settings; the main window copies them in and out.
#include "forms/Forms.h"

namespace tollo {

class TfrmOptions : public TForm {
 public:
  explicit TfrmOptions(TComponent* Owner);

  TLabel* lblRemoteHost = nullptr;
  TEdit* txtRemoteHost = nullptr;
  TLabel* lblUserName = nullptr;
  TEdit* txtUserName = nullptr;
  TLabel* lblPassword = nullptr;
  TEdit* txtPassword = nullptr;
  TBitBtn* btnOK = nullptr;
  TBitBtn* btnCancel = nullptr;
  TGroupBox* gbSoundOn = nullptr;
  TCheckBox* cbSoundMessage = nullptr;
  TCheckBox* cbSoundLogIn = nullptr;
  TCheckBox* cbSoundLogOut = nullptr;
  TGroupBox* gbFlashOn = nullptr;
  TCheckBox* cbFlashMessage = nullptr;
  TCheckBox* cbFlashLogIn = nullptr;
  TCheckBox* cbFlashLogOut = nullptr;

  void FormCreate(TObject* Sender);
  void FormPaint(TObject* Sender);
};

}  // namespace tollo
