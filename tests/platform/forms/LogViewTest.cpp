// The log view behind the rich edit: what it keeps, what it shows, scrolling, selecting and
// copying, read back through the control and the screen's pixels.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "LogViewFixture.h"
#include "forms/Forms.h"
#include "forms/LogStore.h"
#include "forms/LogView.h"
#include "forms/Native.h"

namespace {

using namespace logview_test;
using LogViewTest = LogViewFixture;

TEST(LogStore, HoldsEachBlockCompactlyAndFindsPositions) {
  TLogStore store;
  const String narrow(40, u'\u00e5'), wide = u"\u20ac wide";
  store.FillEmptyLast(narrow.data(), narrow.size(), 1);
  store.Append(wide.data(), wide.size(), 2);
  store.Append(nullptr, 0, 3);
  ASSERT_EQ(store.BlockCount(), 3);
  EXPECT_EQ(store.BlockStart(1), 41);
  EXPECT_EQ(store.End(), 41 + 6 + 1);
  EXPECT_EQ(store.BlockAt(40), 0) << "a line break belongs to the line it ends";
  EXPECT_EQ(store.BlockAt(41), 1);
  EXPECT_EQ(store.BlockAt(store.End()), 2);
  EXPECT_TRUE(store.IsNarrow(0));
  EXPECT_FALSE(store.IsNarrow(1));
  String text;
  store.AppendText(1, 0, 6, text);
  EXPECT_EQ(text, wide);
  EXPECT_EQ(store.Format(1), 2);
  // Many short 8-bit lines: a byte a character and a small record each.
  TLogStore many;
  for (int i = 0; i < 200000; ++i) many.Append(narrow.data(), narrow.size(), 0);
  EXPECT_LT(many.BytesHeld(), std::size_t(200000) * (40 + 32) + (std::size_t(1) << 20));
}

TEST_F(LogViewTest, AnUnbrokenLineWrapsAtTheViewsWidth) {
  Add(String(30, u'x'), clRed);
  const int one = InkedRows(0xFF0000);
  ASSERT_GT(one, 0);
  Add(String(600, u'y'), clBlue);
  const int many = InkedRows(0x0000FF);
  EXPECT_GE(many, 3 * one) << "600 characters need several rows of 300 pixels";
}

TEST_F(LogViewTest, ControlCharactersAndNulAreShownAsSymbols) {
  String controls(String(u"\0\x01\x1f\x7f", 4));
  Add(controls + controls + controls, clRed);
  EXPECT_GT(InkedRows(0xFF0000), 0) << "nothing shown for the control characters";
}

TEST_F(LogViewTest, FollowsTheEndAndStaysWhereTheUserScrolled) {
  for (int i = 0; i < 200; ++i) Add(u"line " + FromUtf8(std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->maximum() > 100; }, 5000));
  EXPECT_EQ(bar()->value(), bar()->maximum()) << "a new log follows its end";
  QTest::keyClick(view(), Qt::Key_PageUp);
  QApplication::processEvents();
  const int scrolled = bar()->value();
  EXPECT_LT(scrolled, bar()->maximum());
  for (int i = 0; i < 50; ++i) Add(u"more");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->maximum() > 150; }, 5000));
  EXPECT_EQ(bar()->value(), scrolled) << "lines arriving do not pull a scrolled view away";
  log()->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == bar()->maximum(); }, 5000));
  log()->Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 0; }, 5000));
}

TEST_F(LogViewTest, TheWheelAndTheKeysScrollByRows) {
  for (int i = 0; i < 200; ++i) Add(u"line " + FromUtf8(std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return bar()->maximum() > 100 && bar()->value() == bar()->maximum(); }, 5000));
  const int end = bar()->value();
  const QPoint middle = view()->viewport()->rect().center();
  QWheelEvent notch(middle, view()->viewport()->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view()->viewport(), &notch);
  EXPECT_EQ(bar()->value(), end - 3) << "a notch is three rows";
  QTest::keyClick(view(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(bar()->value(), end - 2) << "Ctrl+Down scrolls the view alone";
  QTest::keyClick(view(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 0; }, 5000));
  QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == bar()->maximum(); }, 5000));
}

TEST_F(LogViewTest, CopyPutsTheSelectionOnTheClipboardWithLineBreaks) {
  Add(u"first");
  Add(String(u"with\0nul", 8));
  Add(u"third");
  log()->SetSelStart(2);
  log()->SetSelLength(13);  // "rst", a break, "with\0nul", a break
  EXPECT_EQ(log()->SelText(), String(u"rst\r\nwith\0nul\r\n", 15));
  QApplication::clipboard()->clear();
  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(FromQString(QApplication::clipboard()->text()), String(u"rst\nwith\0nul\n", 13));
}

TEST_F(LogViewTest, DraggingTheMouseSelectsAndDropsTheCaretsFormat) {
  Add(u"alpha beta gamma");
  Add(u"delta");
  log()->Perform(WM_VSCROLL, SB_TOP, 0);
  QApplication::processEvents();
  const int height = QFontMetrics(view()->font()).lineSpacing();
  QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, QPoint(1, height / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(250, height + height / 2),
                   view()->viewport()->mapToGlobal(QPointF(250, height + height / 2)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view()->viewport(), &move);
  QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, QPoint(250, height + height / 2));
  EXPECT_EQ(log()->SelStart(), 0);
  EXPECT_EQ(log()->SelText(), u"alpha beta gamma\r\ndelta");
}

TEST_F(LogViewTest, ClearEmptiesTheLogAndRaisesTheChange) {
  int changes = 0;
  log()->OnChange = [&](TObject*) { ++changes; };
  Add(u"one");
  Add(u"two");
  log()->Clear();
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(log()->Lines()->Count(), 0);
  EXPECT_EQ(log()->GetTextLen(), 0);
  EXPECT_EQ(log()->SelAttributes()->Color(), clWindowText) << "a cleared log starts afresh";
  log()->Clear();
  EXPECT_EQ(changes, 3) << "clearing an empty log changes nothing";
}

}  // namespace
