/*
 * Implements the log edit over a TLogView and its TLogStore, where each block is one line carrying
 * one format index that the view maps to a TLogFormat. TRichEditStrings and TTextAttributes work
 * through their owner's view and its Caret, which holds the format chosen for an empty selection
 * until the user or a program selects elsewhere. Text changes update the store, tell the view, and
 * then raise OnChange inside TForm::Guard. Trim drops the oldest lines past the bound, puts the
 * notice in their place and shifts the caret's remembered position to match.
 */
#include "forms/RichEdit.h"

#include <algorithm>
#include <climits>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/LogAccessible.h"
#include "forms/LogView.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

// The format that text appended at the caret takes, while the caret has not moved since a
// program set it (an empty selection's attributes).
struct TRichEdit::Caret {
  bool pending = false;
  // The format counts only while the selection is empty at exactly this position; Trim shifts this
  // position as lines drop.
  std::int64_t position = 0;
  TLogFormat format;
};

namespace {

TLogView* ViewOf(const TRichEdit* R) { return static_cast<TLogView*>(WidgetOf(R)); }

// Store positions are 64-bit; values past INT_MAX saturate rather than wrap.
int Clamped(std::int64_t Position) {
  return static_cast<int>(std::min<std::int64_t>(Position, INT_MAX));
}

// Calls Part for each piece of Text between line breaks (CR LF, lone CR, LF).
template <class Each>
void ForEachLine(const String& Text, Each Part) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c != u'\r' && c != u'\n') continue;
    // For "a\r\nb\rc" Part gets "a", "b" and "c"; an empty Text or a trailing break ends with an
    // empty piece, so Part is called at least once.
    Part(Text.data() + from, i - from);
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    from = i + 1;
  }
  Part(Text.data() + from, Text.size() - from);
}

TColor ColorOf(const TLogFormat& Format) {
  if (Format.automatic) return clWindowText;
  // TLogFormat.rgb keeps red in bits 16 to 23, as QRgb does, while TColor keeps it in the low
  // byte: rgb 0x112233 gives TColor 0x332211.
  return static_cast<TColor>(((Format.rgb >> 16) & 0xFF) | (Format.rgb & 0xFF00) |
                             ((Format.rgb & 0xFF) << 16));
}

TFontStyles StyleOf(const TLogFormat& Format) {
  TFontStyles style;
  // Bits 1, 2, 4 and 8 are bold, italic, underline and strike-out, as SetStyle packs them.
  if (Format.style & 1) style << fsBold;
  if (Format.style & 2) style << fsItalic;
  if (Format.style & 4) style << fsUnderline;
  if (Format.style & 8) style << fsStrikeOut;
  return style;
}

}  // namespace

// The format of the selection (its first character) or, for an empty one, of the caret: the
// character before it, or at the end the end's own.
static TLogFormat CurrentFormat(const TRichEdit* Edit, const TRichEdit::Caret& Caret) {
  const TLogView* view = ViewOf(Edit);
  const TLogStore& store = view->Store();
  const std::int64_t from = std::min(view->Anchor(), view->Position());
  if (view->Anchor() != view->Position()) return view->FormatAt(store.Format(store.BlockAt(from)));
  // A format set for the caret counts only while the caret is still at the spot where it was set.
  if (Caret.pending && Caret.position == from) return Caret.format;
  // At the start, or at or past the end, the caret's own line decides; elsewhere the character
  // before it does, so the caret continues the text on its left.
  if (from >= store.End() || from == 0) return view->FormatAt(store.Format(store.BlockAt(from)));
  return view->FormatAt(store.Format(store.BlockAt(from - 1)));
}

template <class Change>
static void ModifyFormat(TRichEdit* Edit, TRichEdit::Caret& Caret, Change change) {
  TLogView* view = ViewOf(Edit);
  TLogStore& store = view->Store();
  const std::int64_t from = std::min(view->Anchor(), view->Position());
  const std::int64_t to = std::max(view->Anchor(), view->Position());
  // For an empty selection the change lands on the caret's format, which Add uses for text
  // appended there.
  if (from == to) {
    TLogFormat format = CurrentFormat(Edit, Caret);
    change(format);
    Caret.format = format;
    Caret.pending = true;
    Caret.position = from;
    // At the end of the log, past its last line break, the format is the end's own: it
    // stays when the caret moves away and back.
    const std::int64_t last = store.BlockCount() - 1;
    if (from == store.End() && store.BlockLength(last) == 0)
      store.SetFormat(last, view->FormatIndex(format));
    return;
  }
  // Every line the selection touches takes the change (a line has one format).
  for (std::int64_t b = store.BlockAt(from); b < store.BlockCount() && store.BlockStart(b) < to;
       ++b) {
    TLogFormat format = view->FormatAt(store.Format(b));
    change(format);
    store.SetFormat(b, view->FormatIndex(format));
  }
  // Only formats changed, so the view repaints but OnChange is not raised.
  view->viewport()->update();
}

TColor TTextAttributes::Color() const { return ColorOf(CurrentFormat(owner_, *owner_->caret_)); }

void TTextAttributes::SetColor(TColor Color) {
  ModifyFormat(owner_, *owner_->caret_, [Color](TLogFormat& f) {
    // clWindowText is kept as automatic rather than as a fixed colour; any other colour, system
    // colours included, is resolved by ColorToRGB and stored as a 24-bit QRgb.
    f.automatic = Color == clWindowText;
    if (!f.automatic) f.rgb = ToQColor(ColorToRGB(Color)).rgb() & 0xFFFFFF;
  });
}

TFontStyles TTextAttributes::Style() const {
  return StyleOf(CurrentFormat(owner_, *owner_->caret_));
}

void TTextAttributes::SetStyle(TFontStyles Style) {
  ModifyFormat(owner_, *owner_->caret_, [Style](TLogFormat& f) {
    f.style = static_cast<std::uint8_t>(
        (Style.Contains(fsBold) ? 1 : 0) | (Style.Contains(fsItalic) ? 2 : 0) |
        (Style.Contains(fsUnderline) ? 4 : 0) | (Style.Contains(fsStrikeOut) ? 8 : 0));
  });
}

int TRichEditStrings::Count() const {
  const TLogStore& store = ViewOf(owner_)->Store();
  std::int64_t count = store.BlockCount();
  // When the last block is empty, it is the line after the final break and is not counted: "a\r\n"
  // is two blocks but one line, and an empty log counts 0.
  if (store.BlockLength(count - 1) == 0) --count;
  return Clamped(count);
}

String TRichEditStrings::Strings(int Index) const {
  const TLogStore& store = ViewOf(owner_)->Store();
  String text;
  // An index out of range, or the index of the empty last line, gives an empty string.
  if (Index >= 0 && Index < store.BlockCount())
    store.AppendText(Index, 0, store.BlockLength(Index), text);
  return text;
}

int TRichEditStrings::Add(const String& S) {
  TLogView* view = ViewOf(owner_);
  TLogStore& store = view->Store();
  TRichEdit::Caret& caret = *owner_->caret_;
  const std::int64_t last = store.BlockCount() - 1;
  const std::uint16_t endFormat = store.Format(last);
  const std::int64_t end = store.End();
  const bool caretAtEnd = view->Anchor() == end && view->Position() == end;
  std::uint16_t format = endFormat;
  // The caret's format is used only when the caret sits, with nothing selected, at the end where
  // that format was set; otherwise the new lines take the end's format.
  if (caretAtEnd && caret.pending && caret.position == end)
    format = view->FormatIndex(caret.format);
  // An empty last line takes the first piece of S; after a last line that holds text, S starts a
  // new line.
  bool first = store.BlockLength(last) == 0;
  ForEachLine(S, [&](const char16_t* Text, std::size_t Length) {
    if (first)
      store.FillEmptyLast(Text, Length, format);
    else
      store.Append(Text, Length, format);
    first = false;
  });
  // The empty last line keeps the end's own format.
  store.Append(nullptr, 0, endFormat);
  LogTextInserted(view, end, store.End());
  // Trim runs after the text is in, so the bound counts the new text; Trim may shift positions,
  // which is why the caret is placed from store.End() afterwards.
  owner_->Trim();
  // As after typing: the caret follows the new text and carries its format.
  view->Appended(last);
  caret.format = view->FormatAt(format);
  caret.pending = true;
  caret.position = store.End();
  if (owner_->OnChange) TForm::Guard([this] { owner_->OnChange(owner_); });
  // The index of the last piece of S after any trim, since the empty last line is not counted.
  return Count() - 1;
}

// The log only grows at its end; these two rebuild it, which no log needs while it runs.
void TRichEditStrings::Insert(int Index, const String& S) {
  // An Index at or past Count appends, using Add's format rules and no rebuild.
  if (Index >= Count()) {
    Add(S);
    return;
  }
  TLogView* view = ViewOf(owner_);
  view->SettleClipboards();
  TLogStore& store = view->Store();
  TLogStore rebuilt(store.Bound());
  // The new lines take the format of the line they go before; a negative Index counts as 0.
  const std::uint16_t format = store.Format(std::max(Index, 0));
  bool first = true;
  auto put = [&](const char16_t* Text, std::size_t Length, std::uint16_t Format) {
    // A fresh store is filled through its empty last line first; each later piece appends a line.
    if (first)
      rebuilt.FillEmptyLast(Text, Length, Format);
    else
      rebuilt.Append(Text, Length, Format);
    first = false;
  };
  for (std::int64_t b = 0; b < store.BlockCount(); ++b) {
    if (b == std::max(Index, 0))
      ForEachLine(S, [&](const char16_t* T, std::size_t L) { put(T, L, format); });
    String text;
    store.AppendText(b, 0, store.BlockLength(b), text);
    put(text.data(), text.size(), store.Format(b));
  }
  store = std::move(rebuilt);
  // Positions after the insertion have moved, so a caret format set earlier no longer applies.
  owner_->caret_->pending = false;
  view->TextReplaced();
  if (owner_->OnChange) TForm::Guard([this] { owner_->OnChange(owner_); });
}

void TRichEditStrings::Delete(int Index) {
  // Count leaves out the empty last line, so that line is never deleted.
  if (Index < 0 || Index >= Count()) return;
  TLogView* view = ViewOf(owner_);
  view->SettleClipboards();
  TLogStore& store = view->Store();
  TLogStore rebuilt(store.Bound());
  bool first = true;
  for (std::int64_t b = 0; b < store.BlockCount(); ++b) {
    if (b == Index) continue;
    String text;
    store.AppendText(b, 0, store.BlockLength(b), text);
    if (first)
      rebuilt.FillEmptyLast(text.data(), text.size(), store.Format(b));
    else
      rebuilt.Append(text.data(), text.size(), store.Format(b));
    first = false;
  }
  store = std::move(rebuilt);
  owner_->caret_->pending = false;
  view->TextReplaced();
  if (owner_->OnChange) TForm::Guard([this] { owner_->OnChange(owner_); });
}

void TRichEditStrings::Clear() { owner_->Clear(); }

TRichEdit::TRichEdit(TComponent* Owner)
    : TWinControl(Owner, TNativeControl(new TLogView)),
      caret_(std::make_unique<Caret>()),
      view_(ViewOf(this)) {
  view_->OnUserSelection = [this] { caret_->pending = false; };
  InstallLogAccessibility();
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::SetDroppedLinesNotice(const String& Notice, TColor Color) {
  notice_ = Notice;
  noticeColor_ = Color;
}

std::size_t TRichEdit::TextBound() const { return view_->Store().Bound(); }

void TRichEdit::SetTextBound(std::size_t Bytes) {
  view_->Store().SetBound(Bytes);
  Trim();
}

void TRichEdit::MakeRoom(std::size_t Bytes) { Trim(Bytes); }

void TRichEdit::Trim(std::size_t Incoming) {
  TLogStore& store = view_->Store();
  // Trimmable reports what trimming would drop without dropping it, so the notice, the accessible
  // text and the clipboard copies are ready before the store changes.
  const TLogStore::Dropped dropped = store.Trimmable(Incoming);
  if (dropped.Blocks == 0) return;
  TLogFormat format;
  format.automatic = noticeColor_ == clWindowText;
  if (!format.automatic) format.rgb = ToQColor(ColorToRGB(noticeColor_)).rgb() & 0xFFFFFF;
  store.SetNotice(notice_, view_->FormatIndex(format));
  // What a screen reader had of the dropped lines, before they go.
  String removed;
  if (LogAccessibilityActive()) removed = LogText(view_, 0, dropped.Positions);
  // A copy of lines about to go is taken now, while they are there.
  view_->SettleClipboards();
  store.Trim(Incoming);
  const std::int64_t room = store.NoticeRoom();
  view_->LinesDropped(dropped.Blocks, dropped.Positions, room);
  if (caret_->pending)
    caret_->position =
        caret_->position < dropped.Positions ? 0 : caret_->position - dropped.Positions + room;
  // Screen readers learn of the removal and then of the notice's insertion, both at position 0.
  LogTextRemoved(view_, 0, removed);
  LogTextInserted(view_, 0, room);
}

int TRichEdit::GetTextLen() const {
  // Every line break counts two (CR LF), one more than a position.
  const TLogStore& store = view_->Store();
  // For "ab\r\ncd", End() is 5 and there are 2 blocks, giving 6, the length of Text().
  return Clamped(store.End() + store.BlockCount() - 1);
}

String TRichEdit::Text() const {
  const TLogStore& store = view_->Store();
  String text;
  for (std::int64_t b = 0; b < store.BlockCount(); ++b) {
    if (b > 0) text += u"\r\n";
    store.AppendText(b, 0, store.BlockLength(b), text);
  }
  return text;
}

void TRichEdit::SetText(const String& Text) {
  // Replacing an empty log with empty text is no change and raises no OnChange.
  const bool changed = view_->Store().End() > 0 || view_->Store().BlockCount() > 1 || !Text.empty();
  caret_->pending = false;
  view_->SettleClipboards();
  TLogStore& store = view_->Store();
  store.Clear(0);
  bool first = true;
  ForEachLine(Text, [&](const char16_t* T, std::size_t L) {
    if (first)
      store.FillEmptyLast(T, L, 0);
    else
      store.Append(T, L, 0);
    first = false;
  });
  view_->SetSelection(0, 0);
  view_->TextReplaced();
  if (changed && OnChange) TForm::Guard([this] { OnChange(this); });
}

int TRichEdit::SelStart() const { return Clamped(std::min(view_->Anchor(), view_->Position())); }

void TRichEdit::SetSelStart(int Start) {
  const std::int64_t position = std::clamp<std::int64_t>(Start, 0, view_->Store().End());
  // The same empty selection again is no move: the caret keeps the format set for it.
  if (view_->Anchor() == position && view_->Position() == position) return;
  view_->SetSelection(position, position);
  caret_->pending = false;
}

int TRichEdit::SelLength() const { return Clamped(std::abs(view_->Position() - view_->Anchor())); }

void TRichEdit::SetSelLength(int Length) {
  const std::int64_t start = std::min(view_->Anchor(), view_->Position());
  // The anchor stays at start, and the other end is clamped to the range from 0 to the end, so a
  // negative Length selects backwards.
  const std::int64_t end = std::clamp<std::int64_t>(start + Length, 0, view_->Store().End());
  // An empty selection given length 0 is left alone, so a pending caret format survives.
  if (view_->Anchor() != view_->Position() || end != start) {
    view_->SetSelection(start, end);
    caret_->pending = false;
  }
  if (Length == 0) view_->EnsureVisible(start);
}

String TRichEdit::SelText() const { return view_->SelectedText(u"\r\n"); }

void TRichEdit::SetMenuCaptions(const String& Copy, const String& SelectAll) {
  view_->SetMenuTexts(Copy, SelectAll);
}

void TRichEdit::SelectAll() {
  view_->SetSelection(0, view_->Store().End());
  caret_->pending = false;
}

void TRichEdit::Clear() {
  const bool changed = view_->Store().End() > 0 || view_->Store().BlockCount() > 1;
  caret_->pending = false;
  view_->SettleClipboards();
  view_->Store().Clear(0);
  view_->SetSelection(0, 0);
  view_->TextReplaced();
  if (changed && OnChange) TForm::Guard([this] { OnChange(this); });
}

// The log is read-only whatever the setting: no program edits it by hand.
bool TRichEdit::ReadOnly() const { return readOnly_; }

void TRichEdit::SetReadOnly(bool ReadOnly) { readOnly_ = ReadOnly; }

void TRichEdit::SetWordWrap(bool WordWrap) {
  wordWrap_ = WordWrap;
  view_->SetWordWrap(WordWrap);
}

void TRichEdit::SetScrollBars(TScrollStyle ScrollBars) {
  scrollBars_ = ScrollBars;
  const bool v = ScrollBars == ssVertical || ScrollBars == ssBoth;
  const bool h = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
  view_->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  view_->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

std::intptr_t TRichEdit::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  if (Msg != WM_VSCROLL) return TWinControl::Perform(Msg, WParam, LParam);
  // Only the low word of WParam is the request; unknown requests do nothing, and every WM_VSCROLL
  // returns 0.
  switch (WParam & 0xFFFF) {
    case SB_TOP: view_->ScrollToTop(); break;
    case SB_BOTTOM: view_->ScrollToEnd(); break;
    case SB_LINEUP: view_->ScrollRows(-1); break;
    case SB_LINEDOWN: view_->ScrollRows(1); break;
    // A page scrolls one row less than is visible, so one row stays in sight.
    case SB_PAGEUP: view_->ScrollRows(-(view_->VisibleRows() - 1)); break;
    case SB_PAGEDOWN: view_->ScrollRows(view_->VisibleRows() - 1); break;
    default: break;
  }
  return 0;
}

void TRichEdit::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  if (S.ReadOnly) SetReadOnly(*S.ReadOnly);
  if (S.ScrollBars) SetScrollBars(*S.ScrollBars);
  if (S.WordWrap) SetWordWrap(*S.WordWrap);
  // The text is set after the settings and raises OnChange only if it changes the text.
  SetText(Text);
}
