/*
 * Backs TMemo with a QPlainTextEdit. Outside, text uses CR LF; inside, the document holds single
 * line breaks. TMemoStrings edits by rebuilding the whole text and passing it to SetText. Two
 * connections watch each change: contentsChange records the last insertion, and textChanged trims
 * that insertion to MaxLength and then raises OnChange. trimming_ makes the trim's own edit skip
 * both steps.
 */
#include "forms/Memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {

// The static_cast holds because the constructor gives the control a QPlainTextEdit.
QPlainTextEdit* EditOf(const TMemo* M) { return static_cast<QPlainTextEdit*>(WidgetOf(M)); }

}  // namespace

int TMemoStrings::Count() const {
  const QTextDocument* doc = EditOf(owner_)->document();
  int count = doc->blockCount();
  // The empty block after a trailing line break is not a line, so "a\r\nb\r\n" counts 2; an empty
  // document counts 0.
  if (count > 0 && doc->lastBlock().text().isEmpty()) --count;
  return count;
}

String TMemoStrings::Strings(int Index) const {
  const QTextBlock block = EditOf(owner_)->document()->findBlockByNumber(Index);
  return block.isValid() ? FromQString(block.text()) : String();
}

// Rewrites the whole text with the index clamped to [0, Count]. Each line ends with CR LF, and
// Count drops the final empty block again. setPlainText also clears the edit's undo history and
// raises OnChange.
void TMemoStrings::Insert(int Index, const String& S) {
  std::vector<String> lines;
  for (int i = 0; i < Count(); ++i) lines.push_back(Strings(i));
  lines.insert(lines.begin() + std::clamp(Index, 0, static_cast<int>(lines.size())), S);
  String text;
  for (const String& line : lines) text += line + u"\r\n";
  owner_->SetText(text);
}

void TMemoStrings::Delete(int Index) {
  std::vector<String> lines;
  for (int i = 0; i < Count(); ++i) lines.push_back(Strings(i));
  // An index out of range leaves the text unchanged.
  if (Index < 0 || Index >= static_cast<int>(lines.size())) return;
  lines.erase(lines.begin() + Index);
  String text;
  for (const String& line : lines) text += line + u"\r\n";
  owner_->SetText(text);
}

void TMemoStrings::Clear() { owner_->SetText(String()); }

TMemo::TMemo(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QPlainTextEdit)) {
  QPlainTextEdit* edit = EditOf(this);
  // Tab moves focus instead of inserting a tab. The wrap and scroll-bar settings match the
  // defaults of wordWrap_ and scrollBars_.
  edit->setTabChangesFocus(true);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The last insertion, trimmed to MaxLength once the edit is complete.
  auto last = std::make_shared<std::pair<int, int>>(0, 0);
  QObject::connect(edit->document(), &QTextDocument::contentsChange,
                   [last](int position, int, int added) {
                     *last = {position, added};
                   });
  QObject::connect(edit, &QPlainTextEdit::textChanged, [this, last] {
    if (trimming_) return;
    EnforceMaxLength(last->first, last->second);
    if (OnChange) TForm::Guard([this] { OnChange(this); });
  });
}

TMemo::~TMemo() = default;

int TMemo::GetTextLen() const {
  // Every line break counts two (CR LF), one more than the document's own.
  const QTextDocument* doc = EditOf(this)->document();
  // characterCount has one extra unit for the final paragraph, and each of the blockCount - 1
  // breaks adds one more for CR. For "ab\ncd": 6 - 1 + 1 = 6, the length of "ab\r\ncd".
  return doc->characterCount() - 1 + doc->blockCount() - 1;
}

String TMemo::Text() const { return ToCrLf(EditOf(this)->toPlainText()); }
void TMemo::SetText(const String& Text) { EditOf(this)->setPlainText(FromCrLf(Text)); }

void TMemo::SetMaxLength(int MaxLength) { maxLength_ = MaxLength; }

void TMemo::EnforceMaxLength(int Position, int Added) {
  // Deletions, with nothing added, never trim.
  if (maxLength_ <= 0 || Added <= 0 || trimming_) return;
  const int excess = static_cast<int>(Text().size()) - maxLength_;
  if (excess <= 0) return;
  // Take back the end of what was just inserted; a line break counts two, so removing one
  // unit of it frees two.
  trimming_ = true;
  QTextCursor cursor(EditOf(this)->document());
  int remove = 0, freed = 0;
  const QString plain = EditOf(this)->toPlainText();
  // The clamp keeps the loop inside the plain text.
  Added = std::min(Added, static_cast<int>(plain.size()) - Position);
  for (int i = Position + Added - 1; i >= Position && freed < excess; --i) {
    // With MaxLength 5, inserting "d\ne" after "abc" gives 7 characters, an excess of 2. 'e' frees
    // 1 and '\n' frees 2, so 2 units go and "abcd" remains; removing a break can free one more
    // than needed.
    freed += plain.at(i) == u'\n' ? 2 : 1;
    ++remove;
  }
  cursor.setPosition(Position + Added - remove);
  cursor.setPosition(Position + Added, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  trimming_ = false;
}

void TMemo::SetWantReturns(bool WantReturns) { wantReturns_ = WantReturns; }

void TMemo::SetWordWrap(bool WordWrap) {
  wordWrap_ = WordWrap;
  EditOf(this)->setLineWrapMode(WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle ScrollBars) {
  scrollBars_ = ScrollBars;
  const bool v = ScrollBars == ssVertical || ScrollBars == ssBoth;
  const bool h = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
  EditOf(this)->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  EditOf(this)->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TMemo::ReadOnly() const { return EditOf(this)->isReadOnly(); }
void TMemo::SetReadOnly(bool ReadOnly) { EditOf(this)->setReadOnly(ReadOnly); }

int TMemo::SelStart() const { return EditOf(this)->textCursor().selectionStart(); }

void TMemo::SetSelStart(int Start) {
  QTextCursor cursor = EditOf(this)->textCursor();
  // characterCount - 1 is the last position a cursor can take; the selection collapses there.
  cursor.setPosition(std::clamp(Start, 0, EditOf(this)->document()->characterCount() - 1));
  EditOf(this)->setTextCursor(cursor);
}

int TMemo::SelLength() const {
  const QTextCursor cursor = EditOf(this)->textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

// The selection is anchored at its current start; a negative Length selects backward. Both ends
// stay within the document.
void TMemo::SetSelLength(int Length) {
  QTextCursor cursor = EditOf(this)->textCursor();
  const int start = cursor.selectionStart();
  cursor.setPosition(start);
  cursor.setPosition(std::clamp(start + Length, 0, EditOf(this)->document()->characterCount() - 1),
                     QTextCursor::KeepAnchor);
  EditOf(this)->setTextCursor(cursor);
  if (Length == 0) EditOf(this)->ensureCursorVisible();
}

void TMemo::SelectAll() { EditOf(this)->selectAll(); }

void TMemo::InsertLineBreak() {
  if (ReadOnly()) return;
  QTextCursor cursor = EditOf(this)->textCursor();
  cursor.insertText(QStringLiteral("\n"));
  EditOf(this)->setTextCursor(cursor);
  EditOf(this)->ensureCursorVisible();
}

// Always true. Ctrl+Enter, Alt+Enter, or any modified Enter without WantReturns does nothing.
// Plain Enter without WantReturns clicks the default button only when there is a parent form.
bool TMemo::ReturnPressed(TShiftState Shift) {
  if (wantReturns_) {
    if (!(Shift.Contains(ssCtrl) || Shift.Contains(ssAlt))) InsertLineBreak();
  } else if (TForm* form = ParentForm(); Shift.Empty() && form != nullptr) {
    form->ClickDefaultButton();
  }
  return true;
}

// Only the settings present are applied; the text always comes last.
void TMemo::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  if (S.ReadOnly) SetReadOnly(*S.ReadOnly);
  if (S.MaxLength) SetMaxLength(*S.MaxLength);
  if (S.ScrollBars) SetScrollBars(*S.ScrollBars);
  if (S.WordWrap) SetWordWrap(*S.WordWrap);
  if (S.WantReturns) SetWantReturns(*S.WantReturns);
  SetText(Text);
}

std::intptr_t TMemo::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  return TWinControl::Perform(Msg, WParam, LParam);
}
