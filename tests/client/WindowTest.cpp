// The window as a tray application: hiding on minimise, the toggle of the tray icon and the
// hot key, the flashing tray icon, the log's Ctrl+A, the anchors, the menu's short-cuts.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include "ClientWindow.h"
#include "forms/NativeObjects.h"

namespace {

using scripted::Counted;
using scripted::Line;
using scripted::ScriptedServer;

class WindowTest : public ClientWindowTest {
 protected:
  void DoubleClickTray() { form().TrayIconMain->Activated(2); }  // Qt's double click
};

class SwedishWindowTest : public ClientWindowTest {
 protected:
  SwedishWindowTest() : ClientWindowTest({"/SWEDISH"}) {}
};

// Only SC_MINIMIZE with no other bits set hides the window; SC_MINIMIZE | 1 differs from it, so
// the command is carried out and the window ends minimised.
TEST_F(WindowTest, TheExactMinimiseCommandHidesTheWindowOthersAreCarriedOut) {
  StartProgram();
  form().DispatchSysCommand(SC_MINIMIZE | 1);
  EXPECT_TRUE(WaitUntil([&] { return form().WindowState() == wsMinimized; }));
  form().SetWindowState(wsNormal);
  form().Show();
  ASSERT_TRUE(WaitUntil([&] { return form().Showing(); }));
  // The exact command hides the window instead, and its state stays wsNormal.
  form().DispatchSysCommand(SC_MINIMIZE);
  EXPECT_FALSE(form().Showing());
  EXPECT_EQ(form().WindowState(), wsNormal);
}

// Of the four starting states, only a window that is shown and in front gets hidden; every other
// one ends shown, in wsNormal, and brought to front exactly once.
TEST_F(WindowTest, TheToggleHidesTheWindowInFrontAndBringsItBackOtherwise) {
  const struct {
    const char* what;
    bool showing, inFront;
    TWindowState state;
    bool showingAfter;
  } cases[] = {
      {"shown and in front", true, true, wsNormal, false},
      {"shown behind another window", true, false, wsNormal, true},
      {"hidden", false, false, wsNormal, true},
      {"minimised", true, false, wsMinimized, true},
  };
  StartProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form().SetWindowState(c.state);
    if (c.showing) {
      form().Show();
    } else {
      form().Hide();
    }
    // The foreground double decides what counts as in front, so the toggle sees the form's own
    // handle only in the first case.
    foreground_.front = c.inFront ? form().Handle() : nullptr;
    // Cleared so the check below sees only the calls of this one toggle.
    foreground_.broughtToFront.clear();
    DoubleClickTray();
    EXPECT_EQ(form().Showing(), c.showingAfter);
    if (c.showingAfter) {
      EXPECT_EQ(form().WindowState(), wsNormal);
      EXPECT_EQ(foreground_.broughtToFront, std::vector<HWND>{form().Handle()});
    } else {
      EXPECT_TRUE(foreground_.broughtToFront.empty());
    }
  }
}

TEST_F(WindowTest, TheToggleWhileLoggedInScrollsTheLogAndFocusesTheMessageBox) {
  ScriptedServer server;
  StartProgram();
  LogInAs(server, u"ann");
  // The welcome list gives one log line and each of the 60 messages one more, hence the wait for
  // 61 lines.
  std::string many = WelcomeList({"ann"});
  for (int i = 0; i < 60; ++i)
    many += Line("M") + Line("bob") + Counted("line " + std::to_string(i));
  server.SendNow(many);
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 61; }));
  // Focus on the user list and the log at its top make both the focus move and the scroll to the
  // newest line visible after the toggle.
  FocusControl(form().lbUsers);
  QScrollBar* bar =
      qobject_cast<QAbstractScrollArea*>(WidgetOf(form().RE_Messages))->verticalScrollBar();
  form().RE_Messages->Perform(WM_VSCROLL, SB_TOP, 0);
  // A maximum above zero proves that the 61 lines overflow the log; with no overflow, value 0
  // would already equal the maximum and the last check would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return bar->value() == 0 && bar->maximum() > 0; }));
  form().Hide();
  SendToBack();
  DoubleClickTray();
  EXPECT_TRUE(form().Showing());
  BringToFront();  // the offscreen platform activates no window by itself
  EXPECT_TRUE(WaitUntil([&] { return form().txtMessage->Focused(); }));
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is not in view";
}

TEST_F(WindowTest, TheHotKeyIsRegisteredForTheLanguageAndTogglesOnlyForItsId) {
  StartProgram();
  // The double returns 0xC000 plus the count of names so far, so the one atom here is 0xC001, and
  // the registration must use that as its id.
  ASSERT_EQ(hotKeys_.atomNames, std::vector<String>{u"[CTRL+ALT+`]"});
  ASSERT_EQ(hotKeys_.registered.size(), 1u);
  const HotKeyDouble::Registration r = hotKeys_.registered[0];
  EXPECT_EQ(r.window, form().Handle());
  EXPECT_EQ(r.id, 0xC001);
  EXPECT_EQ(r.modifiers, 3u);
  EXPECT_EQ(r.key, 0xC0u);
  // A hot key with another id is ignored, while the registered id hides the window and then shows
  // it again.
  form().DispatchHotKey(r.id + 1);
  EXPECT_TRUE(form().Showing());
  form().DispatchHotKey(r.id);
  EXPECT_FALSE(form().Showing());
  form().DispatchHotKey(r.id);
  EXPECT_TRUE(form().Showing());
  // Ending the program must unregister that id and delete the atom it added.
  EndProgram();
  ASSERT_EQ(hotKeys_.unregistered.size(), 1u);
  EXPECT_EQ(hotKeys_.unregistered[0].id, r.id);
  EXPECT_EQ(hotKeys_.deletedAtoms, std::vector<ATOM>{0xC001});
}

TEST_F(SwedishWindowTest, TheSwedishHotKeyIsTheKeyLeftOfOne) {
  hotKeys_.acceptRegistration = false;  // another program holds it: the start goes on
  StartProgram();
  ASSERT_EQ(hotKeys_.atomNames, std::vector<String>{u"[CTRL+ALT+§]"});
  ASSERT_EQ(hotKeys_.registered.size(), 1u);
  // The same modifiers as the default key; only the key differs.
  EXPECT_EQ(hotKeys_.registered[0].modifiers, 3u);
  EXPECT_EQ(hotKeys_.registered[0].key, 0xDCu);
  // A refused registration still leaves its atom to be deleted when the program ends.
  EndProgram();
  EXPECT_EQ(hotKeys_.deletedAtoms.size(), 1u);
}

TEST_F(WindowTest, TheTrayIconFlashesUntilTheWindowComesToTheFront) {
  ScriptedServer server;
  StartProgram();
  LogInAs(server, u"ann");
  server.SendNow(WelcomeList({"ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  // Hidden and behind other windows, so the message arrives while the window is not in front,
  // which starts the flash.
  form().Hide();
  SendToBack();
  server.SendNow(Line("M") + Line("bob") + Counted("psst"));
  ASSERT_TRUE(WaitUntil([&] { return form().TimerFlash->Enabled(); }));
  EXPECT_EQ(form().TimerFlash->Interval(), 250);
  // The picture alternates between the empty and the written bubble.
  std::vector<int> seen;
  // seen records each change of icon index; four entries need three changes, which at 250 ms a
  // tick fit well inside the 3000 ms limit.
  ASSERT_TRUE(WaitUntil(
      [&] {
        int index = form().TrayIconMain->IconIndex();
        if (seen.empty() || seen.back() != index) seen.push_back(index);
        return seen.size() >= 4;
      },
      3000));
  // A sum of 1 means the first two pictures are indexes 0 and 1; the next one then differs again.
  EXPECT_EQ(seen[0] + seen[1], 1);
  EXPECT_NE(seen[1], seen[2]);
  // The log-out does not stop it; coming to the front does, within one tick.
  Click(form().btnLogOut);
  EXPECT_TRUE(form().TimerFlash->Enabled());
  form().Show();
  BringToFront();
  // 400 ms allows one 250 ms tick plus some slack; once it stops, the icon is back at index 0 and
  // the timer's Tag is reset to 0.
  EXPECT_TRUE(WaitUntil([&] { return !form().TimerFlash->Enabled(); }, 400));
  EXPECT_EQ(form().TrayIconMain->IconIndex(), 0);
  EXPECT_EQ(form().TimerFlash->Tag(), 0);
}

TEST_F(WindowTest, CtrlAInTheLogSelectsAllOtherCombinationsNothing) {
  ScriptedServer server;
  StartProgram();
  LogInAs(server, u"ann");
  server.SendNow(WelcomeList({"ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  FocusControl(form().RE_Messages);
  const struct {
    Qt::KeyboardModifiers modifiers;
    bool selects;
  } cases[] = {
      {Qt::ControlModifier | Qt::ShiftModifier, false},
      {Qt::ControlModifier | Qt::AltModifier, false},
      {Qt::ControlModifier, true},
  };
  // Each case first empties the selection, so a select-all left from an earlier case cannot make a
  // later one pass; Ctrl alone comes last for the same reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.modifiers));
    form().RE_Messages->SetSelStart(0);
    form().RE_Messages->SetSelLength(0);
    Key(Qt::Key_A, c.modifiers);
    EXPECT_EQ(form().RE_Messages->SelLength() > 0, c.selects);
  }
}

TEST_F(WindowTest, AnchorsKeepTheControlsAtTheirEdgesWhenTheWindowGrows) {
  StartProgram();
  tollo::TfrmMain& f = form();
  // Growing the window by 100 and 50 turns the designed client size of 577 by 337 into 677 by 387.
  f.SetWidth(f.Width() + 100);
  f.SetHeight(f.Height() + 50);
  ASSERT_TRUE(WaitUntil([&] { return f.ClientWidth() == 677 && f.ClientHeight() == 387; }));
  // With a 24 pixel margin, right edges end at 677 - 24 = 653 (232 + 421, 556 + 97) and bottom
  // edges at 387 - 24 = 363 (314 + 49); the list and the log grow to 267 high, ending at 307,
  // above the row at 314. A -1 skips a size check, as for the label.
  const struct {
    const char* name;
    TControl* control;
    int left, top, width, height;
  } cases[] = {
      {"lbUsers", f.lbUsers, 24, 40, 201, 267},
      {"RE_Messages", f.RE_Messages, 232, 40, 421, 267},
      {"txtMessage", f.txtMessage, 232, 314, 317, 49},
      {"btnLogIn", f.btnLogIn, 24, 314, 97, 49},
      {"btnLogOut", f.btnLogOut, 128, 314, 97, 49},
      {"btnSend", f.btnSend, 556, 314, 97, 49},
      {"lblUsers", f.lblUsers, 24, 24, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control->Left(), c.left);
    EXPECT_EQ(c.control->Top(), c.top);
    if (c.width >= 0) {
      EXPECT_EQ(c.control->Width(), c.width);
    }
    if (c.height >= 0) {
      EXPECT_EQ(c.control->Height(), c.height);
    }
  }
  // Never smaller than designed.
  f.SetWidth(100);
  f.SetHeight(100);
  EXPECT_TRUE(WaitUntil([&] { return f.ClientWidth() == 577 && f.ClientHeight() == 337; }));
}

TEST_F(WindowTest, TheMenuShortCutsOpenAboutAndOptionsAndQuit) {
  StartProgram();
  // The offscreen platform activates no window by itself, so the window is brought to front before
  // each short-cut.
  BringToFront();
  Key(Qt::Key_F1);
  // F1 shows exactly one About box, owned by the form.
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].caption), "About Vallemo 2010");
  EXPECT_FALSE(boxes_.boxes()[0].text.empty());
  EXPECT_EQ(boxes_.boxes()[0].owner, form().Handle());
  BringToFront();
  bool optionsShown = false;
  // The zero timer runs once the event loop turns, which happens inside the modal Options dialog
  // opened by Ctrl+P; it records that the dialog is showing and cancels it, so the key press
  // returns.
  QTimer::singleShot(0, [&] {
    optionsShown = tollo::frmOptions->Showing();
    tollo::frmOptions->SetModalResult(mrCancel);
  });
  Key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(optionsShown);
  BringToFront();
  // Ctrl+Q ends the program, so the form stops showing.
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] { return !form().Showing(); }));
}

}  // namespace
