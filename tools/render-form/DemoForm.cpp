// A form with one of each control, to see the form layer's look without the programs.
#include "FormRegistry.h"
#include "FormVerkly.h"
#include "REVerkly.h"
#include "forms/Forms.h"

namespace {

// Each control member is filled in by Load through the member pointers in the constructor's table.
class TfrmDemo : public TForm {
 public:
  explicit TfrmDemo(TComponent* Owner);
  TMainMenu* mnuMain = nullptr;
  TMenuItem* mnuMainFile = nullptr;
  TMenuItem* mnuMainFileQuit = nullptr;
  TLabel* lblUsers = nullptr;
  TListBox* lbUsers = nullptr;
  TRichEdit* RE_Messages = nullptr;
  TMemo* txtMessage = nullptr;
  TBitBtn* btnSend = nullptr;
  TEdit* txtPassword = nullptr;
  TGroupBox* gbSoundOn = nullptr;
  TCheckBox* cbSoundMessage = nullptr;
};

// A 16 by 16 picture, one string per row. Disc maps '.' to clFuchsia, 'k' to clBlack and 'g' to
// clLime.
const char* const kDisc[] = {
    "................", "................", "................", "......kkkk......",
    "....kkggggkk....", "....kggggggk....", "...kggggggggk...", "...kggggggggk...",
    "...kggggggggk...", "...kggggggggk...", "....kggggggk....", "....kkggggkk....",
    "......kkkk......", "................", "................", "................",
};

TBitmap Disc() {
  return TBitmap::FromRows(kDisc, {{'.', clFuchsia}, {'k', clBlack}, {'g', clLime}});
}

// The third field of each entry names a parent: the menu items hang under mnuMain and mnuMainFile,
// and cbSoundMessage's 8,16 position lies inside gbSoundOn.
TfrmDemo::TfrmDemo(TComponent* Owner) : TForm(Owner) {
  // clang-format off
  Load({{.Caption = u"Form layer", .ClientWidth = 577, .ClientHeight = 337},
        {
            {&TfrmDemo::mnuMain, u"mnuMain"},
            {&TfrmDemo::mnuMainFile, u"mnuMainFile", u"mnuMain", 0, 0, 0, 0, {}, u"&Arkiv"},
            {&TfrmDemo::mnuMainFileQuit, u"mnuMainFileQuit", u"mnuMainFile", 0, 0, 0, 0, {}, u"&Avsluta!", {}, -1,
             {.ShortCut = ShortCut('Q', {ssCtrl})}},
            {&TfrmDemo::lblUsers, u"lblUsers", u"", 24, 24, 88, 13, {akLeft, akTop}, u"Anv\u00e4ndare: (3)"},
            {&TfrmDemo::lbUsers, u"lbUsers", u"", 24, 40, 201, 105, {akLeft, akTop, akBottom}, u"",
             {u"Fixedsys", 0, 12}, 0, {.Sorted = true, .ItemHeight = 15}},
            {&TfrmDemo::RE_Messages, u"RE_Messages", u"", 232, 40, 321, 217, {akLeft, akTop, akRight, akBottom}, u"",
             {u"Fixedsys", 0, 12}, 3, {.ReadOnly = true, .ScrollBars = ssVertical}},
            {&TfrmDemo::txtMessage, u"txtMessage", u"", 232, 264, 217, 49, {akLeft, akRight, akBottom}, u"hej",
             {u"Fixedsys", 0, 12}, 4, {.MaxLength = 4096, .ScrollBars = ssVertical, .WantReturns = false}},
            {&TfrmDemo::btnSend, u"btnSend", u"", 456, 264, 97, 49, {akRight, akBottom}, u"&Skicka!", {}, 5,
             {.Glyph = Disc()}},
            {&TfrmDemo::txtPassword, u"txtPassword", u"", 24, 152, 201, 23, {akLeft, akTop}, u"secret",
             {u"Fixedsys", 0, 12}, 1, {.PasswordChar = u'*'}},
            {&TfrmDemo::gbSoundOn, u"gbSoundOn", u"", 24, 184, 105, 73, {akLeft, akTop}, u"Ljud vid:", {}, 2},
            {&TfrmDemo::cbSoundMessage, u"cbSoundMessage", u"gbSoundOn", 8, 16, 89, 17, {akLeft, akTop},
             u"Meddelande", {}, 0, {.Checked = true}},
        }});
  // clang-format on
  lbUsers->Items()->SetCommaText(u"carl,\"Anna Berg\",bob");
  // Three lines in green, navy and maroon show the log's colouring.
  AddColoredLine(RE_Messages, u"[12:00] * Anv\u00e4ndaren \"bob\", har loggat in.", clGreen, {});
  AddColoredLine(RE_Messages, u"[12:01] <bob> hej", clNavy, {});
  AddColoredLine(RE_Messages, u"[12:02] <me> hej bob", clMaroon, {});
  // Drawing in OnPaint redraws the bevel line each time the form paints.
  OnPaint = [this](TObject*) { DrawBevelLine(this, 24, 320, 226, 320, true, 40); };
}

// Registers the form under "demo"; CreateForm fills in form, which the factory then returns.
FormRegistration demo("demo", [] {
  TfrmDemo* form = nullptr;
  Application->CreateForm(form);
  return form;
});

}  // namespace
