/*
 * Defines the modal password dialog. The constructor loads its layout from a description table,
 * with a masked edit of at most 256 characters and OK and Cancel buttons that close it with mrOk
 * or mrCancel. FormCreate switches the Swedish design texts to English when the program does not
 * run in Swedish. The main window fills txtPassword before ShowModal and takes the text back only
 * on mrOk.
 */
#include "Password.h"

#include "Icons.h"
#include "Verkly.h"

namespace tollos {

// Set by Application->CreateForm in main, after frmMain; the main window's Set password menu item
// uses it.
TfrmPassword* frmPassword = nullptr;

namespace {

// clang-format off
const TFormDescription kDescription = {
    {.Caption = u"Lösenord...", .ClientWidth = 249, .ClientHeight = 129,
     .Position = poScreenCenter, .BorderStyle = bsSingle,
     .BorderIcons = {biSystemMenu, biMinimize}},
    {
        // component  name  parent  left top width height  anchors  design text  font  tab
        //   other settings
        {&TfrmPassword::txtPassword, u"txtPassword", u"", 24, 40, 201, 23, {akLeft, akTop}, u"",
         {u"Fixedsys", 0, 12}, 0, {.MaxLength = 256, .PasswordChar = u'*'}},
        {&TfrmPassword::lblPassword, u"lblPassword", u"", 24, 24, 57, 13, {akLeft, akTop},
         u"Lösenord:"},
        {&TfrmPassword::btnOK, u"btnOK", u"", 128, 72, 97, 33, {akLeft, akTop}, u"OK", {}, 1,
         {.Default = true, .ModalResult = mrOk, .Glyph = OkGlyph()}},
        {&TfrmPassword::btnCancel, u"btnCancel", u"", 24, 72, 97, 33, {akLeft, akTop}, u"Avbryt",
         {}, 2, {.Cancel = true, .ModalResult = mrCancel, .Glyph = CancelGlyph()}},
    }};
// clang-format on

}  // namespace

TfrmPassword::TfrmPassword(TComponent* Owner) : TForm(Owner) {
  Load(kDescription);
  OnCreate = Event(this, &TfrmPassword::FormCreate);
}

void TfrmPassword::FormCreate(TObject*) {
  // In Swedish the design texts already apply, so nothing is changed.
  if (IsSwedish()) return;
  SetCaption(u"Password...");
  lblPassword->SetCaption(u"Password:");
  btnOK->SetCaption(u"OK");
  btnCancel->SetCaption(u"Cancel");
}

}  // namespace tollos
