/*
 * Builds the options dialog from one static description table. The constructor loads the controls
 * into the member pointers and attaches the create and paint handlers; CreateForm then runs the
 * create handler through DoCreate. The design texts are Swedish, and FormCreate swaps the captions
 * of the form, labels, group boxes, check boxes and buttons for English when the language is not
 * Swedish. FormPaint draws two grooves between the control groups. The dialog keeps no settings of
 * its own: the main window fills it before ShowModal and reads it back on mrOk.
 */
#include "Options.h"

#include "ChatProtocol.h"
#include "FormVerkly.h"
#include "Glyphs.h"
#include "Verkly.h"

namespace tollo {

namespace {

// The table is a function-local static, so it is built on the first call and shared by every
// dialog made later. Rows whose parent is gbSoundOn or gbFlashOn are placed inside that group box,
// so their offsets from 8,16 to 8,48 fall within the box's 105 by 73. Tab orders run from 0 to 6
// over the form's own controls and restart at 0 inside each group box. OK is the default button
// and Cancel the cancel button, and their modal results are what mnuMainFileOptionsClick compares
// with mrOk.
const TFormDescription& Description() {
  // Used by the three edit boxes only.
  static const TFontSpec kFixed = {u"Fixedsys", 0, 12};
  // clang-format off
  static const TFormDescription kDescription = {
      {.Caption = u"Alternativ...", .ClientWidth = 265, .ClientHeight = 321,
       .BorderStyle = bsSingle, .BorderIcons = {biSystemMenu, biMinimize},
       .Font = {u"Verdana", 0, 11}},
      {
          // component  name  parent  left top width height  anchors  design text  font  tab
          //   other settings
          {&TfrmOptions::lblRemoteHost, u"lblRemoteHost", u"", 24, 24, 62, 13, {akLeft, akTop},
           u"Värddator:"},
          {&TfrmOptions::txtRemoteHost, u"txtRemoteHost", u"", 24, 40, 217, 23, {akLeft, akTop},
           u"127.0.0.1", kFixed, 0, {.MaxLength = 0}},
          {&TfrmOptions::lblUserName, u"lblUserName", u"", 24, 72, 92, 13, {akLeft, akTop},
           u"Användarnamn:"},
          {&TfrmOptions::txtUserName, u"txtUserName", u"", 24, 88, 217, 23, {akLeft, akTop}, u"",
           kFixed, 1, {.MaxLength = static_cast<int>(ChatProtocol::MaxNameLength)}},
          {&TfrmOptions::lblPassword, u"lblPassword", u"", 24, 120, 57, 13, {akLeft, akTop},
           u"Lösenord:"},
          {&TfrmOptions::txtPassword, u"txtPassword", u"", 24, 136, 217, 23, {akLeft, akTop}, u"",
           kFixed, 2, {.MaxLength = 256, .PasswordChar = u'*'}},
          {&TfrmOptions::btnOK, u"btnOK", u"", 136, 264, 105, 33, {akLeft, akTop}, u"OK", {}, 5,
           {.Default = true, .ModalResult = mrOk, .Glyph = ButtonGlyph(kGlyphOK)}},
          {&TfrmOptions::btnCancel, u"btnCancel", u"", 24, 264, 105, 33, {akLeft, akTop},
           u"Avbryt", {}, 6,
           {.Cancel = true, .ModalResult = mrCancel, .Glyph = ButtonGlyph(kGlyphCancel)}},
          {&TfrmOptions::gbSoundOn, u"gbSoundOn", u"", 24, 176, 105, 73, {akLeft, akTop},
           u"Ljud vid:", {}, 3},
          {&TfrmOptions::cbSoundMessage, u"cbSoundMessage", u"gbSoundOn", 8, 16, 89, 17,
           {akLeft, akTop}, u"Meddelande", {}, 0, {.Checked = true}},
          {&TfrmOptions::cbSoundLogIn, u"cbSoundLogIn", u"gbSoundOn", 8, 32, 89, 17,
           {akLeft, akTop}, u"Inloggning", {}, 1, {.Checked = true}},
          {&TfrmOptions::cbSoundLogOut, u"cbSoundLogOut", u"gbSoundOn", 8, 48, 89, 17,
           {akLeft, akTop}, u"Utloggning", {}, 2, {.Checked = true}},
          {&TfrmOptions::gbFlashOn, u"gbFlashOn", u"", 136, 176, 105, 73, {akLeft, akTop},
           u"Blinkning vid:", {}, 4},
          {&TfrmOptions::cbFlashMessage, u"cbFlashMessage", u"gbFlashOn", 8, 16, 89, 17,
           {akLeft, akTop}, u"Meddelande", {}, 0, {.Checked = true}},
          {&TfrmOptions::cbFlashLogIn, u"cbFlashLogIn", u"gbFlashOn", 8, 32, 89, 17,
           {akLeft, akTop}, u"Inloggning", {}, 1, {.Checked = true}},
          {&TfrmOptions::cbFlashLogOut, u"cbFlashLogOut", u"gbFlashOn", 8, 48, 89, 17,
           {akLeft, akTop}, u"Utloggning", {}, 2, {.Checked = true}},
      }};
  // clang-format on
  return kDescription;
}

}  // namespace

// Load comes first so that the member pointers are set before any handler is attached. FormCreate
// does not run here: CreateFormWith runs it through DoCreate after construction.
TfrmOptions::TfrmOptions(TComponent* Owner) : TForm(Owner) {
  Load(Description());
  OnCreate = Event(this, &TfrmOptions::FormCreate);
  OnPaint = Event(this, &TfrmOptions::FormPaint);
}

// Swedish is the design language, so in that case nothing changes. The edit boxes' design texts
// are not captions and stay as they are.
void TfrmOptions::FormCreate(TObject*) {
  if (IsSwedish()) return;
  SetCaption(u"Options...");
  lblRemoteHost->SetCaption(u"Remote host:");
  lblUserName->SetCaption(u"Username:");
  lblPassword->SetCaption(u"Password:");
  gbSoundOn->SetCaption(u"Sound on:");
  cbSoundMessage->SetCaption(u"Message");
  cbSoundLogIn->SetCaption(u"Log In");
  cbSoundLogOut->SetCaption(u"Log Out");
  gbFlashOn->SetCaption(u"Flash on:");
  cbFlashMessage->SetCaption(u"Message");
  cbFlashLogIn->SetCaption(u"Log In");
  cbFlashLogOut->SetCaption(u"Log Out");
  btnOK->SetCaption(u"OK");
  btnCancel->SetCaption(u"Cancel");
}

// Both grooves span x 24 to 240. The line at y 168 lies between the password box's bottom at 159
// (136 + 23) and the group boxes' top at 176. The line at y 256 lies between the group boxes'
// bottom at 249 (176 + 73) and the buttons' top at 264.
void TfrmOptions::FormPaint(TObject*) {
  // Two etched grooves: above the group boxes and above the buttons.
  DrawBevelLine(this, 24, 168, 240, 168, true, 40);
  DrawBevelLine(this, 24, 256, 240, 256, true, 40);
}

}  // namespace tollo
