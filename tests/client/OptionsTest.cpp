// The options dialog: filled from the settings, OK copies back and tells when they apply,
// every other way out keeps the settings; its texts; its two etched grooves.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "ClientWindow.h"
#include "FormVerkly.h"
#include "forms/NativeObjects.h"

namespace {

// Adds a helper that drives the modal options dialog from inside its own event loop.
class OptionsTest : public ClientWindowTest {
 protected:
  // Opens the dialog from the menu; While runs inside it, then the dialog is left by Leave.
  void WithDialog(const std::function<void(tollo::TfrmOptions&)>& While,
                  const std::function<void(tollo::TfrmOptions&)>& Leave) {
    bool ran = false;
    // The zero timer fires from the event loop that the menu click runs while the dialog is open.
    // If the click returned without showing the dialog, ran stays false and the assert fails.
    QTimer::singleShot(0, [&] {
      tollo::TfrmOptions& dialog = *tollo::frmOptions;
      ran = dialog.Showing();
      While(dialog);
      Leave(dialog);
    });
    form().mnuMainFileOptions->Click();
    ASSERT_TRUE(ran) << "the dialog was not shown";
  }
};

// Edits every kind of field, confirms with OK, and checks what was copied back and the one
// information box.
TEST_F(OptionsTest, TheDialogShowsTheSettingsAndOkCopiesThemBack) {
  StartProgram();
  std::string shownHost;
  bool allChecked = false;
  WithDialog(
      [&](tollo::TfrmOptions& d) {
        shownHost = ToUtf8(d.txtRemoteHost->Text());
        allChecked = d.cbSoundMessage->Checked() && d.cbSoundLogIn->Checked() &&
                     d.cbSoundLogOut->Checked() && d.cbFlashMessage->Checked() &&
                     d.cbFlashLogIn->Checked() && d.cbFlashLogOut->Checked();
        EXPECT_EQ(d.txtUserName->Text(), u"");
        EXPECT_EQ(d.txtPassword->Text(), u"");
        d.txtRemoteHost->SetText(u"");
        // The blanks around the name are copied back unchanged.
        d.txtUserName->SetText(u" bob ");
        d.txtPassword->SetText(u"pw");
        d.cbSoundLogOut->SetChecked(false);
        d.cbFlashMessage->SetChecked(false);
      },
      [&](tollo::TfrmOptions& d) { Click(d.btnOK); });
  EXPECT_EQ(shownHost, "127.0.0.1");
  EXPECT_TRUE(allChecked);
  EXPECT_EQ(tollo::RemoteHost, u"");
  EXPECT_EQ(tollo::UserName, u" bob ");
  EXPECT_EQ(tollo::Password, u"pw");
  EXPECT_FALSE(tollo::SoundLogOut);
  EXPECT_FALSE(tollo::FlashMessage);
  // The four boxes left alone stay checked.
  EXPECT_TRUE(tollo::SoundLogIn && tollo::SoundMessage && tollo::FlashLogIn && tollo::FlashLogOut);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), "The changes apply from the next login.");
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].caption), "Information");
  // The box belongs to the main window, not to the dialog.
  EXPECT_EQ(boxes_.boxes()[0].owner, form().Handle());
  // The emptied host stops the next log-in with its own box.
  boxes_.clear();
  // The host emptied in the dialog now fails the first pre-check.
  Click(form().btnLogIn);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), "Enter a remote host. Go to \"File => Options...\".");
}

TEST_F(OptionsTest, EnterInAnEditConfirmsAsOkDoes) {
  StartProgram();
  WithDialog([](tollo::TfrmOptions& d) { d.txtUserName->SetText(u"typed"); },
             [](tollo::TfrmOptions& d) {
               // Enter goes to a focused edit, so the dialog must treat it as the default OK
               // button.
               d.txtUserName->SetFocus();
               QTest::keyClick(WidgetOf(d.txtUserName), Qt::Key_Return);
             });
  EXPECT_EQ(tollo::UserName, u"typed");
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), "The changes apply from the next login.");
}

TEST_F(OptionsTest, EveryOtherWayOutKeepsTheSettingsAndForgetsTheEdits) {
  // clang-format off
  const struct {
    const char* what;
    std::function<void(tollo::TfrmOptions&)> leave;
  } cases[] = {
      {"Cancel", [this](tollo::TfrmOptions& d) { Click(d.btnCancel); }},
      {"Escape", [](tollo::TfrmOptions& d) { QTest::keyClick(WidgetOf(d.txtUserName), Qt::Key_Escape); }},
      {"close box", [](tollo::TfrmOptions& d) { d.Close(); }},
  };
  // clang-format on
  tollo::UserName = u"ann";
  StartProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WithDialog(
        [](tollo::TfrmOptions& d) {
          d.txtUserName->SetText(u"changed");
          d.cbSoundMessage->SetChecked(false);
        },
        c.leave);
    EXPECT_EQ(tollo::UserName, u"ann");
    EXPECT_TRUE(tollo::SoundMessage);
    // After each exit the dialog's fields show the settings again, not the discarded "changed" and
    // the cleared box.
    EXPECT_EQ(tollo::frmOptions->txtUserName->Text(), u"ann");
    EXPECT_TRUE(tollo::frmOptions->cbSoundMessage->Checked());
    // Only OK shows the information box.
    EXPECT_TRUE(boxes_.boxes().empty());
  }
}

TEST_F(OptionsTest, EnglishTextsAndTheEditsLimits) {
  StartProgram();
  tollo::TfrmOptions& d = *tollo::frmOptions;
  // clang-format off
  const std::pair<String, const char*> texts[] = {
      {d.Caption(), "Options..."},           {d.lblRemoteHost->Caption(), "Remote host:"},
      {d.lblUserName->Caption(), "Username:"}, {d.lblPassword->Caption(), "Password:"},
      {d.gbSoundOn->Caption(), "Sound on:"},   {d.cbSoundMessage->Caption(), "Message"},
      {d.cbSoundLogIn->Caption(), "Log In"},   {d.cbSoundLogOut->Caption(), "Log Out"},
      {d.gbFlashOn->Caption(), "Flash on:"},   {d.cbFlashMessage->Caption(), "Message"},
      {d.cbFlashLogIn->Caption(), "Log In"},   {d.cbFlashLogOut->Caption(), "Log Out"},
      {d.btnOK->Caption(), "OK"},              {d.btnCancel->Caption(), "Cancel"},
  };
  // clang-format on
  for (const auto& [shown, expected] : texts) EXPECT_EQ(ToUtf8(shown), expected);
  // Name and password take at most 256 characters.
  EXPECT_EQ(d.txtUserName->MaxLength(), 256);
  EXPECT_EQ(d.txtPassword->MaxLength(), 256);
  EXPECT_EQ(d.txtRemoteHost->MaxLength(), 0);
  EXPECT_EQ(d.txtPassword->PasswordChar(), u'*');
  // The dialog's client area is 265 by 321 pixels.
  EXPECT_EQ(d.ClientWidth(), 265);
  EXPECT_EQ(d.ClientHeight(), 321);
}

TEST_F(OptionsTest, TwoEtchedGroovesAreDrawnAcrossTheDialog) {
  StartProgram();
  tollo::TfrmOptions& d = *tollo::frmOptions;
  d.Show();
  ASSERT_TRUE(WaitUntil([&] { return d.Showing(); }));
  QImage image = ClientWidgetOf(&d)->grab().toImage();
  const TColor face = ColorToRGB(clBtnFace);
  const TColor dark = DarkerColor(face, 40), light = LighterColor(face, 40);
  auto rgb = [&](int x, int y) {
    QColor c = image.pixelColor(x, y);
    return RGBColor(c.red(), c.green(), c.blue());
  };
  // Rows 168 and 256 sit between the groups.
  for (int row : {168, 256}) {
    SCOPED_TRACE(row);
    // Samples at the start, middle and last column of each groove.
    for (int x : {24, 100, 239}) {
      EXPECT_EQ(rgb(x, row), dark) << x;
      EXPECT_EQ(rgb(x, row + 1), light) << x;
    }
    // Column 240 keeps the face colour, so each line runs from x 24 through 239 and its end point
    // is left out.
    EXPECT_EQ(rgb(240, row), face) << "the end point is drawn";
    // Column 23 lies just before each line's start.
    EXPECT_EQ(rgb(23, row), face);
  }
  d.Hide();
}

}  // namespace
