#pragma once
// The modal dialog in which the operator sets the server password.
#include "forms/Forms.h"

namespace tollos {

class TfrmPassword : public TForm {
 public:
  explicit TfrmPassword(TComponent* Owner);

  TEdit* txtPassword = nullptr;
  TLabel* lblPassword = nullptr;
  TBitBtn* btnOK = nullptr;
  TBitBtn* btnCancel = nullptr;

  // UI thread.
  void FormCreate(TObject* Sender);
};

extern TfrmPassword* frmPassword;

}  // namespace tollos
