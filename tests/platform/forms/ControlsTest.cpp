// Glyphs and images with their transparent parts, the tray icon's image, the timer, menu
// short-cuts, the centred position and the real foreground-window query.
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "NothingHappens.h"
#include "TestForm.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"
#include "system/ForegroundWindow.h"
#include "system/HotKey.h"

namespace {

// Each string is one row of a 3×2 picture with one character per pixel, read through the colour
// map in Picture(): 'm' is fuchsia, 'k' black, 'g' lime, and '.' is in no map, so pixel (1,0) has
// no colour.
const char* const kRows[] = {"m.k", "kgm"};

// A fresh bitmap is built on each call, so every test starts from its own unshared copy.
TBitmap Picture() {
  return TBitmap::FromRows(kRows, {{'m', clFuchsia}, {'k', clBlack}, {'g', clLime}});
}

// A glyph's fuchsia pixels and its unmapped pixels must come out fully transparent on the native
// button's icon, while the other pixels keep their exact colours.
TEST(Pictures, MagentaOfAGlyphIsTransparent) {
  auto* form = new TKeysForm(nullptr);
  form->btnSend->SetGlyph(Picture());
  // The icon is read back at the picture's own 3×2 size, so each pixel can be compared one for one
  // with the rows.
  const QImage icon =
      static_cast<QPushButton*>(WidgetOf(form->btnSend))->icon().pixmap(3, 2).toImage();
  ASSERT_EQ(icon.size(), QSize(3, 2));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);  // magenta
  EXPECT_EQ(qAlpha(icon.pixel(1, 0)), 0);  // not in the palette: no colour
  EXPECT_EQ(icon.pixel(2, 0), qRgb(0, 0, 0));
  EXPECT_EQ(icon.pixel(1, 1), qRgb(0, 255, 0));
  EXPECT_EQ(qAlpha(icon.pixel(2, 1)), 0);
  form->Free();
}

// Two ways to mark transparency. AddMasked treats every fuchsia pixel as clear. Add with a mask
// clears only where the mask is white, so there fuchsia stays a colour.
TEST(Pictures, ImageListMasks) {
  TImageList images(nullptr);
  images.SetSize(3, 2);
  EXPECT_EQ(images.AddMasked(Picture(), clFuchsia), 0);
  // The mask is all black except (2,0). After Add, image 1 loses only that black pixel, and its
  // fuchsia at (0,0) survives.
  TBitmap mask(3, 2, clBlack);
  mask.SetPixel(2, 0, clWhite);
  EXPECT_EQ(images.Add(Picture(), &mask), 1);
  const TBitmap masked = images.GetBitmap(0);
  EXPECT_EQ(masked.Pixel(0, 0), clNone);
  EXPECT_EQ(masked.Pixel(2, 0), clBlack);
  const TBitmap byMask = images.GetBitmap(1);
  EXPECT_EQ(byMask.Pixel(0, 0), clFuchsia);
  EXPECT_EQ(byMask.Pixel(2, 0), clNone);
  // Only indexes 0 and 1 were added. Asking for index 2 gives an empty bitmap and does not fail.
  EXPECT_TRUE(images.GetBitmap(2).Empty());
}

TEST(TrayIcon, ShowsTheImageOfItsIndex) {
  TImageList images(nullptr);
  images.SetSize(3, 2);
  images.AddMasked(Picture(), clFuchsia);
  TBitmap second(3, 2, clRed);
  images.Add(second);
  TTrayIcon tray(nullptr);
  tray.SetIcons(&images);
  tray.SetHint(u"Vallemo 2010");
  // Index 1 selects the all-red second image, not the masked picture at index 0.
  tray.SetIconIndex(1);
  EXPECT_EQ(tray.IconIndex(), 1);
  EXPECT_EQ(tray.Hint(), u"Vallemo 2010");
  int clicks = 0;
  tray.OnDblClick = [&](TObject*) { ++clicks; };
  // Activated takes the QSystemTrayIcon reason as an int. Only DoubleClick reaches OnDblClick, so
  // the Context call must leave clicks at 1.
  tray.Activated(static_cast<int>(QSystemTrayIcon::DoubleClick));
  tray.Activated(static_cast<int>(QSystemTrayIcon::Context));
  EXPECT_EQ(clicks, 1);
}

// The timer starts enabled. The test disables it before setting the interval so that no tick comes
// early. Each tick flips Tag between 1 and 0, so the final tag shows how many ticks happened: 3
// ticks give 1→0→1→0, which ends at 0.
TEST(Timer, TicksWhileEnabledAndKeepsItsTag) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  timer.SetEnabled(false);
  timer.SetInterval(20);
  timer.SetTag(1);
  int ticks = 0;
  timer.OnTimer = [&](TObject* Sender) {
    ++ticks;
    auto* t = static_cast<TTimer*>(Sender);
    t->SetTag(1 - t->Tag());
  };
  timer.SetEnabled(true);
  // qWaitFor keeps the event loop running, and the timer can only tick while it runs. It gives up
  // after 5000 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
  timer.SetEnabled(false);
  const int stopped = ticks;
  EXPECT_TRUE(NothingHappens([&] { return ticks != stopped; })) << "a stopped timer ticked";
  // An even number of ticks leaves the starting tag 1, and an odd number leaves 0.
  EXPECT_EQ(timer.Tag(), stopped % 2 == 0 ? 1 : 0);
}

// A form whose menu is built from description rows. Each row gives the member to fill, the
// component name, its parent's name, and for items a caption. The order of the rows is the order
// of the items, "-" makes a separator, and the extra settings carry each short-cut.
class TMenuForm : public TForm {
 public:
  explicit TMenuForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Menu", .ClientWidth = 200, .ClientHeight = 100},
          {
              {&TMenuForm::mnuMain, u"mnuMain"},
              {&TMenuForm::mnuMainFile, u"mnuMainFile", u"mnuMain", 0, 0, 0, 0, {}, u"&Arkiv"},
              {&TMenuForm::mnuMainFileSetPassword, u"mnuMainFileSetPassword", u"mnuMainFile", 0, 0, 0, 0, {},
               u"&Ange l\u00f6senord...", {}, -1, {.ShortCut = ShortCut('P', {ssCtrl})}},
              {&TMenuForm::mnuMainFileBreak1, u"mnuMainFileBreak1", u"mnuMainFile", 0, 0, 0, 0, {}, u"-"},
              {&TMenuForm::mnuMainFileQuit, u"mnuMainFileQuit", u"mnuMainFile", 0, 0, 0, 0, {}, u"&Avsluta!", {}, -1,
               {.ShortCut = ShortCut('Q', {ssCtrl})}},
              {&TMenuForm::mnuMainHelp, u"mnuMainHelp", u"mnuMain", 0, 0, 0, 0, {}, u"&Hj\u00e4lp"},
              {&TMenuForm::mnuMainHelpAbout, u"mnuMainHelpAbout", u"mnuMainHelp", 0, 0, 0, 0, {}, u"&Om...", {}, -1,
               {.ShortCut = ShortCut(VK_F1, {})}},
          }});
    // clang-format on
    for (TMenuItem* item : {mnuMainFileSetPassword, mnuMainFileQuit, mnuMainHelpAbout})
      item->OnClick = [this, item](TObject*) { clicked.push_back(item->Name()); };
  }
  // Load fills these members through the member pointers in the rows. They stay null until it
  // does.
  TMainMenu* mnuMain = nullptr;
  TMenuItem* mnuMainFile = nullptr;
  TMenuItem* mnuMainFileSetPassword = nullptr;
  TMenuItem* mnuMainFileBreak1 = nullptr;
  TMenuItem* mnuMainFileQuit = nullptr;
  TMenuItem* mnuMainHelp = nullptr;
  TMenuItem* mnuMainHelpAbout = nullptr;
  // Names of the clicked items, in the order their OnClick handlers ran.
  std::vector<String> clicked;
};

TEST(Menu, ItemsInRowOrderAndShortCutsClickThem) {
  auto* form = new TMenuForm(nullptr);
  ASSERT_EQ(form->Menu(), form->mnuMain);
  ASSERT_EQ(form->mnuMainFile->Count(), 3);
  EXPECT_TRUE(form->mnuMainFile->Items(1)->IsLine());
  EXPECT_EQ(form->mnuMainFile->Items(2), form->mnuMainFileQuit);
  EXPECT_EQ(form->ClientHeight(), 100);  // the menu bar comes on top of the client area
  ASSERT_TRUE(ShowAndActivate(form));
  QTest::keyClick(WidgetOf(form), Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(WidgetOf(form), Qt::Key_F1);
  QTest::keyClick(WidgetOf(form), Qt::Key_P, Qt::ControlModifier);
  // Ctrl+Shift+Q does not equal the Ctrl+Q short-cut, so it must click nothing. That is why only
  // three names are expected.
  QTest::keyClick(WidgetOf(form), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  const std::vector<String> expected = {u"mnuMainFileQuit", u"mnuMainHelpAbout",
                                        u"mnuMainFileSetPassword"};
  EXPECT_EQ(form->clicked, expected);
  // A caption set after loading must reach the native action's text, with the ampersand kept.
  form->mnuMainFileQuit->SetCaption(u"&Quit!");
  EXPECT_EQ(ActionOf(form->mnuMainFileQuit)->text(), QStringLiteral("&Quit!"));
  form->Free();
}

TEST(FormPosition, OpensCentredOnTheScreen) {
  auto* form = new TKeysForm(nullptr);
  form->Show();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // A tolerance of 1 lets integer halving on the two sides differ. For example, an odd width of
  // 301 gives 150 here.
  EXPECT_NEAR(form->Left() + form->Width() / 2, area.center().x(), 1);
  EXPECT_NEAR(form->Top() + form->Height() / 2, area.center().y(), 1);
  form->Free();
}

TEST(Foreground, TheMainWindowIsInFrontOnlyWhileItIsTheActiveWindow) {
  auto* main = new TKeysForm(nullptr);
  auto* dialog = new TDialogForm(nullptr);
  ASSERT_TRUE(ShowAndActivate(main));
  EXPECT_EQ(GetForegroundWindow(), main->Handle());
  ASSERT_TRUE(ShowAndActivate(dialog));
  EXPECT_EQ(GetForegroundWindow(), dialog->Handle());
  EXPECT_NE(GetForegroundWindow(), main->Handle());
  // The call reports success at once, but activation arrives through the event loop, so the next
  // line waits for it.
  EXPECT_TRUE(SetForegroundWindow(main->Handle()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return GetForegroundWindow() == main->Handle(); }, 5000));
  // A null handle cannot be brought to the front, so the call must return false.
  EXPECT_FALSE(SetForegroundWindow(nullptr));
  dialog->Free();
  main->Free();
}

// The row loads the check box disabled and checked. Once it is re-enabled, a real click unchecks
// it and fires OnClick exactly once. Disabling its group box then leaves the box's own Enabled
// flag alone but stops it taking focus.
TEST(Controls, EnabledStateAndCheckBoxClicks) {
  class TBoxForm : public TForm {
   public:
    explicit TBoxForm(TComponent* Owner) : TForm(Owner) {
      // clang-format off
      Load({{.Caption = u"Box", .ClientWidth = 200, .ClientHeight = 100},
            {{&TBoxForm::gbFlashOn, u"gbFlashOn", u"", 8, 8, 105, 73, {akLeft, akTop}, u"Blinkning vid:"},
             {&TBoxForm::cbFlashMessage, u"cbFlashMessage", u"gbFlashOn", 8, 16, 89, 17, {akLeft, akTop},
              u"Meddelande", {}, 0, {.Enabled = false, .Checked = true}}}});
      // clang-format on
    }
    TGroupBox* gbFlashOn = nullptr;
    TCheckBox* cbFlashMessage = nullptr;
  };
  auto* form = new TBoxForm(nullptr);
  EXPECT_TRUE(form->cbFlashMessage->Checked());
  EXPECT_FALSE(form->cbFlashMessage->Enabled());
  EXPECT_EQ(form->cbFlashMessage->Parent(), form->gbFlashOn);
  form->cbFlashMessage->SetEnabled(true);
  int clicks = 0;
  form->cbFlashMessage->OnClick = [&](TObject*) { ++clicks; };
  ASSERT_TRUE(ShowAndActivate(form));
  // The point (6,8) lies inside the check box's 89×17 bounds, near its left edge.
  QTest::mouseClick(WidgetOf(form->cbFlashMessage), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(form->cbFlashMessage->Checked());
  EXPECT_EQ(clicks, 1);
  form->gbFlashOn->SetEnabled(false);
  EXPECT_TRUE(form->cbFlashMessage->Enabled());  // its own flag; the box disables it on screen
  EXPECT_FALSE(form->cbFlashMessage->CanFocus());
  form->Free();
}

}  // namespace

namespace {

// On a platform without an X11 connection, both calls must return false rather than crash. The
// unregister also covers an id whose registration failed.
TEST(HotKey, WithoutX11TheRegistrationFailsSilently) {
  auto* form = new TKeysForm(nullptr);  // the offscreen platform: no X11 connection
  EXPECT_FALSE(RegisterHotKey(form->Handle(), 0xC000, MOD_CONTROL | MOD_ALT, VK_OEM_3));
  EXPECT_FALSE(UnregisterHotKey(form->Handle(), 0xC000));
  form->Free();
}

}  // namespace
