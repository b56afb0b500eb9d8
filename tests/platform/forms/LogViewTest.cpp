// The log view behind the rich edit: what it keeps, what it shows, scrolling, selecting and
// copying, read back through the control and the screen's pixels.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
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

// A new store holds one empty block, which FillEmptyLast fills instead of adding one, so three
// blocks follow from one fill and two appends. Each block counts its characters plus one for the
// break that ends it: 40 'å' and a break put block 1 at 41, and the euro line's 6 characters and a
// break put the end at 48.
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
  // The end position lies in the last block, the empty one added with a null pointer and length
  // zero.
  EXPECT_EQ(store.BlockAt(store.End()), 2);
  // 'å' is U+00E5 and fits in a byte, so block 0 can stay 8-bit; the euro sign U+20AC cannot, so
  // block 1 is 16-bit.
  EXPECT_TRUE(store.IsNarrow(0));
  EXPECT_FALSE(store.IsNarrow(1));
  String text;
  store.AppendText(1, 0, 6, text);
  EXPECT_EQ(text, wide);
  EXPECT_EQ(store.Format(1), 2);
  // Many short 8-bit lines: a byte a character and a small record each.
  TLogStore many;
  for (int i = 0; i < 200000; ++i) many.Append(narrow.data(), narrow.size(), 0);
  // The bound allows 40 bytes of text and 32 of record per line plus a mebibyte: 200000 × 72 + 1
  // MiB is about 15.4 MB, while 16-bit text alone would take 16 MB and fail it.
  EXPECT_LT(many.BytesHeld(), std::size_t(200000) * (40 + 32) + (std::size_t(1) << 20));
}

// InkedRows measures how many pixel rows carry the given colour, so the 30-character red line
// gives the height of a single row to compare the 600-character blue one against.
TEST_F(LogViewTest, AnUnbrokenLineWrapsAtTheViewsWidth) {
  Add(String(30, u'x'), clRed);
  const int one = InkedRows(0xFF0000);
  ASSERT_GT(one, 0);
  Add(String(600, u'y'), clBlue);
  const int many = InkedRows(0x0000FF);
  EXPECT_GE(many, 3 * one) << "600 characters need several rows of 300 pixels";
}

TEST_F(LogViewTest, ControlCharactersAndNulAreShownAsSymbols) {
  // The length 4 is given so the leading NUL is kept rather than taken as the string's end.
  String controls(String(u"\0\x01\x1f\x7f", 4));
  Add(controls + controls + controls, clRed);
  EXPECT_GT(InkedRows(0xFF0000), 0) << "nothing shown for the control characters";
}

// The waits on the bar's maximum let the layout catch up with 200 added lines before positions are
// compared.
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
  // After PageUp the view is off the end, so 50 further lines must leave its value as it was; the
  // WM_VSCROLL messages sent through Perform then move it to each end.
  EXPECT_EQ(bar()->value(), scrolled) << "lines arriving do not pull a scrolled view away";
  log()->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == bar()->maximum(); }, 5000));
  log()->Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 0; }, 5000));
}

// A wheel delta of 120 is one notch, taking the view from end to end - 3; Ctrl+Down then moves it
// one row back toward the end, giving end - 2.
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

// Each break counts as one position: "first" holds 0 to 4 and its break 5, so starting at 2 takes
// "rst" (3), a break (1), "with\0nul" (8) and a break (1), 13 in all.
TEST_F(LogViewTest, CopyPutsTheSelectionOnTheClipboardWithLineBreaks) {
  Add(u"first");
  Add(String(u"with\0nul", 8));
  Add(u"third");
  log()->SetSelStart(2);
  log()->SetSelLength(13);  // "rst", a break, "with\0nul", a break
  // SelText gives each break as CR LF, 15 characters, while the clipboard gets bare LF, 13; both
  // keep the NUL.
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
  // The press is at the left of the first row and the release at x 250 on the second, past the end
  // of "delta", so the selection runs from position 0 to the end of the second line.
  QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, QPoint(1, height / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(250, height + height / 2),
                   view()->viewport()->mapToGlobal(QPointF(250, height + height / 2)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view()->viewport(), &move);
  QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, QPoint(250, height + height / 2));
  EXPECT_EQ(log()->SelStart(), 0);
  EXPECT_EQ(log()->SelText(), u"alpha beta gamma\r\ndelta");
}

// With stops every eight columns, X stands at column 8 after "\t" and after "abc\t", and at column
// 16 after "abcdefgh\t"; each line's colour lets its X be located on its own.
TEST_F(LogViewTest, ATabAdvancesToTheNextStopOfEightColumnsAndCopiesAsATab) {
  Add(u"\tX", clRed);
  Add(u"abc\tX", clLime);
  Add(u"abcdefgh\tX", clBlue);
  log()->Perform(WM_VSCROLL, SB_TOP, 0);
  const int red = InkColumns(0xFF0000).second, green = InkColumns(0x00FF00).second,
            blue = InkColumns(0x0000FF).second;
  ASSERT_GT(red, 0);
  EXPECT_NEAR(green, red, 1) << "X after three columns and a TAB stands at column 8 too";
  EXPECT_NEAR(blue - red, 8 * ColumnWidth(), 2) << "X after eight columns and a TAB: column 16";
  log()->SelectAll();
  EXPECT_EQ(log()->SelText(), u"\tX\r\nabc\tX\r\nabcdefgh\tX\r\n");
}

// Each character is drawn alone in red in a cleared log, and the first 40 pixels of the first row
// are compared with an empty log's row and with every other character's image.
TEST_F(LogViewTest, EachControlCharacterIsDrawnVisiblyAndDistinctly) {
  // A character no font has, drawn as the usual empty box, to tell the symbols from it.
  const char16_t shown[] = {0x00, 0x01, 0x07, 0x1B, 0x1F, 0x7F, 0x80, 0x85, 0x9F, 0xE000};
  auto firstRow = [&] {
    QApplication::processEvents();
    return view()->viewport()->grab().toImage().copy(0, 0, 40, RowHeight());
  };
  log()->Clear();
  const QImage blank = firstRow();
  std::vector<QImage> images;
  for (const char16_t c : shown) {
    log()->Clear();
    Add(String(1, c), clRed);
    images.push_back(firstRow());
    EXPECT_NE(images.back(), blank) << "nothing drawn for " << int(c);
  }
  // Ten characters give 45 pairs, each of which must differ.
  for (std::size_t i = 0; i < images.size(); ++i)
    for (std::size_t j = i + 1; j < images.size(); ++j)
      EXPECT_NE(images[i], images[j]) << int(shown[i]) << " looks like " << int(shown[j]);
  log()->SelectAll();
  // After the loop the log holds only the last character, 0xE000.
  EXPECT_EQ(log()->SelText(), String(1, 0xE000) + u"\r\n") << "copying gives the real code";
}

// Each 4096-digit line takes rowsEach rows, rounded up: with 80 columns that is 52. 300 lines and
// one row for the empty last block then give the row count, and the bar's maximum is that less the
// rows in sight.
TEST_F(LogViewTest, TheScrollBarCountsRowsSoEveryPartOfALongLineCanBeReached) {
  const int columns = Columns();
  String digits;
  for (int i = 0; i < 4096; ++i) digits += static_cast<char16_t>(u'0' + i % 10);
  const std::int64_t rowsEach = (4096 + columns - 1) / columns;
  for (int i = 0; i < 300; ++i) Add(digits);
  // Lines out of sight are not laid out: their rows are estimated, here rightly.
  const std::int64_t rows = 300 * rowsEach + 1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->maximum() > 1000; }, 5000));
  EXPECT_NEAR(bar()->maximum(), rows - view()->VisibleRows(), 2);
  const TLogStore& store = view()->Store();
  // A top row r falls in block r / rowsEach, (r % rowsEach) × columns characters in; row 100 ×
  // rowsEach + 7 is block 100, seven rows into it.
  for (const std::int64_t row : {std::int64_t(5), 100 * rowsEach + 7, 299 * rowsEach + 3}) {
    bar()->setValue(static_cast<int>(row));
    const std::int64_t block = row / rowsEach;
    EXPECT_EQ(PositionAt({3, 1}), store.BlockStart(block) + (row % rowsEach) * columns)
        << "row " << row << " at the top";
  }
}

// Narrowing the view to 200 pixels rewraps the long line; the top-left position must not pass the
// character first shown before, and the bottom-right must not fall short of it, so it stays in
// sight.
TEST_F(LogViewTest, ARewrapKeepsTheFirstCharacterShownInSight) {
  String digits;
  for (int i = 0; i < 20000; ++i) digits += static_cast<char16_t>(u'0' + i % 10);
  Add(digits);
  Add(u"after");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->maximum() > 300; }, 5000));
  bar()->setValue(300);
  const std::int64_t first = PositionAt({3, 1});
  ASSERT_GT(first, 300 * 30);
  log()->SetWidth(200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view()->width() == 200; }, 5000));
  QApplication::processEvents();
  const int bottom = (view()->VisibleRows() - 1) * RowHeight() + 1;
  EXPECT_LE(PositionAt({3, 1}), first);
  EXPECT_GE(PositionAt({view()->viewport()->width() - 2, bottom}), first);
}

// The a's fill exactly one row; the blanks after them hang at that row's end rather than wrapping,
// so the second row starts with "bbb" at columns + blanks, for 1 and for 3 blanks.
TEST_F(LogViewTest, BlanksHangAtAWrap) {
  const int columns = Columns();
  for (const int blanks : {1, 3}) {
    log()->Clear();
    Add(String(static_cast<std::size_t>(columns), u'a') +
        String(static_cast<std::size_t>(blanks), u' ') + u"bbb");
    log()->Perform(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(PositionAt({3, RowHeight() + RowHeight() / 2}), columns + blanks)
        << blanks << " blanks: the next row starts with the word after them";
  }
}

// Paint events of the viewport, and the height of each one's area.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* Watched) { Watched->installEventFilter(this); }
  std::vector<int> heights;

 protected:
  // Returns false so every paint still reaches the viewport; only the height of each paint's area
  // is kept.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint)
      heights.push_back(static_cast<QPaintEvent*>(Event)->rect().height());
    return false;
  }
};

// During a 400 ms flood, paints at a 16 ms pace allow about 28 (elapsed / 16 + 3); more lines than
// paints shows that lines are gathered between frames.
TEST_F(LogViewTest, LinesArePaintedAtAFramePaceAndOnlyTheNewRows) {
  for (int i = 0; i < 100; ++i) Add(u"line " + FromUtf8(std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->value() == bar()->maximum(); }, 5000));
  QTest::qWait(50);
  PaintCounter paints(view()->viewport());
  // A flood, the event loop turning between lines.
  QElapsedTimer clock;
  clock.start();
  int lines = 0;
  while (clock.elapsed() < 400) {
    Add(u"flood " + FromUtf8(std::to_string(lines++)));
    QApplication::processEvents();
  }
  const qint64 elapsed = clock.elapsed();
  EXPECT_LE(static_cast<qint64>(paints.heights.size()), elapsed / 16 + 3)
      << lines << " lines in " << elapsed << " ms";
  EXPECT_GT(lines, static_cast<int>(paints.heights.size()));
  // One line at a time: each paint covers the new row and the one it follows, not the view.
  const int height = RowHeight();
  // Six single lines, each awaited until a paint follows, so each paint can be matched to the line
  // that caused it.
  for (int i = -1; i < 5; ++i) {
    const std::size_t before = paints.heights.size();
    Add(u"one more");
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.heights.size() > before; }, 5000));
    // The first settles what the flood left to paint.
    if (i >= 0) {
      EXPECT_LE(paints.heights.back(), 3 * height) << "a whole view painted for one line";
    }
  }
  // What the screen shows, scrolled and painted in parts, is what a full paint shows.
  const QRect area(view()->viewport()->mapToGlobal(QPoint(0, 0)), view()->viewport()->size());
  const QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  const QImage full = view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The screen's pixels, built from scrolls and partial paints, must match a full repaint of the
  // viewport.
  EXPECT_EQ(shown, full);
}

// Two lines and one Clear raise OnChange three times, and the cleared log's format returns to
// clWindowText.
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
