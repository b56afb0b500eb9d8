// A form description's rows: every setting reaches the component of its kind, and a control
// kind the form layer has never heard of is placed, set and given Enter by its own hooks.
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

#include "ModalWatchdog.h"
#include "TestForm.h"
#include "forms/NativeObjects.h"

namespace {

// Two rows of a 2×2 glyph: fuchsia and black on the first row, black and fuchsia on the second.
const char* const kGlyphRows[] = {"mk", "km"};

// Built anew on each call. The test at 459 compares the button's glyph with a new copy by value.
TBitmap Glyph() { return TBitmap::FromRows(kGlyphRows, {{'m', clFuchsia}, {'k', clBlack}}); }

// One component of each kind, each row with settings that differ from the kind's defaults.
class TSettingsForm : public TForm {
 public:
  // Each row gives the member to fill, the name, the parent's name (empty means the form), the
  // left, top, width and height, the anchors, the caption or text, the font, the tab order (-1
  // where the component has none), and the settings of its kind. Every value differs from the
  // kind's default, so a setting that is dropped shows up as a failed check.
  explicit TSettingsForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Settings", .ClientWidth = 400, .ClientHeight = 300},
          {
              {&TSettingsForm::gbBox, u"gbBox", u"", 200, 8, 180, 120, {akLeft, akTop}, u"Box",
               {u"Fixedsys", 0, 12}, 6},
              {&TSettingsForm::cbFlag, u"cbFlag", u"gbBox", 8, 16, 100, 17, {akLeft, akTop, akRight}, u"Flag", {},
               0, {.Checked = true, .Hint = u"flag hint", .Tag = 7}},
              {&TSettingsForm::lblName, u"lblName", u"", 8, 8, 40, 13, {akLeft, akTop}, u"A caption far wider",
               {}, -1, {.Visible = false, .AutoSize = false}},
              {&TSettingsForm::lbUsers, u"lbUsers", u"", 8, 30, 100, 60, {akLeft, akTop, akBottom}, u"", {}, 0,
               {.Sorted = true, .ItemHeight = 17}},
              {&TSettingsForm::txtLine, u"txtLine", u"", 8, 100, 100, 23, {akLeft, akTop}, u"typed", {}, 1,
               {.Enabled = false, .ReadOnly = true, .MaxLength = 12, .PasswordChar = u'*'}},
              {&TSettingsForm::txtMemo, u"txtMemo", u"", 8, 130, 100, 60, {akLeft, akTop}, u"a\r\nb", {}, 2,
               {.ReadOnly = true, .MaxLength = 30, .ScrollBars = ssVertical, .WordWrap = false,
                .WantReturns = false}},
              {&TSettingsForm::reLog, u"reLog", u"", 120, 130, 100, 60, {akLeft, akTop}, u"line", {}, 3,
               {.ReadOnly = true, .ScrollBars = ssBoth, .WordWrap = false}},
              {&TSettingsForm::btnOK, u"btnOK", u"", 8, 200, 80, 30, {akLeft, akTop}, u"&OK", {}, 4,
               {.Default = true, .ModalResult = mrOk}},
              {&TSettingsForm::btnCancel, u"btnCancel", u"", 100, 200, 80, 30, {akLeft, akTop}, u"Cancel", {}, 5,
               {.Cancel = true, .ModalResult = mrCancel, .Glyph = Glyph()}},
              {&TSettingsForm::ilIcons, u"ilIcons"},
              {&TSettingsForm::tiTray, u"tiTray", u"", 0, 0, 0, 0, {}, u"", {}, -1,
               {.Images = u"ilIcons", .ImageIndex = 1, .Hint = u"tray hint"}},
              {&TSettingsForm::tmrTick, u"tmrTick", u"", 0, 0, 0, 0, {}, u"", {}, -1,
               {.Enabled = false, .Interval = 250}},
              {&TSettingsForm::mnuMain, u"mnuMain"},
              {&TSettingsForm::mnuFile, u"mnuFile", u"mnuMain", 0, 0, 0, 0, {}, u"&File"},
              {&TSettingsForm::mnuFileQuit, u"mnuFileQuit", u"mnuFile", 0, 0, 0, 0, {}, u"&Quit", {}, -1,
               {.Enabled = false, .Visible = false, .ShortCut = ShortCut('Q', {ssCtrl})}},
          }});
    // clang-format on
  }
  // Load fills these members through the member pointers. The tests read each component through
  // them.
  TGroupBox* gbBox = nullptr;
  TCheckBox* cbFlag = nullptr;
  TLabel* lblName = nullptr;
  TListBox* lbUsers = nullptr;
  TEdit* txtLine = nullptr;
  TMemo* txtMemo = nullptr;
  TRichEdit* reLog = nullptr;
  TButton* btnOK = nullptr;
  TBitBtn* btnCancel = nullptr;
  TImageList* ilIcons = nullptr;
  TTrayIcon* tiTray = nullptr;
  TTimer* tmrTick = nullptr;
  TMainMenu* mnuMain = nullptr;
  TMenuItem* mnuFile = nullptr;
  TMenuItem* mnuFileQuit = nullptr;
};

// Covers the shared part of each row. The parent comes from the name, a font is taken from the
// host when the row gives none, and the bounds, anchors and tab order are copied as written.
TEST(Description, PlacesEachControlOnItsHostWithItsFontBoundsAnchorsAndTabOrder) {
  auto* form = new TSettingsForm(nullptr);
  EXPECT_EQ(form->gbBox->Parent(), form);
  EXPECT_EQ(form->cbFlag->Parent(), form->gbBox);
  EXPECT_EQ(form->gbBox->Font()->Name(), u"Fixedsys");
  EXPECT_EQ(form->cbFlag->Font()->Name(), u"Fixedsys");  // the host's, the row names none
  // The list box's row names no font and its parent is the form, so the form's own font, Verdana,
  // applies.
  EXPECT_EQ(form->lbUsers->Font()->Name(), u"Verdana");  // the form's
  EXPECT_EQ(form->cbFlag->Left(), 8);
  EXPECT_EQ(form->cbFlag->Top(), 16);
  EXPECT_EQ(form->cbFlag->Width(), 100);
  EXPECT_EQ(form->cbFlag->Anchors(), (TAnchors{akLeft, akTop, akRight}));
  EXPECT_EQ(form->lbUsers->Anchors(), (TAnchors{akLeft, akTop, akBottom}));
  EXPECT_EQ(form->gbBox->TabOrder(), 6);
  EXPECT_EQ(form->btnCancel->TabOrder(), 5);
  EXPECT_EQ(form->lblName->Width(), 40);  // no AutoSize: the caption does not widen it
  EXPECT_EQ(form->Menu(), form->mnuMain);
  // The main menu holds only its top-level items. Quit hangs under File, not directly under the
  // menu.
  ASSERT_EQ(form->mnuMain->Items()->Count(), 1);
  EXPECT_EQ(form->mnuMain->Items()->Items(0), form->mnuFile);
  ASSERT_EQ(form->mnuFile->Count(), 1);
  EXPECT_EQ(form->mnuFile->Items(0), form->mnuFileQuit);
  form->Free();
}

// Covers each kind's own settings, one check per setting from the rows above.
TEST(Description, EachSettingReachesTheComponentOfItsKind) {
  auto* form = new TSettingsForm(nullptr);
  // Controls in general.
  EXPECT_FALSE(form->lblName->Visible());
  EXPECT_FALSE(form->txtLine->Enabled());
  EXPECT_EQ(form->cbFlag->Hint(), u"flag hint");
  EXPECT_EQ(form->cbFlag->Tag(), 7);
  // Each kind's own.
  EXPECT_EQ(form->gbBox->Caption(), u"Box");
  EXPECT_EQ(form->cbFlag->Caption(), u"Flag");
  EXPECT_TRUE(form->cbFlag->Checked());
  EXPECT_EQ(form->lblName->Caption(), u"A caption far wider");
  EXPECT_FALSE(form->lblName->AutoSize());
  EXPECT_TRUE(form->lbUsers->Sorted());
  EXPECT_EQ(form->lbUsers->ItemHeight(), 17);
  EXPECT_EQ(form->txtLine->Text(), u"typed");
  EXPECT_TRUE(form->txtLine->ReadOnly());
  EXPECT_EQ(form->txtLine->MaxLength(), 12);
  EXPECT_EQ(form->txtLine->PasswordChar(), u'*');
  // The memo keeps the text's "\r\n" exactly as the row wrote it.
  EXPECT_EQ(form->txtMemo->Text(), u"a\r\nb");
  EXPECT_TRUE(form->txtMemo->ReadOnly());
  EXPECT_EQ(form->txtMemo->MaxLength(), 30);
  EXPECT_EQ(form->txtMemo->ScrollBars(), ssVertical);
  EXPECT_FALSE(form->txtMemo->WordWrap());
  EXPECT_FALSE(form->txtMemo->WantReturns());
  // The rich edit's text comes back through Lines, so "line" is its single string.
  EXPECT_EQ(form->reLog->Lines()->Count(), 1);
  EXPECT_EQ(form->reLog->Lines()->Strings(0), u"line");
  EXPECT_TRUE(form->reLog->ReadOnly());
  EXPECT_EQ(form->reLog->ScrollBars(), ssBoth);
  EXPECT_FALSE(form->reLog->WordWrap());
  EXPECT_EQ(form->btnOK->Caption(), u"&OK");
  EXPECT_TRUE(form->btnOK->Default());
  EXPECT_FALSE(form->btnOK->Cancel());
  EXPECT_EQ(form->btnOK->ModalResult(), mrOk);
  EXPECT_EQ(form->btnCancel->Caption(), u"Cancel");
  EXPECT_FALSE(form->btnCancel->Default());
  EXPECT_TRUE(form->btnCancel->Cancel());
  EXPECT_EQ(form->btnCancel->ModalResult(), mrCancel);
  EXPECT_EQ(form->btnCancel->Glyph(), Glyph());
  // Components without a window.
  EXPECT_EQ(form->tiTray->Icons(), form->ilIcons);
  EXPECT_EQ(form->tiTray->IconIndex(), 1);
  EXPECT_EQ(form->tiTray->Hint(), u"tray hint");
  // The row sets no Visible, and loading a tray icon leaves it hidden.
  EXPECT_FALSE(form->tiTray->Visible());
  EXPECT_FALSE(form->tmrTick->Enabled());
  EXPECT_EQ(form->tmrTick->Interval(), 250);
  EXPECT_EQ(form->mnuFile->Caption(), u"&File");
  // No setting in File's row, so it keeps the enabled default.
  EXPECT_TRUE(form->mnuFile->Enabled());
  EXPECT_EQ(form->mnuFileQuit->Caption(), u"&Quit");
  EXPECT_EQ(form->mnuFileQuit->ShortCut(), ShortCut('Q', {ssCtrl}));
  EXPECT_FALSE(form->mnuFileQuit->Enabled());
  EXPECT_FALSE(form->mnuFileQuit->Visible());
  form->Free();
}

// A kind of control of this test's own: the form layer reaches it only through the hooks
// every kind overrides in its own file.
class TDialControl : public TWinControl {
 public:
  // The control wraps a plain QWidget with strong focus. Without that, SetFocus at 525 would never
  // succeed and the key clicks would have no target.
  explicit TDialControl(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QWidget)) {
    WidgetOf(this)->setFocusPolicy(Qt::StrongFocus);
  }
  // The base call goes first so the shared settings (bounds, hint, tag) land. The control then
  // keeps the row's text as its caption, which the test checks.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override {
    TWinControl::ApplyDesign(Settings, Text);
    caption = Text;
  }
  // Records the Shift state of each Enter press. Returning true marks Enter as handled, so the
  // form's default button does not fire.
  bool ReturnPressed(TShiftState Shift) override {
    returns.push_back(Shift);
    return true;
  }
  // The text the form layer handed to ApplyDesign.
  String caption;
  // One entry per Enter press, in order.
  std::vector<TShiftState> returns;
};

// The dial sits inside a group box, and next to it is a default button whose clicks are counted. A
// default button that fired would show that Enter leaked past the control.
class TDialForm : public TForm {
 public:
  explicit TDialForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Dial", .ClientWidth = 300, .ClientHeight = 200},
          {
              {&TDialForm::gbBox, u"gbBox", u"", 8, 8, 200, 100, {akLeft, akTop}, u"Box"},
              {&TDialForm::dlVolume, u"dlVolume", u"gbBox", 10, 20, 60, 40, {akLeft, akTop}, u"Volume", {}, 0,
               {.Hint = u"turn", .Tag = 3}},
              {&TDialForm::btnOK, u"btnOK", u"", 8, 120, 80, 30, {akLeft, akTop}, u"OK", {}, 1, {.Default = true}},
          }});
    // clang-format on
    btnOK->OnClick = [this](TObject*) { ++okClicks; };
  }
  TGroupBox* gbBox = nullptr;
  TDialControl* dlVolume = nullptr;
  TButton* btnOK = nullptr;
  // Raised only by btnOK's OnClick. It must stay 0 while the dial takes Enter.
  int okClicks = 0;
};

TEST(Description, AKindOfItsOwnIsPlacedSetAndGivenEnterByItsHooks) {
  ModalWatchdog watchdog;
  auto* form = new TDialForm(nullptr);
  EXPECT_EQ(form->dlVolume->Parent(), form->gbBox);
  EXPECT_EQ(form->dlVolume->Left(), 10);
  EXPECT_EQ(form->dlVolume->Height(), 40);
  EXPECT_EQ(form->dlVolume->caption, u"Volume");
  EXPECT_EQ(form->dlVolume->Hint(), u"turn");  // the control's part, through the kind's hook
  EXPECT_EQ(form->dlVolume->Tag(), 3);
  ASSERT_TRUE(ShowAndActivate(form));
  form->dlVolume->SetFocus();
  // Focus arrives through the event loop, so the test waits before sending keys to the dial.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->dlVolume->Focused(); }, 5000));
  QTest::keyClick(WidgetOf(form->dlVolume), Qt::Key_Return);
  QTest::keyClick(WidgetOf(form->dlVolume), Qt::Key_Return, Qt::ShiftModifier);
  // A plain Return gives an empty shift state, and Shift+Return gives {ssShift}.
  const std::vector<TShiftState> expected = {TShiftState{}, TShiftState{ssShift}};
  EXPECT_EQ(form->dlVolume->returns, expected);
  EXPECT_EQ(form->okClicks, 0);  // the kind took Enter: the default button never saw it
  form->Free();
}

}  // namespace
