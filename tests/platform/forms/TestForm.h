#pragma once
// Small forms used by the form-layer tests, laid out by description tables as programs do.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <vector>

#include "forms/Forms.h"
#include "forms/NativeObjects.h"

// A form with the controls the key rules need.
class TKeysForm : public TForm {
 public:
  explicit TKeysForm(TComponent* Owner);
  TEdit* txtLine = nullptr;
  TMemo* txtMessage = nullptr;
  TListBox* lbUsers = nullptr;
  TBitBtn* btnSend = nullptr;
  TButton* btnOther = nullptr;
  int sendClicks = 0;
  int otherClicks = 0;
};

// A dialog with OK and Cancel.
class TDialogForm : public TForm {
 public:
  explicit TDialogForm(TComponent* Owner);
  TEdit* txtPassword = nullptr;
  TBitBtn* btnOK = nullptr;
  TBitBtn* btnCancel = nullptr;
};

// Shows Form and waits until Qt takes it as the active window.
inline bool ShowAndActivate(TForm* Form) {
  Form->Show();
  QApplication::setActiveWindow(WidgetOf(Form));
  return QTest::qWaitForWindowActive(WidgetOf(Form), 5000) || WidgetOf(Form)->isActiveWindow();
}
