#pragma once
// The widget behind TRichEdit: a read-only log that lays out only the lines in sight, so that
// a line costs its own characters once when it arrives and again only while it is shown, as
// log viewers and terminals do. It behaves as a read-only text box: a caret moved by the keys,
// selection by keys and mouse, copy and the primary selection (both handed over lazily), a
// context menu. Its scroll bar counts rows, estimated for lines not yet laid out. Lines that
// arrive are painted at a frame pace, by scrolling what is shown and painting the new rows.
// Control characters are shown as their visible symbols, a TAB as room to the next stop of 8
// columns. UI thread only.
#include <QAbstractScrollArea>
#include <QtMath>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "forms/LogStore.h"

class TLogClipboardData;

// One block format: the automatic text colour or a fixed one, and the four effects in bits 0
// to 3 (bold, italic, underline, strike-out).
struct TLogFormat {
  bool automatic = true;
  unsigned rgb = 0;  // 0xRRGGBB
  std::uint8_t style = 0;
  bool operator==(const TLogFormat&) const = default;
};

class TLogView : public QAbstractScrollArea {
 public:
  TLogView();
  ~TLogView() override;

  TLogStore& Store() { return store_; }
  const TLogStore& Store() const { return store_; }
  // The index of the format in the view's small table; a new format is added.
  std::uint16_t FormatIndex(const TLogFormat& Format);
  const TLogFormat& FormatAt(std::uint16_t Index) const { return formats_[Index]; }

  // Where the program's new lines land: blocks from First on were added or changed at the
  // end. The caret goes to the end with nothing selected, and a mouse drag ends.
  void Appended(std::int64_t First);
  // After the whole text was replaced.
  void TextReplaced();

  std::int64_t Anchor() const { return anchor_; }
  std::int64_t Position() const { return position_; }
  // A selection set by the program; it ends a mouse drag in progress.
  void SetSelection(std::int64_t Anchor, std::int64_t Position);
  // After the store dropped its first Blocks blocks and Positions positions (counted as they
  // were) and put a notice of NoticeRoom positions in their place: what pointed into the
  // dropped text points at the notice, what pointed after it moves with the text.
  void LinesDropped(std::int64_t Blocks, std::int64_t Positions, std::int64_t NoticeRoom);
  // The selected text, line breaks as Break.
  String SelectedText(const String& Break) const;
  // The text of [From, To), line breaks as LF, as the clipboard gets it.
  QString TextOf(std::int64_t From, std::int64_t To) const;
  // Before the program drops text the clipboards may still ask for: what they were given
  // lazily is built now.
  void SettleClipboards();

  // The context menu's captions (the program's language); their shortcuts are added.
  void SetMenuTexts(const String& Copy, const String& SelectAll);

  void SetWordWrap(bool Wrap);
  void ScrollToEnd();
  void ScrollToTop();
  void ScrollRows(std::int64_t Rows);
  // Rows that fit in the viewport.
  int VisibleRows() const;
  // Brings the row of Position into view when it is out of it.
  void EnsureVisible(std::int64_t Position);

  // A selection or caret move made by the user (keys, mouse, menu).
  std::function<void()> OnUserSelection;

 protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void scrollContentsBy(int, int) override {}

 private:
  struct RowAt {
    std::int64_t block = 0;
    std::int64_t row = 0;
    bool operator<(const RowAt& O) const {
      return block != O.block ? block < O.block : row < O.row;
    }
    bool operator==(const RowAt&) const = default;
  };
  // Row starts of the block at the current width (the first is 0).
  const std::vector<std::uint32_t>& RowsOf(std::int64_t Block);
  // A width or wrap change: the layout is forgotten, the first character shown stays in sight.
  void Rewrap();
  // The row's code units [From, To) of the block: Each(offset, x, width) with x from the
  // row's start, a TAB as far as the next stop.
  template <class Each>
  void WalkRow(std::int64_t Block, std::int64_t From, std::int64_t To, Each each);
  qreal WidthOf(std::int64_t Block, std::int64_t Offset);
  qreal CharWidth(char16_t C);
  qreal TabAdvance(qreal X);
  std::int64_t RowEnd(std::int64_t Block, std::int64_t Row);
  RowAt BottomTop();
  RowAt Top();
  // From moved by Rows, within the log.
  RowAt Moved(RowAt From, std::int64_t Rows);
  // Rows from From forward to To, at most Limit.
  std::int64_t RowsBetween(RowAt From, RowAt To, std::int64_t Limit);
  void SetTop(RowAt Top);
  void ScheduleRelayout();
  void SetBarValue(int Value);
  void Relayout();
  void ForgetLayout();

  // The scroll bar's rows: exact for blocks laid out, estimated for the others, summed in
  // groups of blocks.
  std::int64_t EstimatedRows(std::int64_t Block) const;
  void CountRows();
  std::int64_t RowIndex(RowAt At);
  RowAt AtRowIndex(std::int64_t Index);
  void NoteRows(std::int64_t Block, std::size_t Rows);

  // Caret and selection by the user.
  RowAt RowOf(std::int64_t Position, bool AtRowEnd);
  qreal XOf(std::int64_t Position, bool AtRowEnd);
  std::int64_t PositionInRow(RowAt Row, qreal X);
  std::int64_t HitTest(QPoint Point);
  std::int64_t NextPosition(std::int64_t Position, int Direction) const;
  std::int64_t WordMove(std::int64_t Position, int Direction) const;
  void SelectWordAt(std::int64_t Position);
  void SelectLineAt(std::int64_t Position);
  void UserSelect(std::int64_t Anchor, std::int64_t Position);
  // Anchor and Position within the text, the caret's remembered column and row end forgotten.
  void Select(std::int64_t Anchor, std::int64_t Position);
  // Every change of the selection or the caret, by the program or the user, passes here.
  void ChangeSelection(std::int64_t Anchor, std::int64_t Position);
  void MoveCaret(std::int64_t Position, bool Extend, bool AtRowEnd = false);
  void EnsureCaretVisible();
  void SelectAllByUser();
  void Copy();
  void OfferPrimary();
  QRect CaretRect(std::int64_t Position, bool AtRowEnd);

  // Painting at a frame pace.
  void Damage();
  void DamagePosition(std::int64_t Position);
  void RequestFrame();
  void Frame();

  int LineHeight() const;
  int TextWidth() const;

  TLogStore store_;
  std::vector<TLogFormat> formats_;
  std::int64_t anchor_ = 0, position_ = 0;  // the selection; the caret is at position_
  bool caretAtRowEnd_ = false;              // at a wrap the caret shows at the end of the upper row
  qreal caretX_ = -1;                       // the column kept by Up and Down (-1: from the caret)
  bool wrap_ = true;
  bool follow_ = true;  // the end in view, held there as lines arrive
  RowAt top_;           // the first row shown, while not following
  bool relayoutPending_ = false;
  bool settingBar_ = false;
  bool dragging_ = false;
  QElapsedTimer lastDoubleClick_;  // a press soon after a double click is a triple click
  QPoint doubleClickAt_;
  int wheelRest_ = 0;  // wheel turn not yet a whole row
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> rows_;  // blocks laid out lately
  int rowsWidth_ = -1;
  std::array<qreal, 256> narrowWidths_{};
  bool widthsValid_ = false;
  std::unordered_map<char16_t, qreal> wideWidths_;

  // Row counts for the scroll bar.
  std::vector<std::int64_t> groupRows_;  // rows of each group of blocks
  std::int64_t countedFrom_ = 0;         // groups from here on are to be summed again
  std::int64_t totalRows_ = 0;
  std::int64_t estimateUnits_ = 1;                         // code units a row holds, about
  std::unordered_map<std::int64_t, std::uint32_t> known_;  // rows of blocks laid out

  // The frame: what changed since the last paint.
  QTimer frame_;
  QElapsedTimer sinceFrame_;
  bool fullDamage_ = true;
  std::int64_t firstChanged_ = -1;       // the first block appended or changed, or -1
  std::vector<std::int64_t> damagedAt_;  // positions whose rows are to be painted again
  RowAt paintedTop_;
  bool paintedValid_ = false;

  QString copyText_, selectAllText_;
  QPointer<TLogClipboardData> clipboard_, primary_;  // lazy texts handed over, while held
};

template <class Each>
inline void TLogView::WalkRow(std::int64_t Block, std::int64_t From, std::int64_t To, Each each) {
  qreal x = 0;
  const unsigned char* narrow = store_.IsNarrow(Block) ? store_.Narrow(Block) : nullptr;
  for (std::int64_t k = From; k < To; ++k) {
    const char16_t c = narrow ? narrow[k] : store_.At(Block, k);
    const qreal w = c == u'\t' ? TabAdvance(x) : narrow ? CharWidth(c) : WidthOf(Block, k);
    if (!each(k, c, x, w)) return;
    x += w;
  }
}
