// What both programs' main windows do alike, on a real form: the log kept at its end, the
// minimise to the tray, the tray toggle and the About box.
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "DesktopDoubles.h"
#include "MainWindowRules.h"
#include "MessageBoxRecorder.h"
#include "ScopedCommandLine.h"
#include "forms/Forms.h"
#include "forms/NativeObjects.h"

namespace {

// A small form laid out in code: a user list, a read-only log with a vertical scroll bar, and an
// edit box that takes the focus before each toggle. The last three lines tell the fields apart.
class TRulesForm : public TForm {
 public:
  explicit TRulesForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Rules", .ClientWidth = 400, .ClientHeight = 200},
          {{&TRulesForm::lbUsers, u"lbUsers", u"", 8, 8, 100, 150, {akLeft, akTop}, u"", {}, 0},
           {&TRulesForm::RE_Messages, u"RE_Messages", u"", 116, 8, 276, 150, {akLeft, akTop}, u"",
            {u"Fixedsys", 0, 12}, 1, {.ReadOnly = true, .ScrollBars = ssVertical}},
           {&TRulesForm::txtOther, u"txtOther", u"", 8, 166, 100, 23, {akLeft, akTop}, u"", {},
            2}}});
    // clang-format on
  }
  // Start empty. Load gives each one the control whose entry names that member.
  TListBox* lbUsers = nullptr;
  TRichEdit* RE_Messages = nullptr;
  TEdit* txtOther = nullptr;
};

class MainWindowRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created without an owner, so TearDown frees it.
    form = new TRulesForm(nullptr);
    // Sixty lines make the log taller than its 150-pixel box, so its scroll bar has a range to
    // move through.
    for (int i = 0; i < 60; ++i) log()->Lines()->Add(u"line " + FromUtf8(std::to_string(i)));
    form->Show();
    // The scroll range is only known after the form is shown and laid out, so the fixture waits up
    // to 5000 ms for a maximum above zero.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->maximum() > 0; }, 5000));
  }
  void TearDown() override { form->Free(); }

  TRichEdit* log() { return form->RE_Messages; }
  // The Qt scroll bar of the widget behind the log. Its value and maximum tell where the view is.
  QScrollBar* bar() {
    return qobject_cast<QAbstractScrollArea*>(WidgetOf(log()))->verticalScrollBar();
  }
  bool AtEnd() { return bar()->value() == bar()->maximum(); }
  // Scrolled to the top with the caret there, so that a move to the end shows.
  void ToTop() {
    log()->SetSelStart(0);
    log()->SetSelLength(0);
    // Scrolls the view to the top as the native scroll message would. The assertion confirms the
    // start state of each test.
    log()->Perform(WM_VSCROLL, SB_TOP, 0);
    ASSERT_EQ(bar()->value(), 0);
  }
  // The last position: past every line and its line break.
  int EndOfLog() { return log()->GetTextLen() - log()->Lines()->Count(); }

  TRulesForm* form = nullptr;
};

// ScrollLogToEnd moves the view only when the log is enabled, and leaves the caret at 0 in both
// cases.
TEST_F(MainWindowRulesTest, ScrollLogToEndOnlyWhileTheLogIsEnabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    log()->SetEnabled(enabled);
    ToTop();
    ScrollLogToEnd(log());
    EXPECT_EQ(AtEnd(), enabled);
    EXPECT_EQ(log()->SelStart(), 0) << "the caret is not moved";
  }
}

// KeepLogAtEnd puts the caret after the last line, empties the whole-text selection and scrolls
// the view to the end.
TEST_F(MainWindowRulesTest, KeepLogAtEndDropsTheSelectionAndShowsTheNewestLine) {
  ToTop();
  log()->SelectAll();
  ASSERT_GT(log()->SelLength(), 0);
  KeepLogAtEnd(log());
  EXPECT_EQ(log()->SelStart(), EndOfLog());
  EXPECT_EQ(log()->SelLength(), 0);
  EXPECT_TRUE(AtEnd());
}

// Only a command equal to SC_MINIMIZE hides the form and leaves it in the normal state. With a low
// bit set it passes through and is carried out as an ordinary minimise.
TEST_F(MainWindowRulesTest, OnlyTheExactMinimiseCommandHides) {
  TWMSysCommand minimise{.CmdType = SC_MINIMIZE};
  HideOnMinimise(*form, minimise);
  EXPECT_FALSE(form->Showing());
  EXPECT_EQ(form->WindowState(), wsNormal) << "hidden, not minimised";

  form->Show();
  // The form is shown again before the second command.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Showing(); }, 5000));
  TWMSysCommand withLowBits{.CmdType = SC_MINIMIZE | 1};
  HideOnMinimise(*form, withLowBits);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->WindowState() == wsMinimized; }, 5000))
      << "carried out as the usual minimise";
}

TEST_F(MainWindowRulesTest, ToggleHidesTheWindowInFrontAndOtherwiseBringsItBack) {
  const struct {
    const char* what;
    bool showing, inFront;
    bool maximisedFirst;
    TWindowState state;
    bool enabled;  // the log and the control to focus
    bool refuseFront;
    bool showingAfter, scrolled, focused;
  } cases[] = {
      {"shown and in front", true, true, false, wsNormal, true, false, false, false, false},
      {"shown behind another window", true, false, false, wsNormal, true, false, true, true, true},
      {"hidden", false, false, false, wsNormal, true, false, true, true, true},
      {"minimised", true, false, false, wsMinimized, true, false, true, true, true},
      {"maximised, then minimised", true, false, true, wsMinimized, true, false, true, true, true},
      {"log and list disabled", false, false, false, wsNormal, false, false, true, false, false},
      {"the system refuses the front", true, false, false, wsNormal, true, true, true, true, true},
  };
  // Records which windows are brought to the front. Its front and refuse fields set, for each
  // case, which window counts as in front and whether that request is refused.
  ForegroundWindowDouble foreground;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Maximising before minimising checks that the window comes back normal and not maximised.
    if (c.maximisedFirst) form->SetWindowState(wsMaximized);
    form->SetWindowState(c.state);
    if (c.showing) {
      form->Show();
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->Showing(); }, 5000));
    } else {
      form->Hide();
    }
    log()->SetEnabled(c.enabled);
    form->lbUsers->SetEnabled(c.enabled);
    ToTop();
    form->txtOther->SetFocus();
    ASSERT_EQ(form->ActiveControl(), form->txtOther);
    // The form counts as in front only in the cases marked so, and otherwise no window does.
    foreground.front = c.inFront ? form->Handle() : nullptr;
    foreground.refuse = c.refuseFront;
    // The record is cleared so that each case sees only its own request to come to the front.
    foreground.broughtToFront.clear();

    // A form that is shown and in front is hidden. Otherwise it is shown in the normal state and
    // asked once to come to the front, even when the system refuses. The log is scrolled and the
    // list focused only while they are enabled.
    ToggleMainWindow(*form, log(), form->lbUsers);

    EXPECT_EQ(form->Showing(), c.showingAfter);
    if (c.showingAfter) {
      EXPECT_EQ(form->WindowState(), wsNormal);
      EXPECT_EQ(foreground.broughtToFront, std::vector<HWND>{form->Handle()});
    } else {
      EXPECT_TRUE(foreground.broughtToFront.empty());
    }
    EXPECT_EQ(AtEnd(), c.scrolled);
    EXPECT_EQ(form->ActiveControl() == form->lbUsers, c.focused);
  }
}

// The title is set for the test and put back at the end. The language is chosen by the
// command-line switch, and exactly one OK box with the information icon must appear, owned by the
// form.
TEST_F(MainWindowRulesTest, AboutBoxIsOwnedByTheWindowAndNamedAfterTheTitle) {
  const String savedTitle = Application->Title();
  Application->SetTitle(u"Vallemo 2010");
  const struct {
    const char* language;
    String text, caption;
  } cases[] = {
      {"/SWEDISH", u"Vallemo 2010 av Tollo-teamet.", u"Om Vallemo 2010"},
      {"/ENGLISH", u"Vallemo 2010 by the Tollo team.", u"About Vallemo 2010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScopedCommandLine commandLine({c.language});
    MessageBoxRecorder boxes;
    ShowAboutBox(*form);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].owner, form->Handle());
    EXPECT_EQ(boxes.boxes()[0].text, c.text);
    EXPECT_EQ(boxes.boxes()[0].caption, c.caption);
    EXPECT_EQ(boxes.boxes()[0].style, MB_OK | MB_ICONINFORMATION);
  }
  Application->SetTitle(savedTitle);
}

}  // namespace
