#include "forms/RichEdit.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "forms/Form.h"
#include "forms/Native.h"

// The format that text typed or appended at the caret takes, while the caret has not moved
// since a program set it (an empty selection's attributes).
struct TRichEdit::Caret {
  bool pending = false;
  int position = 0;
  QTextCharFormat format;
};

namespace {

QTextEdit* EditOf(const TRichEdit* R) { return static_cast<QTextEdit*>(R->Widget()); }


std::vector<QString> SplitLines(const String& Text) {
  std::vector<QString> parts(1);
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
      parts.emplace_back();
    } else {
      parts.back() += QChar(c);
    }
  }
  return parts;
}

TColor ColorOf(const QTextCharFormat& Format) {
  if (!Format.hasProperty(QTextFormat::ForegroundBrush)) return clWindowText;
  return FromQColor(Format.foreground().color());
}

TFontStyles StyleOf(const QTextCharFormat& Format) {
  TFontStyles style;
  if (Format.fontWeight() >= QFont::Bold) style << fsBold;
  if (Format.fontItalic()) style << fsItalic;
  if (Format.fontUnderline()) style << fsUnderline;
  if (Format.fontStrikeOut()) style << fsStrikeOut;
  return style;
}

}  // namespace

// The format of the selection (its first character) or, for an empty one, of the caret.
static QTextCharFormat CurrentFormat(const TRichEdit* Edit, const TRichEdit::Caret& Caret) {
  const QTextCursor cursor = EditOf(Edit)->textCursor();
  if (!cursor.hasSelection()) {
    if (Caret.pending && Caret.position == cursor.position()) return Caret.format;
    return cursor.charFormat();
  }
  QTextCursor first(EditOf(Edit)->document());
  first.setPosition(cursor.selectionStart() + 1);
  return first.charFormat();
}

template <class Change>
static void ModifyFormat(TRichEdit* Edit, TRichEdit::Caret& Caret, bool& Formatting, Change change) {
  QTextEdit* edit = EditOf(Edit);
  const QTextCursor cursor = edit->textCursor();
  if (!cursor.hasSelection()) {
    QTextCharFormat format = CurrentFormat(Edit, Caret);
    change(format);
    Caret.format = format;
    Caret.pending = true;
    Caret.position = cursor.position();
    // At the end of the log, past its last line break, the format is the end's own: it
    // stays when the caret moves away and back.
    QTextDocument* doc = edit->document();
    if (cursor.position() == doc->characterCount() - 1 && doc->lastBlock().text().isEmpty()) {
      QTextCursor end(doc);
      end.movePosition(QTextCursor::End);
      Formatting = true;
      end.setBlockCharFormat(format);
      Formatting = false;
    }
    return;
  }
  // Each run of one format in the selection keeps all but the changed part.
  Formatting = true;
  QTextDocument* doc = edit->document();
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int a = std::max(start, fragment.position());
      const int b = std::min(end, fragment.position() + fragment.length());
      if (a >= b) continue;
      QTextCharFormat format = fragment.charFormat();
      change(format);
      QTextCursor part(doc);
      part.setPosition(a);
      part.setPosition(b, QTextCursor::KeepAnchor);
      part.setCharFormat(format);
    }
  }
  Formatting = false;
}

TColor TTextAttributes::Color() const { return ColorOf(CurrentFormat(owner_, *owner_->caret_)); }

void TTextAttributes::SetColor(TColor Color) {
  ModifyFormat(owner_, *owner_->caret_, owner_->formatting_, [Color](QTextCharFormat& f) {
    if (Color == clWindowText)
      f.clearForeground();
    else
      f.setForeground(QBrush(ToQColor(ColorToRGB(Color))));
  });
}

TFontStyles TTextAttributes::Style() const { return StyleOf(CurrentFormat(owner_, *owner_->caret_)); }

void TTextAttributes::SetStyle(TFontStyles Style) {
  ModifyFormat(owner_, *owner_->caret_, owner_->formatting_, [Style](QTextCharFormat& f) {
    f.setFontWeight(Style.Contains(fsBold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(Style.Contains(fsItalic));
    f.setFontUnderline(Style.Contains(fsUnderline));
    f.setFontStrikeOut(Style.Contains(fsStrikeOut));
  });
}

int TRichEditStrings::Count() const {
  const QTextDocument* doc = EditOf(owner_)->document();
  int count = doc->blockCount();
  if (count > 0 && doc->lastBlock().text().isEmpty()) --count;
  return count;
}

String TRichEditStrings::Strings(int Index) const {
  const QTextBlock block = EditOf(owner_)->document()->findBlockByNumber(Index);
  return block.isValid() ? FromQString(block.text()) : String();
}

int TRichEditStrings::Add(const String& S) {
  QTextEdit* edit = EditOf(owner_);
  QTextDocument* doc = edit->document();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  const QTextCharFormat endFormat = end.charFormat();
  const QTextCursor caret = edit->textCursor();
  const bool caretAtEnd = !caret.hasSelection() && caret.position() == end.position();
  QTextCharFormat format = endFormat;
  if (caretAtEnd && owner_->caret_->pending && owner_->caret_->position == caret.position())
    format = owner_->caret_->format;
  end.beginEditBlock();
  if (!doc->lastBlock().text().isEmpty()) end.insertBlock(end.blockFormat(), endFormat);
  const std::vector<QString> parts = SplitLines(S);
  for (size_t i = 0; i < parts.size(); ++i) {
    end.insertText(parts[i], format);
    // The empty last line keeps the end's own format; breaks inside S take S's.
    end.insertBlock(end.blockFormat(), i + 1 < parts.size() ? format : endFormat);
  }
  // As after typing: the caret follows the new text and carries its format.
  edit->setTextCursor(end);
  owner_->caret_->format = format;
  owner_->caret_->pending = true;
  owner_->caret_->position = end.position();
  end.endEditBlock();
  return Count() - 1;
}

void TRichEditStrings::Insert(int Index, const String& S) {
  if (Index >= Count()) {
    Add(S);
    return;
  }
  QTextDocument* doc = EditOf(owner_)->document();
  QTextCursor at(doc->findBlockByNumber(std::max(Index, 0)));
  const QTextCharFormat format = at.charFormat();
  at.beginEditBlock();
  const std::vector<QString> parts = SplitLines(S);
  for (const QString& part : parts) {
    at.insertText(part, format);
    at.insertBlock(at.blockFormat(), format);
  }
  at.endEditBlock();
}

void TRichEditStrings::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  QTextDocument* doc = EditOf(owner_)->document();
  const QTextBlock block = doc->findBlockByNumber(Index);
  QTextCursor cursor(doc);
  cursor.setPosition(block.position());
  cursor.setPosition(std::min(block.position() + block.length(), doc->characterCount() - 1),
                     QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void TRichEditStrings::Clear() { owner_->Clear(); }

TRichEdit::TRichEdit(TComponent* Owner) : TWinControl(Owner, new QTextEdit), caret_(std::make_unique<Caret>()) {
  QTextEdit* edit = EditOf(this);
  edit->setAcceptRichText(false);
  edit->setUndoRedoEnabled(false);
  edit->setTabChangesFocus(true);
  edit->setLineWrapMode(QTextEdit::WidgetWidth);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QObject::connect(edit->document(), &QTextDocument::contentsChange, [this](int, int removed, int added) {
    if (formatting_ || (removed == 0 && added == 0)) return;
    if (OnChange) TForm::Guard([this] { OnChange(this); });
  });
}

TRichEdit::~TRichEdit() = default;

int TRichEdit::GetTextLen() const {
  // Every line break counts two (CR LF), one more than the document's own.
  const QTextDocument* doc = EditOf(this)->document();
  return doc->characterCount() - 1 + doc->blockCount() - 1;
}

String TRichEdit::Text() const { return ToCrLf(EditOf(this)->toPlainText()); }

void TRichEdit::SetText(const String& Text) {
  caret_->pending = false;
  EditOf(this)->setPlainText(FromCrLf(Text));
}

int TRichEdit::SelStart() const { return EditOf(this)->textCursor().selectionStart(); }

void TRichEdit::SetSelStart(int Start) {
  QTextEdit* edit = EditOf(this);
  QTextCursor cursor = edit->textCursor();
  const int position = std::clamp(Start, 0, edit->document()->characterCount() - 1);
  // The same empty selection again is no move: the caret keeps the format set for it.
  if (!cursor.hasSelection() && cursor.position() == position) return;
  cursor.setPosition(position);
  edit->setTextCursor(cursor);
  caret_->pending = false;
}

int TRichEdit::SelLength() const {
  const QTextCursor cursor = EditOf(this)->textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void TRichEdit::SetSelLength(int Length) {
  QTextEdit* edit = EditOf(this);
  QTextCursor cursor = edit->textCursor();
  const int start = cursor.selectionStart();
  const int end = std::clamp(start + Length, 0, edit->document()->characterCount() - 1);
  if (cursor.hasSelection() || end != start) {
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    caret_->pending = false;
  }
  if (Length == 0) edit->ensureCursorVisible();
}

String TRichEdit::SelText() const { return ToCrLf(EditOf(this)->textCursor().selectedText()); }

void TRichEdit::SelectAll() {
  EditOf(this)->selectAll();
  caret_->pending = false;
}

void TRichEdit::Clear() {
  caret_->pending = false;
  EditOf(this)->document()->clear();
}

bool TRichEdit::ReadOnly() const { return EditOf(this)->isReadOnly(); }

void TRichEdit::SetReadOnly(bool ReadOnly) {
  EditOf(this)->setReadOnly(ReadOnly);
  if (ReadOnly) EditOf(this)->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TRichEdit::SetWordWrap(bool WordWrap) {
  wordWrap_ = WordWrap;
  EditOf(this)->setLineWrapMode(WordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TRichEdit::SetScrollBars(TScrollStyle ScrollBars) {
  scrollBars_ = ScrollBars;
  const bool v = ScrollBars == ssVertical || ScrollBars == ssBoth;
  const bool h = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
  EditOf(this)->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  EditOf(this)->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

std::intptr_t TRichEdit::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  return TWinControl::Perform(Msg, WParam, LParam);
}
