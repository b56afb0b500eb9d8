// The log view as a read-only text box: the caret and the selection by keys and mouse, the
// context menu, copying and the primary selection.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleHints>
#include <algorithm>

#include "forms/LogClipboard.h"
#include "forms/LogView.h"

namespace {

// Letters, digits, underscore and every surrogate unit count as word units, so a character outside
// the BMP, stored as a surrogate pair, stays inside the word around it instead of splitting it.
bool IsWordUnit(char16_t C) {
  return QChar(C).isLetterOrNumber() || C == u'_' || QChar::isSurrogate(C);
}
// Only space and tab are blanks; any other non-word unit is neither, so a double click on it
// selects that unit alone.
bool IsBlankUnit(char16_t C) { return C == u' ' || C == u'\t'; }

}  // namespace

// Finds the block, then the wrapped row by binary search over the block's row start offsets:
// upper_bound gives the first start past the offset, and one less is the row holding it. With
// starts {0, 40, 80} and offset 40, upper_bound points at 80 (index 2), so the row is 1.
TLogView::RowAt TLogView::RowOf(std::int64_t Position, bool AtRowEnd) {
  const std::int64_t block = store_.BlockAt(Position);
  const std::int64_t offset = Position - store_.BlockStart(block);
  const std::vector<std::uint32_t>& rows = RowsOf(block);
  std::int64_t row = (std::upper_bound(rows.begin(), rows.end(), offset) - rows.begin()) - 1;
  // A caret after the last unit of a wrapped row has the same offset as the next row's start;
  // AtRowEnd keeps it at the right edge of the earlier row, so offset 40 above gives row 0.
  if (AtRowEnd && row > 0 && rows[static_cast<std::size_t>(row)] == offset) --row;
  return {block, row};
}

// Takes the right edge (x plus width) of the last unit WalkRow reports between the row start and
// Position; when Position is the row start nothing is reported and the result is 0.
qreal TLogView::XOf(std::int64_t Position, bool AtRowEnd) {
  const RowAt row = RowOf(Position, AtRowEnd);
  const std::int64_t offset = Position - store_.BlockStart(row.block);
  const std::int64_t a = RowsOf(row.block)[static_cast<std::size_t>(row.row)];
  qreal x = 0;
  WalkRow(row.block, a, offset, [&](std::int64_t, char16_t, qreal at, qreal w) {
    x = at + w;
    return true;
  });
  return x;
}

// The caret goes before the first unit whose midpoint lies right of X, so a click on a character's
// left half lands before it and a click on its right half lands after it. With units at x 0 and 8,
// each 8 wide, X = 11 gives the second unit (8 + 4 > 11).
std::int64_t TLogView::PositionInRow(RowAt Row, qreal X) {
  const std::int64_t a = RowsOf(Row.block)[static_cast<std::size_t>(Row.row)];
  const std::int64_t b = RowEnd(Row.block, Row.row);
  const bool lastRow = Row.row + 1 >= static_cast<std::int64_t>(RowsOf(Row.block).size());
  // Inside a wrapped row the last place is before its last unit: the row's end is where the
  // next row starts.
  std::int64_t k = lastRow ? b : std::max(a, b - 1);
  WalkRow(Row.block, a, b, [&](std::int64_t at, char16_t c, qreal x, qreal w) {
    // Low surrogates are skipped, so the caret never falls between the two halves of a pair.
    if (QChar::isLowSurrogate(c)) return true;
    if (x + w / 2 > X) {
      // std::min keeps the earliest hit and never goes past the limit set above.
      k = std::min(k, at);
      return false;
    }
    return true;
  });
  return store_.BlockStart(Row.block) + k;
}

// A negative y maps to the row above the top, because integer division would round y = -3 to row
// 0. X loses the 2-pixel left margin that CaretRect adds.
std::int64_t TLogView::HitTest(QPoint Point) {
  const RowAt at = Moved(Top(), Point.y() < 0 ? -1 : Point.y() / LineHeight());
  return PositionInRow(at, Point.x() - 2);
}

// Returns an empty rect when the caret's row is above the top row or below the last visible row.
// RowsBetween is capped at visible + 1, so the count stops early for a far-off caret.
QRect TLogView::CaretRect(std::int64_t Position, bool AtRowEnd) {
  const std::int64_t visible = VisibleRows();
  const RowAt row = RowOf(std::clamp<std::int64_t>(Position, 0, store_.End()), AtRowEnd);
  const RowAt top = Top();
  if (row < top) return {};
  const std::int64_t index = RowsBetween(top, row, visible + 1);
  if (index > visible) return {};
  const int height = LineHeight();
  const int x = 2 + static_cast<int>(XOf(Position, AtRowEnd));
  // The caret is 2 pixels wide and starts one pixel left of its x, clamped to 0: XOf = 30 gives x
  // = 32 and a rect from 31.
  return QRect(std::max(0, x - 1), static_cast<int>(index * height), 2, height);
}

// Steps one UTF-16 unit, or two over a surrogate pair. The line break between blocks counts as one
// position (offset == length), and the result stays within [0, End].
std::int64_t TLogView::NextPosition(std::int64_t Position, int Direction) const {
  const std::int64_t block = store_.BlockAt(Position);
  const std::int64_t offset = Position - store_.BlockStart(block);
  const std::int64_t length = store_.BlockLength(block);
  if (Direction > 0) {
    if (Position >= store_.End()) return store_.End();
    if (offset >= length) return Position + 1;  // over the line break
    const bool pair = QChar::isHighSurrogate(store_.At(block, offset)) && offset + 1 < length &&
                      QChar::isLowSurrogate(store_.At(block, offset + 1));
    return Position + (pair ? 2 : 1);
  }
  if (Position <= 0) return 0;
  if (offset == 0) return Position - 1;
  const bool pair = offset >= 2 && QChar::isLowSurrogate(store_.At(block, offset - 1)) &&
                    QChar::isHighSurrogate(store_.At(block, offset - 2));
  return Position - (pair ? 2 : 1);
}

// Forward, it skips the rest of the current word and then the non-word run after it, which
// includes line breaks (read as '\n'), and lands on the next word's start. Backward, it skips the
// non-word run before the caret and then the word, and lands on that word's start.
std::int64_t TLogView::WordMove(std::int64_t Position, int Direction) const {
  auto unitAt = [this](std::int64_t p) {
    const std::int64_t block = store_.BlockAt(p);
    const std::int64_t offset = p - store_.BlockStart(block);
    return offset < store_.BlockLength(block) ? store_.At(block, offset) : u'\n';
  };
  std::int64_t p = Position;
  const std::int64_t end = store_.End();
  if (Direction > 0) {
    while (p < end && IsWordUnit(unitAt(p))) ++p;
    while (p < end && !IsWordUnit(unitAt(p))) ++p;
  } else {
    while (p > 0 && !IsWordUnit(unitAt(p - 1))) --p;
    while (p > 0 && IsWordUnit(unitAt(p - 1))) --p;
  }
  return p;
}

// Each change the user makes goes through here, so OnUserSelection fires for those changes and not
// for a plain Select.
void TLogView::UserSelect(std::int64_t Anchor, std::int64_t Position) {
  Select(Anchor, Position);
  if (OnUserSelection) OnUserSelection();
}

// At the block's end, on its line break, the selection collapses to Position. Otherwise the run
// grows both ways: in "ab  cd", a click on offset 3 selects offsets 2 to 4.
void TLogView::SelectWordAt(std::int64_t Position) {
  const std::int64_t block = store_.BlockAt(Position);
  const std::int64_t start = store_.BlockStart(block), length = store_.BlockLength(block);
  std::int64_t a = Position - start;
  if (a >= length) {
    UserSelect(Position, Position);
    return;
  }
  // A word, a run of blanks, or one other character.
  const char16_t c = store_.At(block, a);
  auto same = [&](std::int64_t k) {
    const char16_t u = store_.At(block, k);
    return IsWordUnit(c) ? IsWordUnit(u) : IsBlankUnit(c) && IsBlankUnit(u);
  };
  std::int64_t b = a + 1;
  if (IsWordUnit(c) || IsBlankUnit(c)) {
    while (a > 0 && same(a - 1)) --a;
    while (b < length && same(b)) ++b;
  }
  UserSelect(start + a, start + b);
}

// Takes the block plus its line break; the min against End drops the break for the last block.
void TLogView::SelectLineAt(std::int64_t Position) {
  const std::int64_t block = store_.BlockAt(Position);
  const std::int64_t start = store_.BlockStart(block);
  UserSelect(start, std::min(store_.End(), start + store_.BlockLength(block) + 1));
}

void TLogView::MoveCaret(std::int64_t Position, bool Extend, bool AtRowEnd) {
  UserSelect(Extend ? anchor_ : Position, Position);
  // The row-end flag is kept only for an empty selection.
  caretAtRowEnd_ = AtRowEnd && anchor_ == position_;
  EnsureCaretVisible();
  if (anchor_ != position_) OfferPrimary();
}

// Scrolls up so the caret row becomes the top, or down so it becomes the last visible row. With 10
// visible rows, the new top is the caret row moved back 9.
void TLogView::EnsureCaretVisible() {
  const std::int64_t visible = VisibleRows();
  const RowAt row = RowOf(position_, caretAtRowEnd_);
  const RowAt top = Top();
  if (row < top)
    SetTop(row);
  else if (Moved(top, visible - 1) < row)
    SetTop(Moved(row, -(visible - 1)));
}

void TLogView::SelectAllByUser() {
  UserSelect(0, store_.End());
  OfferPrimary();
}

// The range is ordered whatever the direction of the selection. QClipboard takes ownership of the
// data, and clipboard_ only points at it.
void TLogView::Copy() {
  if (anchor_ == position_) return;
  auto* data =
      new TLogClipboardData(this, std::min(anchor_, position_), std::max(anchor_, position_));
  clipboard_ = data;
  QApplication::clipboard()->setMimeData(data);
}

// Does nothing on systems without a selection clipboard, or when the selection is empty.
void TLogView::OfferPrimary() {
  QClipboard* clipboard = QApplication::clipboard();
  if (anchor_ == position_ || !clipboard->supportsSelection()) return;
  auto* data =
      new TLogClipboardData(this, std::min(anchor_, position_), std::max(anchor_, position_));
  primary_ = data;
  clipboard->setMimeData(data, QClipboard::Selection);
}

void TLogView::keyPressEvent(QKeyEvent* Event) {
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  const bool shift = Event->modifiers() & Qt::ShiftModifier;
  const int key = Event->key();
  const std::int64_t from = std::min(anchor_, position_), to = std::max(anchor_, position_);
  // Copy and Select All are matched first, so the platform's bindings win over the raw key tests
  // below.
  if (Event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (Event->matches(QKeySequence::SelectAll)) {
    SelectAllByUser();
  } else if (ctrl && !shift && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    ScrollRows(key == Qt::Key_Up ? -1 : 1);  // the view alone, as in a text box
  } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const int direction = key == Qt::Key_Left ? -1 : 1;
    std::int64_t target =
        ctrl ? WordMove(position_, direction) : NextPosition(position_, direction);
    // An arrow without Shift ends a selection at its side.
    if (!shift && !ctrl && from != to) target = direction < 0 ? from : to;
    MoveCaret(target, shift);
  } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
             key == Qt::Key_PageDown) {
    // The column goal stays the same across a run of vertical moves, so crossing a short row does
    // not pull the caret left. A negative caretX_ means no goal is stored yet, and the caret's own
    // x is used.
    const qreal x = caretX_ >= 0 ? caretX_ : XOf(position_, caretAtRowEnd_);
    // A page keeps one row of overlap: 20 visible rows move 19, and 1 visible row still moves 1.
    const std::int64_t page = std::max(1, VisibleRows() - 1);
    const std::int64_t rows = key == Qt::Key_Up       ? -1
                              : key == Qt::Key_Down   ? 1
                              : key == Qt::Key_PageUp ? -page
                                                      : page;
    const RowAt row = RowOf(position_, caretAtRowEnd_);
    const RowAt target = Moved(row, rows);
    // A page moves the view with the caret.
    if (rows == page || rows == -page) ScrollRows(rows);
    // Moved returns the same row when it cannot move, at the log's first or last row.
    if (!(target == row)) {
      const std::int64_t p = PositionInRow(target, x);
      // A hit on the row's end stays on that row, not at the start of the next one.
      const bool atRowEnd = p == store_.BlockStart(target.block) + RowEnd(target.block, target.row);
      MoveCaret(p, shift, atRowEnd);
    } else if (rows < 0 || rows > 0) {
      // Past the first or the last row: to the log's start or end.
      MoveCaret(rows < 0 ? 0 : store_.End(), shift);
    }
    caretX_ = x;
  } else if (key == Qt::Key_Home || key == Qt::Key_End) {
    if (ctrl) {
      MoveCaret(key == Qt::Key_Home ? 0 : store_.End(), shift);
    } else {
      const RowAt row = RowOf(position_, caretAtRowEnd_);
      const std::int64_t start = store_.BlockStart(row.block);
      if (key == Qt::Key_Home) {
        // Home goes to the start offset of the caret's wrapped row.
        MoveCaret(start + RowsOf(row.block)[static_cast<std::size_t>(row.row)], shift);
      } else {
        const bool lastRow = row.row + 1 >= static_cast<std::int64_t>(RowsOf(row.block).size());
        // End on a wrapped row sets AtRowEnd, because that offset is also the next row's start.
        MoveCaret(start + RowEnd(row.block, row.row), shift, !lastRow);
      }
    }
  } else {
    // Unhandled keys are ignored, so they pass on to the parent.
    Event->ignore();
    return;
  }
  Event->accept();
}

// A third click counts only within the double-click interval and the drag distance, measured as
// Manhattan length, from the double click. Invalidating the timer makes a fourth click start over.
// A plain click sets the caret, or extends from the anchor with Shift, and starts a drag.
void TLogView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const QPoint point = Event->position().toPoint();
  const std::int64_t at = HitTest(point);
  // A third click soon after a double click, at about the same place, takes the line.
  if (lastDoubleClick_.isValid() &&
      lastDoubleClick_.elapsed() < QApplication::styleHints()->mouseDoubleClickInterval() &&
      (point - doubleClickAt_).manhattanLength() <=
          QApplication::styleHints()->startDragDistance()) {
    lastDoubleClick_.invalidate();
    dragging_ = false;
    SelectLineAt(at);
    OfferPrimary();
    return;
  }
  UserSelect(Event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
  dragging_ = true;
}

// Records the time and place of the double click for the triple-click test in mousePressEvent.
void TLogView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const QPoint point = Event->position().toPoint();
  dragging_ = false;
  SelectWordAt(HitTest(point));
  OfferPrimary();
  lastDoubleClick_.start();
  doubleClickAt_ = point;
}

void TLogView::mouseMoveEvent(QMouseEvent* Event) {
  if (!dragging_ || !(Event->buttons() & Qt::LeftButton)) return;
  const QPoint p = Event->position().toPoint();
  // Each move event above or below the viewport scrolls one row, so holding the pointer outside
  // keeps the selection growing.
  if (p.y() < 0) ScrollRows(-1);
  if (p.y() >= viewport()->height()) ScrollRows(1);
  UserSelect(anchor_, HitTest(p));
}

void TLogView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  // The primary selection is offered once, when the drag ends, and not on every move.
  if (dragging_ && anchor_ != position_) OfferPrimary();
  dragging_ = false;
}

void TLogView::wheelEvent(QWheelEvent* Event) {
  // Three rows a notch (120); a touchpad's small steps add up.
  wheelRest_ += Event->angleDelta().y();
  // The remainder carries over: touchpad steps of 15, 15 and 15 sum to 45, giving 1 row and a rest
  // of 5. A delta of -50 gives -1 row and a rest of -10.
  const int rows = wheelRest_ / 40;
  wheelRest_ -= rows * 40;
  // A positive delta scrolls toward the start.
  if (rows != 0) ScrollRows(-rows);
  Event->accept();
}

void TLogView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(copyText_, [this] { Copy(); });
  // The shortcuts label the entries; keyPressEvent handles the keys themselves.
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(anchor_ != position_);
  QAction* all = menu.addAction(selectAllText_, [this] { SelectAllByUser(); });
  all->setShortcut(QKeySequence::SelectAll);
  menu.exec(Event->globalPos());
}
