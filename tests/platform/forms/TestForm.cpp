/*
 * Builds the two test forms from constant description tables: one row for the form's caption, size
 * and border, and one entry per control giving the member to fill, its name, position and size,
 * anchors, caption, font and options. Load creates the controls from a table and sets each form
 * member to its control. TKeysForm then counts clicks on its two buttons, while TDialogForm relies
 * on its table alone for OK and Cancel.
 */
#include "TestForm.h"

namespace {

// clang-format off
const TFormDescription kKeys = {
    {.Caption = u"Keys", .ClientWidth = 400, .ClientHeight = 200},
    {
        {&TKeysForm::txtLine, u"txtLine", u"", 8, 8, 200, 23, {akLeft, akTop}, u"", {}, 0},
        {&TKeysForm::txtMessage, u"txtMessage", u"", 8, 40, 200, 60, {akLeft, akTop}, u"", {}, 1,
         {.MaxLength = 10, .WantReturns = false}},
        {&TKeysForm::lbUsers, u"lbUsers", u"", 216, 8, 100, 100, {akLeft, akTop}, u"", {}, 2},
        {&TKeysForm::btnSend, u"btnSend", u"", 8, 120, 97, 33, {akLeft, akTop}, u"&Send", {}, 3, {.Default = true}},
        {&TKeysForm::btnOther, u"btnOther", u"", 120, 120, 97, 33, {akLeft, akTop}, u"Other", {}, 4},
    }};
// clang-format on

// clang-format off
const TFormDescription kDialog = {
    {.Caption = u"Password...", .ClientWidth = 249, .ClientHeight = 129, .BorderStyle = bsSingle,
     .BorderIcons = {biSystemMenu, biMinimize}},
    {
        {&TDialogForm::txtPassword, u"txtPassword", u"", 24, 40, 201, 23, {akLeft, akTop}, u"",
         {u"Fixedsys", 0, 12}, 0, {.MaxLength = 256, .PasswordChar = u'*'}},
        {&TDialogForm::btnOK, u"btnOK", u"", 128, 72, 97, 33, {akLeft, akTop}, u"OK", {}, 1,
         {.Default = true, .ModalResult = mrOk}},
        {&TDialogForm::btnCancel, u"btnCancel", u"", 24, 72, 97, 33, {akLeft, akTop}, u"Cancel", {}, 2,
         {.Cancel = true, .ModalResult = mrCancel}},
    }};
// clang-format on

}  // namespace

// Load must come first, since it fills btnSend and btnOther, which are null until then.
TKeysForm::TKeysForm(TComponent* Owner) : TForm(Owner) {
  Load(kKeys);
  btnSend->OnClick = [this](TObject*) { ++sendClicks; };
  btnOther->OnClick = [this](TObject*) { ++otherClicks; };
}

// OK is the default button, with result mrOk, and Cancel the cancel button, with mrCancel; the
// password field masks input with '*' and takes up to 256 characters.
TDialogForm::TDialogForm(TComponent* Owner) : TForm(Owner) { Load(kDialog); }
