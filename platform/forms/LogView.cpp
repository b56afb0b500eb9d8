#include "forms/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "forms/LogAccessible.h"

namespace {

constexpr int kMargin = 2;
// Blocks whose rows are kept; more are forgotten all at once (they are those in sight).
constexpr std::size_t kLaidOutBlocks = 2048;
// A row never holds more, so that zero-width characters cannot make one row endless.
constexpr std::uint32_t kMaxRowUnits = 2048;

// What is drawn for a code unit: control characters as their visible symbols.
char16_t Shown(char16_t C) {
  if (C < 0x20) return static_cast<char16_t>(0x2400 + C);
  if (C == 0x7F) return 0x2421;
  if (C >= 0x80 && C < 0xA0) return 0xFFFD;
  return C;
}

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }

}  // namespace

TLogView::TLogView() {
  formats_.push_back(TLogFormat{});
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) {
    if (settingBar_) return;
    if (Value >= verticalScrollBar()->maximum()) {
      follow_ = true;
    } else {
      follow_ = false;
      top_ = {Value, 0};
    }
    viewport()->update();
  });
}

std::uint16_t TLogView::FormatIndex(const TLogFormat& Format) {
  auto found = std::find(formats_.begin(), formats_.end(), Format);
  if (found != formats_.end()) return static_cast<std::uint16_t>(found - formats_.begin());
  if (formats_.size() >= 0xFFFF) return 0;  // no program comes near: one format per colour
  formats_.push_back(Format);
  return static_cast<std::uint16_t>(formats_.size() - 1);
}

void TLogView::BlocksChanged(std::int64_t First) {
  // Lines change only at the end: what was laid out of the changed ones is forgotten.
  for (std::int64_t b = First; b < store_.BlockCount(); ++b) rows_.erase(b);
  ScheduleRelayout();
}

void TLogView::TextReplaced() {
  ForgetLayout();
  anchor_ = position_ = std::min(position_, store_.End());
  follow_ = true;
  top_ = {};
  ScheduleRelayout();
}

void TLogView::SetSelection(std::int64_t Anchor, std::int64_t Position) {
  const std::int64_t end = store_.End();
  Anchor = std::clamp<std::int64_t>(Anchor, 0, end);
  Position = std::clamp<std::int64_t>(Position, 0, end);
  if (Anchor == anchor_ && Position == position_) return;
  anchor_ = Anchor;
  position_ = Position;
  viewport()->update();
  LogCaretMoved(this);
}

void TLogView::LinesDropped(std::int64_t Blocks, std::int64_t Positions, std::int64_t NoticeRoom) {
  auto moved = [&](std::int64_t P) { return P < Positions ? 0 : P - Positions + NoticeRoom; };
  anchor_ = moved(anchor_);
  position_ = moved(position_);
  top_ = top_.block < Blocks ? RowAt{} : RowAt{top_.block - Blocks + 1, top_.row};
  ForgetLayout();
  ScheduleRelayout();
}

String TLogView::SelectedText(const String& Break) const {
  const std::int64_t from = std::min(anchor_, position_), to = std::max(anchor_, position_);
  String text;
  if (from == to) return text;
  for (std::int64_t b = store_.BlockAt(from); b < store_.BlockCount(); ++b) {
    const std::int64_t start = store_.BlockStart(b);
    if (start > to) break;
    if (start > from) text += Break;  // the break before this block is selected
    store_.AppendText(b, from - start, to - start, text);
  }
  return text;
}

void TLogView::SetWordWrap(bool Wrap) {
  wrap_ = Wrap;
  ForgetLayout();
  ScheduleRelayout();
}

// The scroll bar's range waits for the next layout; its value moves at once.
void TLogView::ScrollToEnd() {
  follow_ = true;
  SetBarValue(verticalScrollBar()->maximum());
  ScheduleRelayout();
}

void TLogView::ScrollToTop() {
  follow_ = false;
  top_ = {};
  SetBarValue(0);
  ScheduleRelayout();
}

void TLogView::SetBarValue(int Value) {
  settingBar_ = true;
  verticalScrollBar()->setValue(Value);
  settingBar_ = false;
}

void TLogView::ScrollRows(std::int64_t Rows) { SetTop(Moved(Top(), Rows)); }

int TLogView::LineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }
int TLogView::TextWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }
int TLogView::VisibleRows() const { return std::max(1, viewport()->height() / LineHeight()); }

void TLogView::EnsureVisible(std::int64_t Position) {
  // The caret at the end, as after every line added, costs no search.
  if (Position >= store_.BlockStart(store_.BlockCount() - 1)) {
    follow_ = true;
    ScheduleRelayout();
    return;
  }
  const std::int64_t block = store_.BlockAt(Position);
  const RowAt top = Top();
  // In view when it lies between the top and the row a screen below it.
  const RowAt last = Moved(top, VisibleRows() - 1);
  if (block < top.block || last < RowAt{block, 0}) SetTop(Moved({block, 0}, 0));
}

qreal TLogView::CharWidth(char16_t C) {
  if (!widthsValid_) {
    const QFontMetricsF metrics(font());
    for (int c = 0; c < 256; ++c)
      narrowWidths_[c] = metrics.horizontalAdvance(QChar(Shown(static_cast<char16_t>(c))));
    wideWidths_.clear();
    widthsValid_ = true;
  }
  if (C < 256) return narrowWidths_[C];
  auto found = wideWidths_.find(C);
  if (found != wideWidths_.end()) return found->second;
  const qreal width = QFontMetricsF(font()).horizontalAdvance(QChar(Shown(C)));
  if (wideWidths_.size() < 65536) wideWidths_.emplace(C, width);
  return width;
}

qreal TLogView::WidthOf(std::int64_t Block, std::int64_t Offset) {
  const char16_t c = store_.At(Block, Offset);
  if (IsLowSurrogate(c)) return 0;
  if (IsHighSurrogate(c) && Offset + 1 < store_.BlockLength(Block)) {
    const char16_t pair[2] = {c, store_.At(Block, Offset + 1)};
    return QFontMetricsF(font()).horizontalAdvance(
        QString(reinterpret_cast<const QChar*>(pair), 2));
  }
  return CharWidth(c);
}

const std::vector<std::uint32_t>& TLogView::RowsOf(std::int64_t Block) {
  if (rowsWidth_ != TextWidth()) ForgetLayout();
  auto found = rows_.find(Block);
  if (found != rows_.end()) return found->second;
  if (rows_.size() >= kLaidOutBlocks) rows_.clear();
  std::vector<std::uint32_t> rows{0};
  const std::int64_t length = store_.BlockLength(Block);
  const qreal width = TextWidth();
  qreal x = 0, xAtBreak = 0;
  std::int64_t rowStart = 0, lastBreak = -1;
  const unsigned char* narrow = store_.IsNarrow(Block) ? store_.Narrow(Block) : nullptr;
  for (std::int64_t k = 0; wrap_ && k < length; ++k) {
    const char16_t c = narrow ? narrow[k] : store_.At(Block, k);
    const qreal w = narrow ? CharWidth(c) : WidthOf(Block, k);
    const bool full =
        (x + w > width || k - rowStart >= kMaxRowUnits) && k > rowStart && !IsLowSurrogate(c);
    if (full) {
      if (lastBreak > rowStart) {
        rowStart = lastBreak;
        x -= xAtBreak;
      } else {
        rowStart = k;
        x = 0;
      }
      rows.push_back(static_cast<std::uint32_t>(rowStart));
      lastBreak = -1;
    }
    x += w;
    if (c == u' ') {
      lastBreak = k + 1;
      xAtBreak = x;
    }
  }
  return rows_.emplace(Block, std::move(rows)).first->second;
}

void TLogView::ForgetLayout() {
  rows_.clear();
  rowsWidth_ = TextWidth();
}

TLogView::RowAt TLogView::BottomTop() {
  std::int64_t need = VisibleRows();
  for (std::int64_t b = store_.BlockCount() - 1; b >= 0; --b) {
    const std::int64_t n = static_cast<std::int64_t>(RowsOf(b).size());
    if (n >= need) return {b, n - need};
    need -= n;
  }
  return {};
}

TLogView::RowAt TLogView::Top() {
  const RowAt bottom = BottomTop();
  if (follow_ || bottom < top_) return bottom;
  return top_;
}

TLogView::RowAt TLogView::Moved(RowAt From, std::int64_t Rows) {
  RowAt at = From;
  at.block = std::clamp<std::int64_t>(at.block, 0, store_.BlockCount() - 1);
  at.row =
      std::clamp<std::int64_t>(at.row, 0, static_cast<std::int64_t>(RowsOf(at.block).size()) - 1);
  while (Rows > 0) {
    const std::int64_t left = static_cast<std::int64_t>(RowsOf(at.block).size()) - 1 - at.row;
    if (Rows <= left) {
      at.row += Rows;
      break;
    }
    if (at.block + 1 >= store_.BlockCount()) {
      at.row += left;
      break;
    }
    Rows -= left + 1;
    at = {at.block + 1, 0};
  }
  while (Rows < 0) {
    if (-Rows <= at.row) {
      at.row += Rows;
      break;
    }
    if (at.block == 0) {
      at.row = 0;
      break;
    }
    Rows += at.row + 1;
    at.block -= 1;
    at.row = static_cast<std::int64_t>(RowsOf(at.block).size()) - 1;
  }
  return at;
}

void TLogView::SetTop(RowAt Top) {
  const RowAt bottom = BottomTop();
  follow_ = !(Top < bottom);
  top_ = follow_ ? bottom : Top;
  Relayout();
  viewport()->update();
}

void TLogView::ScheduleRelayout() {
  viewport()->update();
  if (relayoutPending_) return;
  relayoutPending_ = true;
  // Many lines in a row cost one layout of what is in sight, once control is back in the
  // event loop.
  QTimer::singleShot(0, this, [this] { Relayout(); });
}

void TLogView::Relayout() {
  relayoutPending_ = false;
  const RowAt bottom = BottomTop();
  QScrollBar* bar = verticalScrollBar();
  settingBar_ = true;
  bar->setRange(0, static_cast<int>(std::min<std::int64_t>(bottom.block, INT32_MAX)));
  bar->setPageStep(VisibleRows());
  bar->setSingleStep(1);
  bar->setValue(follow_ ? bar->maximum()
                        : static_cast<int>(std::min<std::int64_t>(top_.block, INT32_MAX)));
  settingBar_ = false;
  viewport()->update();
}

void TLogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.fillRect(viewport()->rect(), palette().color(group, QPalette::Base));
  const int height = LineHeight();
  const qreal ascent = QFontMetricsF(font()).ascent();
  const std::int64_t from = std::min(anchor_, position_), to = std::max(anchor_, position_);
  RowAt at = Top();
  QFont fonts[16];
  for (int s = 0; s < 16; ++s) {
    fonts[s] = font();
    fonts[s].setBold(s & 1);
    fonts[s].setItalic(s & 2);
    fonts[s].setUnderline(s & 4);
    fonts[s].setStrikeOut(s & 8);
  }
  for (int y = 0; y < viewport()->height() && at.block < store_.BlockCount(); y += height) {
    const std::vector<std::uint32_t>& rows = RowsOf(at.block);
    const std::int64_t a = rows[static_cast<std::size_t>(at.row)];
    const bool lastRow = at.row + 1 >= static_cast<std::int64_t>(rows.size());
    const std::int64_t b =
        lastRow ? store_.BlockLength(at.block) : rows[static_cast<std::size_t>(at.row + 1)];
    const std::int64_t start = store_.BlockStart(at.block);
    const TLogFormat& format = formats_[store_.Format(at.block)];
    const QColor ink =
        format.automatic ? palette().color(group, QPalette::Text) : QColor(QRgb(format.rgb));
    painter.setFont(fonts[format.style & 15]);
    // The row in up to three pieces: before, inside and after the selection.
    const std::int64_t selA = std::clamp(from - start, a, b), selB = std::clamp(to - start, a, b);
    qreal x = kMargin;
    auto draw = [&](std::int64_t p, std::int64_t q, bool selected) {
      if (p >= q) return;
      QString text;
      text.reserve(static_cast<int>(q - p));
      qreal width = 0;
      for (std::int64_t k = p; k < q; ++k) {
        text += QChar(Shown(store_.At(at.block, k)));
        width += WidthOf(at.block, k);
        if (x + width > viewport()->width() + 64 && !wrap_) break;  // the rest is out of sight
      }
      if (selected)
        painter.fillRect(QRectF(x, y, width, height), palette().color(group, QPalette::Highlight));
      painter.setPen(selected ? palette().color(group, QPalette::HighlightedText) : ink);
      painter.drawText(QPointF(x, y + ascent), text);
      x += width;
    };
    draw(a, selA, false);
    draw(selA, selB, true);
    draw(selB, b, false);
    // A selected line break shows as a little room after the row.
    if (lastRow && from <= start + b && to > start + b)
      painter.fillRect(QRectF(x, y, CharWidth(u' '), height),
                       palette().color(group, QPalette::Highlight));
    at = lastRow ? RowAt{at.block + 1, 0} : RowAt{at.block, at.row + 1};
  }
}

void TLogView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  ForgetLayout();
  ScheduleRelayout();
}

void TLogView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    widthsValid_ = false;
    ForgetLayout();
    ScheduleRelayout();
  }
}

void TLogView::keyPressEvent(QKeyEvent* Event) {
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  if (Event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (Event->key() == Qt::Key_PageUp) {
    ScrollRows(-(VisibleRows() - 1));
  } else if (Event->key() == Qt::Key_PageDown) {
    ScrollRows(VisibleRows() - 1);
  } else if (Event->key() == Qt::Key_Up) {
    ScrollRows(-1);
  } else if (Event->key() == Qt::Key_Down) {
    ScrollRows(1);
  } else if (ctrl && Event->key() == Qt::Key_Home) {
    ScrollToTop();
  } else if (ctrl && Event->key() == Qt::Key_End) {
    ScrollToEnd();
  } else {
    Event->ignore();
    return;
  }
  Event->accept();
}

std::int64_t TLogView::HitTest(QPoint Point) {
  RowAt at = Top();
  const int height = LineHeight();
  at = Moved(at, Point.y() < 0 ? -1 : Point.y() / height);
  const std::vector<std::uint32_t>& rows = RowsOf(at.block);
  const std::int64_t a = rows[static_cast<std::size_t>(at.row)];
  const bool lastRow = at.row + 1 >= static_cast<std::int64_t>(rows.size());
  const std::int64_t b =
      lastRow ? store_.BlockLength(at.block) : rows[static_cast<std::size_t>(at.row + 1)];
  qreal x = kMargin;
  std::int64_t k = a;
  for (; k < b; ++k) {
    const qreal w = WidthOf(at.block, k);
    if (x + w / 2 > Point.x()) break;
    x += w;
  }
  return store_.BlockStart(at.block) + k;
}

void TLogView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const std::int64_t at = HitTest(Event->position().toPoint());
  SetSelection(Event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
  dragging_ = true;
  if (OnUserSelection) OnUserSelection();
}

void TLogView::mouseMoveEvent(QMouseEvent* Event) {
  if (!dragging_) return;
  const QPoint p = Event->position().toPoint();
  if (p.y() < 0) ScrollRows(-1);
  if (p.y() >= viewport()->height()) ScrollRows(1);
  SetSelection(anchor_, HitTest(p));
  if (OnUserSelection) OnUserSelection();
}

void TLogView::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TLogView::wheelEvent(QWheelEvent* Event) {
  // Three rows a notch (120); a touchpad's small steps add up.
  wheelRest_ += Event->angleDelta().y();
  const int rows = wheelRest_ / 40;
  wheelRest_ -= rows * 40;
  if (rows != 0) ScrollRows(-rows);
  Event->accept();
}

void TLogView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), [this] { Copy(); });
  copy->setEnabled(anchor_ != position_);
  menu.addAction(tr("Select All"), [this] {
    SetSelection(0, store_.End());
    if (OnUserSelection) OnUserSelection();
  });
  menu.exec(Event->globalPos());
}

void TLogView::Copy() {
  if (anchor_ == position_) return;
  const String text = SelectedText(u"\n");
  QApplication::clipboard()->setText(
      QString(reinterpret_cast<const QChar*>(text.data()), static_cast<int>(text.size())));
}
