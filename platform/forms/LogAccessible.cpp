/*
 * Exposes a TLogView to Qt's accessibility layer. A factory creates a TLogAccessible for each
 * TLogView it is asked about, and that object answers text, caret, selection, word and line
 * queries, and attribute runs, from the view's TLogStore. The store's positions are 64-bit and are
 * clamped into int range for Qt. A line is one store block, and the break between blocks counts as
 * one position, given as LF. The three event functions return at once while QAccessible reports no
 * active listener.
 */
#include "forms/LogAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontInfo>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

#include "forms/LogView.h"

namespace {

int ToInt(std::int64_t Position) {
  // Negative positions become 0, and those past INT_MAX become INT_MAX; for example, 3000000000
  // gives 2147483647.
  return static_cast<int>(std::clamp<std::int64_t>(Position, 0, INT_MAX));
}

QString ToQ(const String& Text) {
  // Reads the String's 16-bit units as QChars, with the size counted in units.
  return QString(reinterpret_cast<const QChar*>(Text.data()), static_cast<qsizetype>(Text.size()));
}

QString TextOf(const TLogView* View, std::int64_t From, std::int64_t To) {
  return ToQ(LogText(View, From, To));
}

// A read-only multi-line text, as Qt's own read-only text edits show themselves: its name is
// the caption of the label whose buddy it is (QAccessibleWidget finds it), its lines are its
// paragraphs, and each line is one run of attributes.
class TLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  // The role is EditableText, and the state below marks it read-only.
  explicit TLogAccessible(TLogView* View) : QAccessibleWidget(View, QAccessible::EditableText) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Read-only, multi-line and selectable, so a screen reader offers reading and selecting but no
    // editing.
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }
  // The scroll bars and the viewport are the view's own affair: a text has no children.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text T) const override {
    if (T == QAccessible::Value) return {};  // the text interface holds the text
    return QAccessibleWidget::text(T);
  }
  void* interface_cast(QAccessible::InterfaceType T) override {
    // Only the text interface is answered here; every other interface comes from the base class.
    if (T == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(T);
  }

  // The text interface.
  void selection(int Index, int* Start, int* End) const override {
    *Start = *End = 0;
    // There is at most one selection, index 0, and it exists only while anchor and caret differ.
    // Min and max order the ends because the anchor may lie after the caret.
    if (Index != 0 || selectionCount() == 0) return;
    *Start = ToInt(std::min(View()->Anchor(), View()->Position()));
    *End = ToInt(std::max(View()->Anchor(), View()->Position()));
  }
  int selectionCount() const override { return View()->Anchor() != View()->Position() ? 1 : 0; }
  void addSelection(int Start, int End) override { setSelection(0, Start, End); }
  void removeSelection(int Index) override {
    // Removing the selection collapses it onto the caret.
    if (Index == 0) Select(View()->Position(), View()->Position());
  }
  void setSelection(int Index, int Start, int End) override {
    if (Index == 0) Select(Start, End);
  }
  int cursorPosition() const override { return ToInt(View()->Position()); }
  void setCursorPosition(int Position) override { Select(Position, Position); }
  QString text(int Start, int End) const override { return TextOf(View(), Start, End); }
  // The character count is the store's End, line breaks included.
  int characterCount() const override { return ToInt(View()->Store().End()); }
  // No geometry is given: each character's rectangle is empty, and a point maps to -1.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int Start, int) override { View()->EnsureVisible(Start); }

  QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start,
                           int* End) const override {
    int from = 0, to = 0;
    Unit(Offset, Boundary, &from, &to);
    // If the unit at Offset starts at 0, nothing comes before it. Otherwise the answer is the unit
    // holding the position just before it. For example, with "ab" plus its break at 0..3 and "cd"
    // at 3..5, a line query at 4 finds 3..5, then the line at 2, which is 0..3.
    if (from <= 0) {
      *Start = *End = -1;
      return {};
    }
    return textAtOffset(from - 1, Boundary, Start, End);
  }
  QString textAfterOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start,
                          int* End) const override {
    int from = 0, to = 0;
    Unit(Offset, Boundary, &from, &to);
    // If the unit reaches the end, nothing follows it. Otherwise the answer is the unit that
    // starts where this one ends.
    if (to >= characterCount()) {
      *Start = *End = -1;
      return {};
    }
    return textAtOffset(to, Boundary, Start, End);
  }
  QString textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start,
                       int* End) const override {
    // Unit fills Start and End, and the text is then read over exactly that range.
    Unit(Offset, Boundary, Start, End);
    return TextOf(View(), *Start, *End);
  }

  // Pairs "name:value;" as Qt's own text widgets give them (IAccessible2's names, which the
  // bridge to AT-SPI turns into its own: "color:rgb(r,g,b)" becomes "fg-color:r,g,b"). The
  // automatic text colour gives no colour, as unformatted text there gives none.
  QString attributes(int Offset, int* Start, int* End) const override {
    const TLogStore& store = View()->Store();
    // The offset is clamped first. The run is the whole block: from its start to the next block's
    // start, or to End for the last block.
    const std::int64_t block = store.BlockAt(std::clamp<std::int64_t>(Offset, 0, store.End()));
    *Start = ToInt(store.BlockStart(block));
    const bool last = block + 1 >= store.BlockCount();
    *End = ToInt(last ? store.End() : store.BlockStart(block + 1));
    const TLogFormat& format = View()->FormatAt(store.Format(block));
    QString pairs;
    if (!format.automatic)
      pairs += QStringLiteral("color:rgb(%1,%2,%3);")
                   .arg((format.rgb >> 16) & 0xFF)
                   .arg((format.rgb >> 8) & 0xFF)
                   .arg(format.rgb & 0xFF);
    // The font comes from the view, so every run reports the same family and size.
    const QFontInfo font(View()->font());
    if (!font.family().isEmpty()) pairs += QStringLiteral("font-family:\"%1\";").arg(font.family());
    if (font.pointSize() > 0) pairs += QStringLiteral("font-size:%1pt;").arg(font.pointSize());
    // Style bits as this code reads them: 1 bold, 2 italic, 4 underline, 8 line-through.
    pairs += QStringLiteral("font-style:%1;").arg(format.style & 2 ? "italic" : "normal");
    pairs += QStringLiteral("font-weight:%1;").arg(format.style & 1 ? "bold" : "normal");
    pairs += QStringLiteral("text-line-through-type:%1;").arg(format.style & 8 ? "single" : "none");
    const bool underline = format.style & 4;
    pairs += QStringLiteral("text-underline-style:%1;").arg(underline ? "solid" : "none");
    pairs += QStringLiteral("text-underline-type:%1;").arg(underline ? "single" : "none");
    return pairs;
  }

 private:
  // The view this object was made for in the factory, so the cast matches.
  TLogView* View() const { return static_cast<TLogView*>(widget()); }

  void Select(std::int64_t Anchor, std::int64_t Position) {
    View()->SetSelection(Anchor, Position);
    // Selections made through assistive technology call OnUserSelection, so the view reacts to
    // them as it does to the user's own.
    if (View()->OnUserSelection) View()->OnUserSelection();
  }

  // The unit of text around Offset: a character, a word, or a whole line (a line is also its
  // paragraph and its sentence, its line break included).
  void Unit(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const {
    const TLogStore& store = View()->Store();
    const std::int64_t end = store.End();
    // The offset is clamped to 0..End, so an offset past the text reads as its end.
    const std::int64_t at = std::clamp<std::int64_t>(Offset, 0, end);
    if (Boundary == QAccessible::NoBoundary) {
      *Start = 0;
      *End = ToInt(end);
      return;
    }
    if (Boundary == QAccessible::CharBoundary) {
      *Start = ToInt(at);
      *End = ToInt(std::min(at + 1, end));
      return;
    }
    const std::int64_t block = store.BlockAt(at);
    const std::int64_t start = store.BlockStart(block);
    const std::int64_t lineEnd = block + 1 < store.BlockCount() ? store.BlockStart(block + 1) : end;
    // Sentence, paragraph and line boundaries all give the whole block.
    if (Boundary != QAccessible::WordBoundary) {
      *Start = ToInt(start);
      *End = ToInt(lineEnd);
      return;
    }
    const QString line = TextOf(View(), start, lineEnd);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, line);
    // Word search runs on the block's own text, relative to its start. For example, for a line "ab
    // cd" starting at 10, offset 14 is not a boundary. The finder moves back to 3, and the next
    // boundary is 5, giving 13..15, which is "cd".
    words.setPosition(static_cast<qsizetype>(at - start));
    if (!words.isAtBoundary()) words.toPreviousBoundary();
    const qsizetype from = std::max<qsizetype>(words.position(), 0);
    qsizetype to = words.toNextBoundary();
    // With no next boundary, the word runs to the end of the line.
    if (to < 0) to = line.size();
    *Start = ToInt(start + from);
    *End = ToInt(start + to);
  }
};

QAccessibleInterface* Factory(const QString&, QObject* Object) {
  // Only TLogView objects get an interface here. Null for any other object lets Qt try its other
  // factories.
  if (auto* view = dynamic_cast<TLogView*>(Object)) return new TLogAccessible(view);
  return nullptr;
}

}  // namespace

String LogText(const TLogView* View, std::int64_t From, std::int64_t To) {
  const TLogStore& store = View->Store();
  From = std::clamp<std::int64_t>(From, 0, store.End());
  // To is clamped to From..End, so a reversed range gives empty text.
  To = std::clamp<std::int64_t>(To, From, store.End());
  String text;
  if (From == To) return text;
  text.reserve(static_cast<std::size_t>(To - From));
  for (std::int64_t b = store.BlockAt(From); b < store.BlockCount(); ++b) {
    const std::int64_t start = store.BlockStart(b);
    // Blocks that start after To lie wholly outside the range.
    if (start > To) break;
    // A block starting at From contributes no break, since the break before it lies outside the
    // range.
    if (start > From) text += u'\n';  // the break before this block lies inside
    // The offsets given are relative to the block's start.
    store.AppendText(b, From - start, To - start, text);
  }
  return text;
}

void InstallLogAccessibility() {
  // The function-local static runs the lambda once per process, even when this is called many
  // times.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

bool LogAccessibilityActive() { return QAccessible::isActive(); }

void LogTextInserted(TLogView* View, std::int64_t From, std::int64_t To) {
  // An empty or reversed range sends no event, and no text is built.
  if (!QAccessible::isActive() || To <= From) return;
  QAccessibleTextInsertEvent event(View, ToInt(From), TextOf(View, From, To));
  QAccessible::updateAccessibility(&event);
}

void LogTextRemoved(TLogView* View, std::int64_t Position, const String& Text) {
  if (!QAccessible::isActive() || Text.empty()) return;
  // Text that has already been removed is passed in, since the view can no longer supply it.
  QAccessibleTextRemoveEvent event(View, ToInt(Position), ToQ(Text));
  QAccessible::updateAccessibility(&event);
}

void LogCaretMoved(TLogView* View) {
  if (!QAccessible::isActive()) return;
  // A caret event goes out on every call while a listener is active.
  QAccessibleTextCursorEvent caret(View, ToInt(View->Position()));
  QAccessible::updateAccessibility(&caret);
  // A selection made or ended; the selection of a caret that only moves is no news.
  const bool selected = View->Anchor() != View->Position();
  const char* kHad = "tolloHadSelection";
  // A dynamic property on the view remembers whether a selection was last reported. For example,
  // after a selection of 5..9 followed by a click at 7, the property goes to false and 7..7 is
  // announced once. Later plain moves return here.
  if (!selected && !View->property(kHad).toBool()) return;
  View->setProperty(kHad, selected);
  QAccessibleTextSelectionEvent selection(View, ToInt(std::min(View->Anchor(), View->Position())),
                                          ToInt(std::max(View->Anchor(), View->Position())));
  QAccessible::updateAccessibility(&selection);
}
