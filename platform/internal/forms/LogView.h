#pragma once
// The widget behind TRichEdit: a read-only log that lays out only the lines in sight, so that
// a line costs its own characters once when it arrives and again only while it is shown, as
// log viewers and terminals do. Its scroll bar counts lines; wheel and keys scroll by rows.
// Control characters are shown as their visible symbols. UI thread only.
#include <QAbstractScrollArea>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "forms/LogStore.h"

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

  TLogStore& Store() { return store_; }
  const TLogStore& Store() const { return store_; }
  // The index of the format in the view's small table; a new format is added.
  std::uint16_t FormatIndex(const TLogFormat& Format);
  const TLogFormat& FormatAt(std::uint16_t Index) const { return formats_[Index]; }

  // After blocks from First on were added or changed, or the whole text replaced.
  void BlocksChanged(std::int64_t First);
  void TextReplaced();

  std::int64_t Anchor() const { return anchor_; }
  std::int64_t Position() const { return position_; }
  void SetSelection(std::int64_t Anchor, std::int64_t Position);
  // The selected text, line breaks as Break.
  String SelectedText(const String& Break) const;

  void SetWordWrap(bool Wrap);
  void ScrollToEnd();
  void ScrollToTop();
  void ScrollRows(std::int64_t Rows);
  // Rows that fit in the viewport.
  int VisibleRows() const;
  // Brings the block of Position into view when it is out of it.
  void EnsureVisible(std::int64_t Position);

  // A selection made by the user (mouse, menu).
  std::function<void()> OnUserSelection;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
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
  };
  // Row starts of the block at the current width (the first is 0).
  const std::vector<std::uint32_t>& RowsOf(std::int64_t Block);
  qreal WidthOf(std::int64_t Block, std::int64_t Offset);
  qreal CharWidth(char16_t C);
  RowAt BottomTop();
  RowAt Top();
  // From moved by Rows, within the log.
  RowAt Moved(RowAt From, std::int64_t Rows);
  void SetTop(RowAt Top);
  void ScheduleRelayout();
  void SetBarValue(int Value);
  void Relayout();
  void ForgetLayout();
  std::int64_t HitTest(QPoint Point);
  void Copy();
  int LineHeight() const;
  int TextWidth() const;

  TLogStore store_;
  std::vector<TLogFormat> formats_;
  std::int64_t anchor_ = 0, position_ = 0;
  bool wrap_ = true;
  bool follow_ = true;  // the end in view, held there as lines arrive
  RowAt top_;           // the first row shown, while not following
  bool relayoutPending_ = false;
  bool settingBar_ = false;
  bool dragging_ = false;
  int wheelRest_ = 0;  // wheel turn not yet a whole row
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> rows_;  // blocks laid out lately
  int rowsWidth_ = -1;
  std::array<qreal, 256> narrowWidths_{};
  bool widthsValid_ = false;
  std::unordered_map<char16_t, qreal> wideWidths_;
};
