// The log view's text, layout, scroll bar and painting; the keys, the mouse and the clipboard
// are in LogViewInput.cpp.
#include "forms/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "forms/LogAccessible.h"
#include "forms/LogClipboard.h"

namespace {

constexpr int kMargin = 2;
// Blocks whose rows are kept; more are forgotten all at once (they are those in sight).
constexpr std::size_t kLaidOutBlocks = 2048;
// A row never holds more, so that zero-width characters cannot make one row endless.
constexpr std::uint32_t kMaxRowUnits = 2048;
// Blocks summed together for the scroll bar's rows.
constexpr std::int64_t kGroupBlocks = 4096;
// The least time between two frames: about a screen's refresh.
constexpr int kFrameMs = 16;
// Exact row counts kept for the scroll bar; past this many they start afresh (a log viewed
// for long must not grow a record for every line it showed).
constexpr std::size_t kKnownBlocks = 65536;
// Columns between two TAB stops.
constexpr int kTabColumns = 8;
// A lazily held clipboard text longer than this is given up rather than built when the view
// drops text or goes away (it would cost memory and time at the worst moment).
constexpr std::int64_t kSettleLimit = std::int64_t(16) << 20;

bool IsC1(char16_t C) { return C >= 0x80 && C < 0xA0; }

// What is drawn for a code unit: control characters as their visible symbols (a TAB as room,
// a C1 control as its code in a box, drawn apart).
char16_t Shown(char16_t C) {
  if (C == u'\t') return u' ';
  if (C < 0x20) return static_cast<char16_t>(0x2400 + C);
  if (C == 0x7F) return 0x2421;
  return C;
}

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }
bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

QString C1Label(char16_t C) { return QString::number(C, 16).toUpper(); }

}  // namespace

TLogView::TLogView() {
  formats_.push_back(TLogFormat{});
  copyText_ = QStringLiteral("&Copy");
  selectAllText_ = QStringLiteral("Select &All");
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for a focus frame two pixels wide: the frame's own and one more.
  setViewportMargins(1, 1, 1, 1);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);
  // Every pixel is painted, so that scrolling may move what is shown.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  frame_.setSingleShot(true);
  connect(&frame_, &QTimer::timeout, this, [this] { Frame(); });
  sinceFrame_.start();
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) {
    if (settingBar_) return;
    if (Value >= verticalScrollBar()->maximum()) {
      follow_ = true;
    } else {
      follow_ = false;
      top_ = AtRowIndex(Value);
    }
    Damage();
  });
}

TLogView::~TLogView() {
  // A small text stays on the clipboard after the view; a large one is not built at exit.
  for (TLogClipboardData* data : {clipboard_.data(), primary_.data()})
    if (data) data->Settle(std::int64_t(1) << 20);
}

std::uint16_t TLogView::FormatIndex(const TLogFormat& Format) {
  auto found = std::find(formats_.begin(), formats_.end(), Format);
  if (found != formats_.end()) return static_cast<std::uint16_t>(found - formats_.begin());
  if (formats_.size() >= 0xFFFF) return 0;  // no program comes near: one format per colour
  formats_.push_back(Format);
  return static_cast<std::uint16_t>(formats_.size() - 1);
}

void TLogView::Appended(std::int64_t First) {
  // Lines change only at the end: what was laid out of the changed ones is forgotten.
  for (std::int64_t b = First; b < store_.BlockCount(); ++b) {
    rows_.erase(b);
    known_.erase(b);
  }
  countedFrom_ = std::min(countedFrom_, First / kGroupBlocks);
  firstChanged_ = firstChanged_ < 0 ? First : std::min(firstChanged_, First);
  SetSelection(store_.End(), store_.End());
  ScheduleRelayout();
}

void TLogView::TextReplaced() {
  ForgetLayout();
  dragging_ = false;
  const std::int64_t caret = std::min(position_, store_.End());
  ChangeSelection(caret, caret);
  follow_ = true;
  top_ = {};
  Damage();
  ScheduleRelayout();
}

void TLogView::SetSelection(std::int64_t Anchor, std::int64_t Position) {
  dragging_ = false;
  Select(Anchor, Position);
}

void TLogView::Select(std::int64_t Anchor, std::int64_t Position) {
  const std::int64_t end = store_.End();
  Anchor = std::clamp<std::int64_t>(Anchor, 0, end);
  Position = std::clamp<std::int64_t>(Position, 0, end);
  caretX_ = -1;
  caretAtRowEnd_ = false;
  ChangeSelection(Anchor, Position);
}

void TLogView::ChangeSelection(std::int64_t Anchor, std::int64_t Position) {
  if (Anchor == anchor_ && Position == position_) return;
  // A caret that only moves costs its two rows; a selection shown or ended, the whole view.
  if (anchor_ == position_ && Anchor == Position) {
    DamagePosition(position_);
    DamagePosition(Position);
  } else {
    Damage();
  }
  anchor_ = Anchor;
  position_ = Position;
  LogCaretMoved(this);
}

void TLogView::LinesDropped(std::int64_t Blocks, std::int64_t Positions, std::int64_t NoticeRoom) {
  auto moved = [&](std::int64_t P) { return P < Positions ? 0 : P - Positions + NoticeRoom; };
  anchor_ = moved(anchor_);
  position_ = moved(position_);
  top_ = top_.block < Blocks ? RowAt{} : RowAt{top_.block - Blocks + 1, top_.row};
  ForgetLayout();
  Damage();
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

QString TLogView::TextOf(std::int64_t From, std::int64_t To) const {
  From = std::clamp<std::int64_t>(From, 0, store_.End());
  To = std::clamp<std::int64_t>(To, From, store_.End());
  QString text;
  if (From == To) return text;
  text.reserve(static_cast<qsizetype>(To - From));
  String wide;
  for (std::int64_t b = store_.BlockAt(From); b < store_.BlockCount(); ++b) {
    const std::int64_t start = store_.BlockStart(b);
    if (start > To) break;
    if (start > From) text += QChar(u'\n');
    const std::int64_t p = std::clamp<std::int64_t>(From - start, 0, store_.BlockLength(b));
    const std::int64_t q = std::clamp<std::int64_t>(To - start, p, store_.BlockLength(b));
    if (p == q) continue;
    if (store_.IsNarrow(b)) {
      text += QLatin1StringView(reinterpret_cast<const char*>(store_.Narrow(b)) + p, q - p);
    } else {
      wide.clear();
      store_.AppendText(b, p, q, wide);
      text += QStringView(wide.data(), static_cast<qsizetype>(wide.size()));
    }
  }
  return text;
}

void TLogView::SettleClipboards() {
  for (TLogClipboardData* data : {clipboard_.data(), primary_.data()})
    if (data) data->Settle(kSettleLimit);
}

void TLogView::SetMenuTexts(const String& Copy, const String& SelectAll) {
  copyText_ = QString(reinterpret_cast<const QChar*>(Copy.data()), Copy.size());
  selectAllText_ = QString(reinterpret_cast<const QChar*>(SelectAll.data()), SelectAll.size());
}

void TLogView::SetWordWrap(bool Wrap) {
  if (wrap_ == Wrap) return;
  wrap_ = Wrap;
  Rewrap();
  ScheduleRelayout();
}

// The scroll bar's range waits for the next layout; its value moves at once.
void TLogView::ScrollToEnd() {
  // Already at the end, as after every line added, nothing is to be painted again.
  if (!follow_) Damage();
  follow_ = true;
  SetBarValue(verticalScrollBar()->maximum());
  ScheduleRelayout();
}

void TLogView::ScrollToTop() {
  follow_ = false;
  top_ = {};
  SetBarValue(0);
  Damage();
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
    if (!follow_) Damage();
    follow_ = true;
    ScheduleRelayout();
    return;
  }
  const RowAt row = RowOf(Position, false);
  const RowAt top = Top();
  const RowAt last = Moved(top, VisibleRows() - 1);
  if (row < top)
    SetTop(row);
  else if (last < row)
    SetTop(Moved(row, -(VisibleRows() - 1)));
}

qreal TLogView::CharWidth(char16_t C) {
  if (!widthsValid_) {
    narrowWidths_.fill(-1);
    wideWidths_.clear();
    widthsValid_ = true;
  }
  // Each width is measured when first needed: a symbol from a fallback font costs a search of
  // the fonts, which only a log that shows it should pay.
  if (C < 256) {
    qreal& width = narrowWidths_[C];
    if (width < 0) {
      const QFontMetricsF metrics(font());
      width = IsC1(C) ? metrics.horizontalAdvance(C1Label(C)) + 4
                      : metrics.horizontalAdvance(QChar(Shown(C)));
    }
    return width;
  }
  auto found = wideWidths_.find(C);
  if (found != wideWidths_.end()) return found->second;
  const qreal width = QFontMetricsF(font()).horizontalAdvance(QChar(Shown(C)));
  if (wideWidths_.size() < 65536) wideWidths_.emplace(C, width);
  return width;
}

qreal TLogView::TabAdvance(qreal X) {
  const qreal stop = std::max<qreal>(1, kTabColumns * CharWidth(u' '));
  return (std::floor(X / stop + 1e-9) + 1) * stop - X;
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
  if (rowsWidth_ != TextWidth()) Rewrap();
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
    // Blanks hang past the edge: a row never starts with the blank that ended the one above.
    const bool blank = IsBlank(c);
    const qreal w = c == u'\t' ? TabAdvance(x) : narrow ? CharWidth(c) : WidthOf(Block, k);
    const bool full = ((!blank && x + w > width) || k - rowStart >= kMaxRowUnits) && k > rowStart &&
                      !IsLowSurrogate(c);
    if (full) {
      if (lastBreak > rowStart && lastBreak <= k) {
        rowStart = lastBreak;
        x -= xAtBreak;
      } else {
        rowStart = k;
        x = 0;
      }
      rows.push_back(static_cast<std::uint32_t>(rowStart));
      lastBreak = -1;
    }
    // A TAB's room is measured from its own row's start.
    const qreal advance = c == u'\t' ? TabAdvance(x) : w;
    x += advance;
    if (blank) {
      lastBreak = k + 1;
      xAtBreak = x;
    }
  }
  NoteRows(Block, rows.size());
  return rows_.emplace(Block, std::move(rows)).first->second;
}

void TLogView::Rewrap() {
  // The first character shown before, found again in the new rows.
  std::int64_t topChar = -1;
  if (!follow_) {
    auto found = rows_.find(top_.block);
    if (found != rows_.end() && top_.row < static_cast<std::int64_t>(found->second.size()))
      topChar = found->second[static_cast<std::size_t>(top_.row)];
  }
  ForgetLayout();
  if (topChar >= 0 && top_.block < store_.BlockCount()) {
    const std::vector<std::uint32_t>& rows = RowsOf(top_.block);
    top_.row = (std::upper_bound(rows.begin(), rows.end(), topChar) - rows.begin()) - 1;
  }
  Damage();
}

void TLogView::ForgetLayout() {
  rows_.clear();
  known_.clear();
  rowsWidth_ = TextWidth();
  const qreal unit = std::max<qreal>(1, CharWidth(u'x'));
  estimateUnits_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(rowsWidth_ / unit));
  countedFrom_ = 0;
  paintedValid_ = false;
}

std::int64_t TLogView::RowEnd(std::int64_t Block, std::int64_t Row) {
  const std::vector<std::uint32_t>& rows = RowsOf(Block);
  return Row + 1 < static_cast<std::int64_t>(rows.size()) ? rows[static_cast<std::size_t>(Row + 1)]
                                                          : store_.BlockLength(Block);
}

std::int64_t TLogView::EstimatedRows(std::int64_t Block) const {
  if (!wrap_) return 1;
  auto found = known_.find(Block);
  if (found != known_.end()) return found->second;
  const std::int64_t length = store_.BlockLength(Block);
  return std::max<std::int64_t>(1, (length + estimateUnits_ - 1) / estimateUnits_);
}

void TLogView::NoteRows(std::int64_t Block, std::size_t Rows) {
  if (!wrap_) return;
  const std::int64_t estimate = EstimatedRows(Block);
  const std::int64_t exact = static_cast<std::int64_t>(Rows);
  if (exact == estimate) return;
  if (known_.size() >= kKnownBlocks) {
    known_.clear();
    countedFrom_ = 0;
  }
  known_[Block] = static_cast<std::uint32_t>(exact);
  const std::int64_t group = Block / kGroupBlocks;
  if (group < countedFrom_ && group < static_cast<std::int64_t>(groupRows_.size())) {
    groupRows_[static_cast<std::size_t>(group)] += exact - estimate;
    totalRows_ += exact - estimate;
  }
}

void TLogView::CountRows() {
  const std::int64_t blocks = store_.BlockCount();
  const std::int64_t groups = (blocks + kGroupBlocks - 1) / kGroupBlocks;
  groupRows_.resize(static_cast<std::size_t>(groups));
  for (std::int64_t g = std::min(countedFrom_, groups); g < groups; ++g) {
    std::int64_t sum = 0;
    const std::int64_t end = std::min(blocks, (g + 1) * kGroupBlocks);
    for (std::int64_t b = g * kGroupBlocks; b < end; ++b) sum += EstimatedRows(b);
    groupRows_[static_cast<std::size_t>(g)] = sum;
  }
  // The last group stays open: blocks are added to it.
  countedFrom_ = std::max<std::int64_t>(0, groups - 1);
  totalRows_ = 0;
  for (const std::int64_t rows : groupRows_) totalRows_ += rows;
}

std::int64_t TLogView::RowIndex(RowAt At) {
  CountRows();
  const std::int64_t group = At.block / kGroupBlocks;
  std::int64_t index = 0;
  for (std::int64_t g = 0; g < group; ++g) index += groupRows_[static_cast<std::size_t>(g)];
  for (std::int64_t b = group * kGroupBlocks; b < At.block; ++b) index += EstimatedRows(b);
  return index + std::min(At.row, EstimatedRows(At.block) - 1);
}

TLogView::RowAt TLogView::AtRowIndex(std::int64_t Index) {
  CountRows();
  std::int64_t g = 0;
  const std::int64_t groups = static_cast<std::int64_t>(groupRows_.size());
  while (g + 1 < groups && Index >= groupRows_[static_cast<std::size_t>(g)])
    Index -= groupRows_[static_cast<std::size_t>(g++)];
  std::int64_t b = g * kGroupBlocks;
  for (; b + 1 < store_.BlockCount(); ++b) {
    const std::int64_t rows = EstimatedRows(b);
    if (Index < rows) break;
    Index -= rows;
  }
  const std::int64_t rows = static_cast<std::int64_t>(RowsOf(b).size());
  return {b, std::clamp<std::int64_t>(Index, 0, rows - 1)};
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

std::int64_t TLogView::RowsBetween(RowAt From, RowAt To, std::int64_t Limit) {
  std::int64_t rows = 0;
  RowAt at = From;
  while (at < To && rows < Limit) {
    if (at.block >= store_.BlockCount()) return Limit;
    const std::int64_t n = static_cast<std::int64_t>(RowsOf(at.block).size());
    if (at.block == To.block) return std::min(Limit, rows + To.row - at.row);
    rows += n - at.row;
    at = {at.block + 1, 0};
  }
  return std::min(rows, Limit);
}

void TLogView::SetTop(RowAt Top) {
  const RowAt bottom = BottomTop();
  follow_ = !(Top < bottom);
  top_ = follow_ ? bottom : Top;
  Damage();
  Relayout();
}

void TLogView::ScheduleRelayout() {
  RequestFrame();
  if (relayoutPending_) return;
  relayoutPending_ = true;
  // Many lines in a row cost one layout of what is in sight, at the next frame.
}

void TLogView::Relayout() {
  relayoutPending_ = false;
  const RowAt bottom = BottomTop();
  QScrollBar* bar = verticalScrollBar();
  const std::int64_t maximum = RowIndex(bottom);
  settingBar_ = true;
  bar->setRange(0, static_cast<int>(std::min<std::int64_t>(maximum, INT32_MAX)));
  bar->setPageStep(VisibleRows());
  bar->setSingleStep(1);
  bar->setValue(follow_ ? bar->maximum()
                        : static_cast<int>(std::min<std::int64_t>(RowIndex(Top()), INT32_MAX)));
  settingBar_ = false;
}

void TLogView::Damage() {
  fullDamage_ = true;
  RequestFrame();
}

void TLogView::DamagePosition(std::int64_t Position) {
  if (damagedAt_.size() >= 8) {
    fullDamage_ = true;
  } else {
    damagedAt_.push_back(Position);
  }
  RequestFrame();
}

void TLogView::RequestFrame() {
  if (frame_.isActive()) return;
  frame_.start(static_cast<int>(std::max<qint64>(0, kFrameMs - sinceFrame_.elapsed())));
}

void TLogView::Frame() {
  sinceFrame_.restart();
  if (relayoutPending_) Relayout();
  const RowAt top = Top();
  const std::int64_t visible = VisibleRows();
  const int height = LineHeight();
  QWidget* port = viewport();
  if (fullDamage_ || !paintedValid_ || paintedTop_.block >= store_.BlockCount() ||
      (firstChanged_ >= 0 && firstChanged_ <= paintedTop_.block)) {
    port->update();
  } else {
    // What is shown moved up by the rows that scrolled out at the top; only rows from the
    // first changed one down are new.
    const std::int64_t shift = RowsBetween(paintedTop_, top, visible + 1);
    if (shift > visible || top < paintedTop_) {
      port->update();
    } else {
      if (shift > 0) port->scroll(0, static_cast<int>(-shift * height));
      if (firstChanged_ >= 0) {
        const std::int64_t from = RowsBetween(top, {firstChanged_, 0}, visible + 1);
        if (from <= visible)
          port->update(QRect(0, static_cast<int>(from * height), port->width(),
                             port->height() - static_cast<int>(from * height)));
      }
      for (const std::int64_t p : damagedAt_) {
        const QRect r = CaretRect(p, false);
        if (!r.isEmpty()) port->update(QRect(0, r.top(), port->width(), height));
      }
    }
  }
  paintedTop_ = top;
  paintedValid_ = true;
  fullDamage_ = false;
  firstChanged_ = -1;
  damagedAt_.clear();
}

bool TLogView::event(QEvent* Event) {
  const bool handled = QAbstractScrollArea::event(Event);
  // The focus frame, over the frame around the viewport.
  if (Event->type() == QEvent::Paint && hasFocus()) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));  // the pen's middle
  }
  return handled;
}

void TLogView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  update();
  DamagePosition(position_);
}

void TLogView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  update();
  DamagePosition(position_);
}

void TLogView::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  const QRect area = Event->rect();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.fillRect(area, palette().color(group, QPalette::Base));
  const int height = LineHeight();
  const qreal ascent = QFontMetricsF(font()).ascent();
  const std::int64_t from = std::min(anchor_, position_), to = std::max(anchor_, position_);
  const QColor highlight = palette().color(group, QPalette::Highlight);
  RowAt at = Top();
  paintedTop_ = at;
  paintedValid_ = true;
  QFont fonts[16];
  for (int s = 0; s < 16; ++s) {
    fonts[s] = font();
    fonts[s].setBold(s & 1);
    fonts[s].setItalic(s & 2);
    fonts[s].setUnderline(s & 4);
    fonts[s].setStrikeOut(s & 8);
  }
  const qreal limit = viewport()->width() + 64;
  for (int y = 0; y < viewport()->height() && at.block < store_.BlockCount(); y += height) {
    const std::int64_t rowCount = static_cast<std::int64_t>(RowsOf(at.block).size());
    const bool lastRow = at.row + 1 >= rowCount;
    const RowAt next = lastRow ? RowAt{at.block + 1, 0} : RowAt{at.block, at.row + 1};
    if (y + height <= area.top() || y >= area.bottom() + 1) {
      at = next;
      continue;
    }
    const std::int64_t a = RowsOf(at.block)[static_cast<std::size_t>(at.row)];
    const std::int64_t b = RowEnd(at.block, at.row);
    const std::int64_t start = store_.BlockStart(at.block);
    const TLogFormat& format = formats_[store_.Format(at.block)];
    const QColor ink =
        format.automatic ? palette().color(group, QPalette::Text) : QColor(QRgb(format.rgb));
    const QColor selectedInk = palette().color(group, QPalette::HighlightedText);
    painter.setFont(fonts[format.style & 15]);
    // The row as runs of plain characters; a TAB and a C1 control are drawn apart.
    QString run;
    qreal runX = 0, runWidth = 0;
    bool runSelected = false;
    auto flush = [&] {
      if (run.isEmpty()) return;
      if (runSelected) painter.fillRect(QRectF(kMargin + runX, y, runWidth, height), highlight);
      painter.setPen(runSelected ? selectedInk : ink);
      painter.drawText(QPointF(kMargin + runX, y + ascent), run);
      run.clear();
    };
    qreal endX = 0;
    WalkRow(at.block, a, b, [&](std::int64_t k, char16_t c, qreal x, qreal w) {
      const bool selected = start + k >= from && start + k < to;
      endX = x + w;
      if (c == u'\t' || IsC1(c) || selected != runSelected) flush();
      if (run.isEmpty()) {
        runX = x;
        runWidth = 0;
        runSelected = selected;
      }
      if (c == u'\t') {
        if (selected) painter.fillRect(QRectF(kMargin + x, y, w, height), highlight);
      } else if (IsC1(c)) {
        const QRectF box(kMargin + x + 1, y + 1, w - 2, height - 2);
        if (selected) painter.fillRect(QRectF(kMargin + x, y, w, height), highlight);
        painter.setPen(selected ? selectedInk : ink);
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter, C1Label(c));
      } else {
        run += QChar(Shown(c));
        runWidth += w;
      }
      return wrap_ || x <= limit;  // unwrapped, the rest is out of sight
    });
    flush();
    // A selected line break shows as a little room after the row.
    if (lastRow && from <= start + b && to > start + b)
      painter.fillRect(QRectF(kMargin + endX, y, CharWidth(u' '), height), highlight);
    at = next;
  }
  // The caret, while the view has the focus and nothing is selected.
  if (hasFocus() && anchor_ == position_) {
    const QRect caret = CaretRect(position_, caretAtRowEnd_);
    if (!caret.isEmpty()) painter.fillRect(caret, palette().color(group, QPalette::Text));
  }
}

void TLogView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Rewrap();
  ScheduleRelayout();
}

void TLogView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    widthsValid_ = false;
    Rewrap();
    ScheduleRelayout();
  } else if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::PaletteChange) {
    Damage();
  }
}
