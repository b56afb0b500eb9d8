// The default-button rule, the line-break flag, and modal results by Enter, Esc and the
// close box, worked through the keys and the mouse as a user does.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "ModalWatchdog.h"
#include "TestForm.h"
#include "forms/NativeObjects.h"

namespace {

// Which control has the focus when Enter is pressed.
enum class Target { Memo, Line, List, Other };

// One row of the Enter rule: the set-up before the key and what must follow from it.
struct EnterCase {
  const char* name;
  Target focus;
  Qt::KeyboardModifiers modifiers;
  // wantReturns is the memo's line-break flag and sendEnabled enables btnSend. sendClicks and
  // otherClicks are how often btnSend and btnOther must have been clicked after one Enter.
  bool wantReturns;
  bool sendEnabled;
  int sendClicks;
  int otherClicks;
  String memoText;  // after the key, the memo started empty
};

class DefaultButtonTest : public ::testing::TestWithParam<EnterCase> {};

// The table's rule: in the memo, Enter sends only while the flag is clear and btnSend is enabled.
// With the flag set, Enter and Shift+Enter break the line and Ctrl+Enter does nothing. In the line
// edit and the list box, Enter sends. A focused button clicks itself. Shift+Enter with the flag
// clear does nothing.
TEST_P(DefaultButtonTest, EnterGoesWhereTheRuleSays) {
  const EnterCase& c = GetParam();
  ModalWatchdog watchdog;
  auto* form = new TKeysForm(nullptr);
  form->txtMessage->SetWantReturns(c.wantReturns);
  form->btnSend->SetEnabled(c.sendEnabled);
  ASSERT_TRUE(ShowAndActivate(form));
  TWinControl* target = c.focus == Target::Memo   ? static_cast<TWinControl*>(form->txtMessage)
                        : c.focus == Target::Line ? static_cast<TWinControl*>(form->txtLine)
                        : c.focus == Target::List ? static_cast<TWinControl*>(form->lbUsers)
                                                  : static_cast<TWinControl*>(form->btnOther);
  target->SetFocus();
  // Focus comes through the event loop, so the key is sent only once the target really has it;
  // otherwise it would land elsewhere.
  ASSERT_TRUE(QTest::qWaitFor([&] { return target->Focused(); }, 5000));
  // A single press and release, so each count above is either 0 or 1.
  QTest::keyClick(WidgetOf(target), Qt::Key_Return, c.modifiers);
  EXPECT_EQ(form->sendClicks, c.sendClicks);
  EXPECT_EQ(form->otherClicks, c.otherClicks);
  EXPECT_EQ(form->txtMessage->Text(), c.memoText);
  form->Free();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, DefaultButtonTest,
    ::testing::Values(
        EnterCase{"memo_flag_clear_sends", Target::Memo, Qt::NoModifier, false, true, 1, 0, u""},
        EnterCase{"memo_flag_set_breaks_line", Target::Memo, Qt::NoModifier, true, true, 0, 0, u"\r\n"},
        EnterCase{"memo_shift_enter_flag_clear_nothing", Target::Memo, Qt::ShiftModifier, false, true, 0, 0, u""},
        EnterCase{"memo_shift_enter_flag_set_breaks", Target::Memo, Qt::ShiftModifier, true, true, 0, 0, u"\r\n"},
        EnterCase{"memo_ctrl_enter_flag_set_nothing", Target::Memo, Qt::ControlModifier, true, true, 0, 0, u""},
        EnterCase{"memo_default_disabled_nothing", Target::Memo, Qt::NoModifier, false, false, 0, 0, u""},
        EnterCase{"line_edit_sends", Target::Line, Qt::NoModifier, false, true, 1, 0, u""},
        EnterCase{"line_edit_ctrl_enter_nothing", Target::Line, Qt::ControlModifier, false, true, 0, 0, u""},
        EnterCase{"list_box_sends", Target::List, Qt::NoModifier, false, true, 1, 0, u""},
        EnterCase{"focused_button_clicks_itself", Target::Other, Qt::NoModifier, false, true, 0, 1, u""},
        EnterCase{"focused_button_shift_enter_nothing", Target::Other, Qt::ShiftModifier, false, true, 0, 0, u""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The client's way with the flag: Shift+Enter sets it on key-down, every key-up clears it.
TEST(LineBreakFlag, ShiftEnterBreaksLineThenEnterSendsBothLines) {
  ModalWatchdog watchdog;
  auto* form = new TKeysForm(nullptr);
  String sent;
  // Records what was sent, so the test can check which lines reached the send button.
  form->btnSend->OnClick = [&](TObject*) { sent = form->txtMessage->Text(); };
  form->txtMessage->OnKeyDown = [&](TObject*, WORD& Key, TShiftState Shift) {
    // Set on key-down, before the memo handles the key, so this Return becomes a line break
    // instead of reaching the default button.
    if (Key == VK_RETURN && Shift == TShiftState{ssShift}) form->txtMessage->SetWantReturns(true);
  };
  form->txtMessage->OnKeyUp = [&](TObject*, WORD&, TShiftState) {
    // Cleared on every key-up, so a later plain Enter goes to btnSend again. Trace: "ab",
    // Shift+Enter gives "ab\r\n", "c", then Enter sends "ab\r\nc".
    form->txtMessage->SetWantReturns(false);
  };
  ASSERT_TRUE(ShowAndActivate(form));
  form->txtMessage->SetFocus();
  QTest::keyClicks(WidgetOf(form->txtMessage), "ab");
  QTest::keyClick(WidgetOf(form->txtMessage), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(WidgetOf(form->txtMessage), "c");
  EXPECT_TRUE(sent.empty());
  QTest::keyClick(WidgetOf(form->txtMessage), Qt::Key_Return);
  EXPECT_EQ(sent, u"ab\r\nc");
  form->Free();
}

// With a limit of 10, "abcd" takes 4, the line break 2 (\r\n), "efgh" the last 4, and "ijk" is
// dropped. Text and GetTextLen both show the break as two characters.
TEST(LineBreakFlag, MaxLengthCountsALineBreakAsTwo) {
  auto* form = new TKeysForm(nullptr);  // txtMessage takes at most 10
  form->txtMessage->SetWantReturns(true);
  ASSERT_TRUE(ShowAndActivate(form));
  form->txtMessage->SetFocus();
  QTest::keyClicks(WidgetOf(form->txtMessage), "abcd");
  QTest::keyClick(WidgetOf(form->txtMessage), Qt::Key_Return);
  QTest::keyClicks(WidgetOf(form->txtMessage), "efghijk");
  EXPECT_EQ(form->txtMessage->Text(), u"abcd\r\nefgh");
  EXPECT_EQ(form->txtMessage->GetTextLen(), 10);
  form->Free();
}

// The six ways a user ends the dialog, each mapped below to the modal result it must give.
enum class Way { EnterInEdit, EnterOnCancel, Escape, CloseBox, ClickOk, ClickCancel };

struct ModalCase {
  const char* name;
  Way way;
  TModalResult result;
};

class ModalResultTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalResultTest, EndsWithTheResult) {
  const ModalCase& c = GetParam();
  ModalWatchdog watchdog;
  auto* dialog = new TDialogForm(nullptr);
  // A zero timer runs inside ShowModal's loop; it waits until the dialog is showing before acting.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Showing(); }, 5000));
    switch (c.way) {
      case Way::EnterInEdit:
        dialog->txtPassword->SetFocus();
        QTest::keyClicks(WidgetOf(dialog->txtPassword), "pw");
        // Enter in the edit goes to the default button, giving mrOk.
        QTest::keyClick(WidgetOf(dialog->txtPassword), Qt::Key_Return);
        break;
      case Way::EnterOnCancel:
        dialog->btnCancel->SetFocus();
        // Enter on a focused Cancel clicks that button, not the default one, so the result is
        // mrCancel.
        QTest::keyClick(WidgetOf(dialog->btnCancel), Qt::Key_Return);
        break;
      case Way::Escape:
        dialog->txtPassword->SetFocus();
        QTest::keyClick(WidgetOf(dialog->txtPassword), Qt::Key_Escape);
        break;
      // Closing by the frame counts as a cancel.
      case Way::CloseBox: WidgetOf(dialog)->close(); break;
      case Way::ClickOk: QTest::mouseClick(WidgetOf(dialog->btnOK), Qt::LeftButton); break;
      case Way::ClickCancel: QTest::mouseClick(WidgetOf(dialog->btnCancel), Qt::LeftButton); break;
    }
  });
  // The dialog must be hidden once ShowModal returns, and the watchdog must have had nothing to
  // close.
  EXPECT_EQ(dialog->ShowModal(), c.result);
  EXPECT_FALSE(dialog->Showing());
  EXPECT_TRUE(watchdog.Closed().empty());
  dialog->Free();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, ModalResultTest,
                         ::testing::Values(ModalCase{"enter_in_edit", Way::EnterInEdit, mrOk},
                                           ModalCase{"enter_on_cancel", Way::EnterOnCancel, mrCancel},
                                           ModalCase{"escape", Way::Escape, mrCancel},
                                           ModalCase{"close_box", Way::CloseBox, mrCancel},
                                           ModalCase{"click_ok", Way::ClickOk, mrOk},
                                           ModalCase{"click_cancel", Way::ClickCancel, mrCancel}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(PasswordEdit, ShowsAStarPerCharacter) {
  // Not shown: the masking holds for the widget's display text without a show. There is one star
  // per character while Text still gives the plain value.
  auto* dialog = new TDialogForm(nullptr);
  dialog->txtPassword->SetText(u"secret");
  auto* edit = static_cast<QLineEdit*>(WidgetOf(dialog->txtPassword));
  EXPECT_EQ(edit->displayText(), QString(6, QChar(u'*')));
  EXPECT_EQ(dialog->txtPassword->Text(), u"secret");
  dialog->Free();
}

}  // namespace

namespace {

TEST(Focus, EnterAndExitFollowTheFocusBetweenControlsNotTheWindow) {
  ModalWatchdog watchdog;
  auto* form = new TKeysForm(nullptr);
  std::vector<std::string> events;
  form->txtMessage->OnEnter = [&](TObject*) { events.push_back("memo enter"); };
  form->txtMessage->OnExit = [&](TObject*) { events.push_back("memo exit"); };
  form->lbUsers->OnEnter = [&](TObject*) { events.push_back("list enter"); };
  ASSERT_TRUE(ShowAndActivate(form));
  // Showing may already have moved the focus and fired handlers, so those entries are dropped and
  // only the steps below count.
  events.clear();
  form->txtMessage->SetFocus();
  EXPECT_TRUE(form->txtMessage->Focused());
  EXPECT_EQ(form->ActiveControl(), form->txtMessage);
  // Another window in front and back again: the focus stays in the memo, no events.
  auto* other = new TDialogForm(nullptr);
  // Bringing another window to the front and back again must not fire exit or enter, since focus
  // moves between windows, not controls.
  ASSERT_TRUE(ShowAndActivate(other));
  ASSERT_TRUE(ShowAndActivate(form));
  other->Free();
  // Tab order: the memo (1) is followed by the list box (2).
  QTest::keyClick(WidgetOf(form->txtMessage), Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lbUsers->Focused(); }, 5000));
  // "memo enter" comes from the SetFocus above; switching windows adds nothing.
  const std::vector<std::string> expected = {"memo enter", "memo exit", "list enter"};
  EXPECT_EQ(events, expected);
  form->Free();
}

TEST(OneLineEdit, TakesNoMoreThanMaxLength) {
  auto* dialog = new TDialogForm(nullptr);  // txtPassword takes at most 256
  ASSERT_TRUE(ShowAndActivate(dialog));
  dialog->txtPassword->SetFocus();
  // 300 characters typed, 256 kept: the edit refuses input past its maximum length and does not
  // truncate afterwards.
  QTest::keyClicks(WidgetOf(dialog->txtPassword), QString(300, QChar(u'x')));
  EXPECT_EQ(dialog->txtPassword->Text().size(), 256u);
  dialog->Free();
}

}  // namespace
