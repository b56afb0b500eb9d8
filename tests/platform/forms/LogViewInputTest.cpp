// The log as a read-only text box, driven as the user drives it: keys, clicks and the
// context menu, and what reaches the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <QTimer>
#include <functional>

#include "LogViewFixture.h"

namespace {

using namespace logview_test;

// Three lines: "alpha beta gamma" at 0, "delta" at 17, a surrogate pair and "x" at 23; the
// empty last line at 27.
class LogViewInputTest : public LogViewFixture {
 protected:
  void SetUp() override {
    LogViewFixture::SetUp();
    Add(u"alpha beta gamma");
    Add(u"delta");
    Add(u"\U0001F600x");
    // 16 + 1 + 5 + 1 + 3 + 1: the emoji is two UTF-16 units, and every key case below leans on
    // these positions.
    ASSERT_EQ(view()->Store().End(), 27);
    view()->setFocus();
    // Key clicks go to the focused widget, so the test waits for focus before any case runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->hasFocus(); }, 5000));
  }
  QString Clipboard(QClipboard::Mode Mode = QClipboard::Clipboard) {
    return QApplication::clipboard()->text(Mode);
  }
};

// One key press: the selection it starts from, the key with its modifiers, and the selection it
// must leave.
struct KeyCase {
  const char* what;
  std::int64_t anchor, position;  // before
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  std::int64_t wantAnchor, wantPosition;
};

TEST_F(LogViewInputTest, TheKeysMoveTheCaretAndShiftSelects) {
  const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                    both = Qt::ShiftModifier | Qt::ControlModifier;
  // Positions follow the layout above: Down from 3 gives 17 + 3 = 20; Ctrl+Right from 0 stops at
  // 6, the start of "beta"; Shift+Ctrl+Right from 6 reaches 11, the start of "gamma".
  const KeyCase cases[] = {
      {"Right", 0, 0, Qt::Key_Right, none, 1, 1},
      {"Shift+Right", 5, 5, Qt::Key_Right, shift, 5, 6},
      {"Right over a line break", 16, 16, Qt::Key_Right, none, 17, 17},
      {"Left over a line break", 17, 17, Qt::Key_Left, none, 16, 16},
      {"Right over a surrogate pair", 23, 23, Qt::Key_Right, none, 25, 25},
      {"Left over a surrogate pair", 25, 25, Qt::Key_Left, none, 23, 23},
      {"Left ends a selection at its start", 2, 8, Qt::Key_Left, none, 2, 2},
      {"Right ends a selection at its end", 8, 2, Qt::Key_Right, none, 8, 8},
      {"Shift+Left shrinks a selection", 2, 8, Qt::Key_Left, shift, 2, 7},
      {"Ctrl+Right to the next word", 0, 0, Qt::Key_Right, ctrl, 6, 6},
      {"Ctrl+Left to the word's start", 8, 8, Qt::Key_Left, ctrl, 6, 6},
      {"Shift+Ctrl+Right selects a word", 6, 6, Qt::Key_Right, both, 6, 11},
      {"Home", 10, 10, Qt::Key_Home, none, 0, 0},
      {"End", 3, 3, Qt::Key_End, none, 16, 16},
      {"Shift+End", 3, 3, Qt::Key_End, shift, 3, 16},
      {"Shift+Home", 20, 20, Qt::Key_Home, shift, 20, 17},
      {"Down keeps the column", 3, 3, Qt::Key_Down, none, 20, 20},
      {"Up keeps the column", 20, 20, Qt::Key_Up, none, 3, 3},
      {"Down to a shorter line's end", 12, 12, Qt::Key_Down, none, 22, 22},
      {"Shift+Down", 3, 3, Qt::Key_Down, shift, 3, 20},
      {"Up from the first line to the start", 3, 3, Qt::Key_Up, none, 0, 0},
      {"Ctrl+End", 3, 3, Qt::Key_End, ctrl, 27, 27},
      {"Shift+Ctrl+End", 3, 3, Qt::Key_End, both, 3, 27},
      {"Ctrl+Home", 20, 20, Qt::Key_Home, ctrl, 0, 0},
      {"Shift+Ctrl+Home", 20, 20, Qt::Key_Home, both, 20, 0},
      {"Ctrl+A", 20, 20, Qt::Key_A, ctrl, 0, 27},
  };
  // Each case first sets its own selection, so the cases do not depend on one another; `what`
  // labels a failure.
  for (const KeyCase& c : cases) {
    view()->SetSelection(c.anchor, c.position);
    QTest::keyClick(view(), c.key, c.modifiers);
    EXPECT_EQ(view()->Anchor(), c.wantAnchor) << c.what;
    EXPECT_EQ(view()->Position(), c.wantPosition) << c.what;
  }
}

// Down from 12 clamps to the end of "delta" at 22 but remembers column 12; Left then moves to 21,
// column 4, and Up lands on 4.
TEST_F(LogViewInputTest, UpAndDownKeepTheColumnAcrossAShorterLine) {
  view()->SetSelection(12, 12);
  QTest::keyClick(view(), Qt::Key_Down);
  EXPECT_EQ(view()->Position(), 22) << "the end of the shorter line";
  QTest::keyClick(view(), Qt::Key_Up);
  EXPECT_EQ(view()->Position(), 12) << "back at the column it came from";
  QTest::keyClick(view(), Qt::Key_Down);
  QTest::keyClick(view(), Qt::Key_Left);
  QTest::keyClick(view(), Qt::Key_Up);
  EXPECT_EQ(view()->Position(), 4) << "a move sideways sets the column afresh";
}

// The three setup lines are cleared; three rows' worth of "abcd " wrap after a blank, so the
// second row starts at the largest multiple of 5 in columns, e.g. 37 columns give 35.
TEST_F(LogViewInputTest, HomeAndEndKeepToTheWrappedRow) {
  const int columns = Columns();
  ASSERT_GT(columns, 8);
  // Words of four letters and a blank: rows end after a blank.
  String words;
  while (static_cast<int>(words.size()) < 3 * columns) words += u"abcd ";
  log()->Clear();
  Add(words);
  const std::int64_t secondRow = (columns / 5) * 5;
  view()->SetSelection(0, 0);
  QTest::keyClick(view(), Qt::Key_End);
  EXPECT_EQ(view()->Position(), secondRow) << "End goes to the end of the row, not the line";
  QTest::keyClick(view(), Qt::Key_Home);
  EXPECT_EQ(view()->Position(), 0) << "at a row's end the caret still belongs to that row";
  QTest::keyClick(view(), Qt::Key_Down);
  QTest::keyClick(view(), Qt::Key_Home);
  EXPECT_EQ(view()->Position(), secondRow);
}

// 200 lines overflow the view; the scroll bar reaching its maximum shows it followed the end
// before paging starts.
TEST_F(LogViewInputTest, PageKeysMoveTheCaretAndTheViewAPage) {
  for (int i = 0; i < 200; ++i) Add(u"line " + FromUtf8(std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->value() == bar()->maximum(); }, 5000));
  const TLogStore& store = view()->Store();
  // A page is one row fewer than is visible; lines are short enough to fit one row each, so blocks
  // count as rows.
  const std::int64_t page = view()->VisibleRows() - 1;
  const std::int64_t last = store.BlockCount() - 1;
  // GetTextLen is past the last position and is clamped to the end, putting the caret in the last,
  // empty block.
  log()->SetSelStart(log()->GetTextLen());
  QTest::keyClick(view(), Qt::Key_PageUp);
  EXPECT_EQ(store.BlockAt(view()->Position()), last - page);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() < bar()->maximum(); }, 5000))
      << "the view moved up with the caret";
  QTest::keyClick(view(), Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_EQ(store.BlockAt(view()->Position()), last - 2 * page);
  EXPECT_EQ(store.BlockAt(view()->Anchor()), last - page) << "Shift keeps the anchor";
  // PageDown without Shift returns one page and drops the selection, anchor and caret together.
  QTest::keyClick(view(), Qt::Key_PageDown);
  EXPECT_EQ(store.BlockAt(view()->Position()), last - page);
  EXPECT_EQ(view()->Anchor(), view()->Position());
}

TEST_F(LogViewInputTest, DoubleClickTakesAWordAndATripleClickTheLine) {
  // Column 7.5 of row 0 falls inside "beta" (columns 6 to 9), two pixels in from the left as in
  // Columns().
  const QPoint onBeta(2 + static_cast<int>(7.5 * ColumnWidth()), RowHeight() / 2);
  log()->Perform(WM_VSCROLL, SB_TOP, 0);
  QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, onBeta);
  EXPECT_EQ(log()->SelText(), u"beta");
  // Where the platform has a selection clipboard, selecting a word puts it there; elsewhere it
  // stays empty.
  EXPECT_EQ(Clipboard(QClipboard::Selection).toStdU16String(),
            QApplication::clipboard()->supportsSelection() ? u"beta" : u"");
  // A click within the double-click interval counts as the third click and selects the whole line;
  // SelText gives its break as CR LF.
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, onBeta);
  EXPECT_EQ(log()->SelText(), u"alpha beta gamma\r\n") << "the line with its break";
  // A click later is a click again.
  QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 50);
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, onBeta);
  EXPECT_EQ(log()->SelLength(), 0);
}

// A drag from row 0 into row 1 selects; a line added by the program must end the drag and put
// anchor and caret at the new end.
TEST_F(LogViewInputTest, ALineFromTheProgramEndsAMouseDrag) {
  log()->Perform(WM_VSCROLL, SB_TOP, 0);
  const int height = RowHeight();
  QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, QPoint(1, height / 2));
  auto move = [&](int y) {
    // The move carries Qt::LeftButton as held, so the view sees it as dragging.
    QMouseEvent event(QEvent::MouseMove, QPointF(60, y),
                      view()->viewport()->mapToGlobal(QPointF(60, y)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &event);
  };
  move(height + height / 2);
  ASSERT_GT(log()->SelLength(), 0) << "the drag selects";
  Add(u"news");
  const std::int64_t end = view()->Store().End();
  EXPECT_EQ(view()->Anchor(), end);
  EXPECT_EQ(view()->Position(), end);
  // After the new line, moving back must not restart the selection from the old press.
  move(height / 2);
  EXPECT_EQ(view()->Anchor(), end) << "the drag ended with the new line";
  EXPECT_EQ(view()->Position(), end);
  QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, QPoint(60, height / 2));
  EXPECT_EQ(view()->Position(), end);
}

// Runs the context menu and hands it to Use while it is open, then closes it.
void WithContextMenu(TLogView* View, const std::function<void(QMenu*)>& Use) {
  // The check runs from a zero-delay timer, so it happens once the event is being handled and the
  // popup can appear; an ASSERT failing inside only leaves the lambda, used stays false and
  // EXPECT_TRUE below reports it.
  bool used = false;
  QTimer::singleShot(0, View, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    Use(menu);
    used = true;
    if (menu->isVisible()) menu->close();
  });
  const QPoint at = View->viewport()->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, View->viewport()->mapToGlobal(at));
  QApplication::sendEvent(View->viewport(), &event);
  EXPECT_TRUE(used);
}

// Captions set through the control must show unchanged, keeping standard Copy and Select All
// shortcuts whatever the text.
TEST_F(LogViewInputTest, TheContextMenuCopiesAndSelectsAllInTheProgramsLanguage) {
  log()->SetMenuCaptions(u"&Kopiera", u"Markera &allt");
  WithContextMenu(view(), [](QMenu* Menu) {
    const QList<QAction*> actions = Menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Kopiera"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_FALSE(actions[0]->isEnabled()) << "nothing selected, nothing to copy";
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Markera &allt"));
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(QKeySequence::SelectAll));
    actions[1]->trigger();
  });
  EXPECT_EQ(view()->Anchor(), 0);
  EXPECT_EQ(view()->Position(), 27);
  // The clipboard is cleared so the text checked below can only come from the second menu's Copy.
  QApplication::clipboard()->clear();
  WithContextMenu(view(), [](QMenu* Menu) {
    ASSERT_TRUE(Menu->actions()[0]->isEnabled());
    Menu->actions()[0]->trigger();
  });
  // Copied text uses LF breaks, not the CR LF of SelText, including one after the last line.
  EXPECT_EQ(Clipboard(), QStringLiteral("alpha beta gamma\ndelta\n\U0001F600x\n"));
}

// Clipboard text must be fixed at the copy; 100 later lines or a Clear must not change what was
// copied.
TEST_F(LogViewInputTest, TheCopiedTextIsTheSelectionsEvenWhenTheLogChangesLater) {
  view()->SetSelection(6, 10);
  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  for (int i = 0; i < 100; ++i) Add(u"later");
  EXPECT_EQ(Clipboard(), QStringLiteral("beta")) << "asked for after more lines arrived";
  view()->SetSelection(0, 5);
  // Ctrl+Insert copies as Ctrl+C does.
  QTest::keyClick(view(), Qt::Key_Insert, Qt::ControlModifier);
  log()->Clear();
  Add(u"something else");
  EXPECT_EQ(Clipboard(), QStringLiteral("alpha")) << "asked for after the log was cleared";
  view()->SetSelection(0, 0);
  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), QStringLiteral("alpha")) << "copying nothing keeps the clipboard";
}

TEST_F(LogViewInputTest, TheFocusShowsAsAFrame) {
  // Samples the two outer pixel columns at mid-height and the two top pixel rows at mid-width; it
  // returns the left colour only if both pairs agree, else 0.
  auto frameColour = [&] {
    // Pending repaints are run so the grab shows the current focus state.
    QApplication::processEvents();
    const QImage image = view()->grab().toImage();
    // Both of the frame's two pixels, at the left and at the top.
    const QRgb left = image.pixel(0, view()->height() / 2),
               top = image.pixel(view()->width() / 2, 1);
    return left == image.pixel(1, view()->height() / 2) &&
                   top == image.pixel(view()->width() / 2, 0)
               ? left
               : QRgb(0);
  };
  const QRgb highlight = view()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
  ASSERT_TRUE(view()->hasFocus());
  EXPECT_EQ(frameColour(), highlight);
  view()->clearFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->hasFocus(); }, 5000));
  EXPECT_NE(frameColour(), highlight);
}

}  // namespace
