#pragma once
// A rich-text edit, used as a read-only coloured log. Its text joins the lines with CR LF;
// positions (SelStart) count a line break as one, so the text's length lies past the last
// position, and a start past the end is taken as the end. With an empty selection,
// SelAttributes is the format that text inserted at the caret takes; Lines()->Add appends at
// the end in the format the caret has there when the caret is at the end. Each line has one
// format. Adding a line costs that line alone: nothing is laid out but what is in sight.
#include <memory>

#include "forms/Control.h"
#include "forms/Strings.h"

class TRichEdit;
class TLogView;

class TTextAttributes {
 public:
  explicit TTextAttributes(TRichEdit* Owner) : owner_(Owner) {}
  // clWindowText where the automatic text colour is in force.
  TColor Color() const;
  // clWindowText turns the automatic text colour on; any other colour is resolved and fixed.
  void SetColor(TColor Color);
  TFontStyles Style() const;
  void SetStyle(TFontStyles Style);

 private:
  TRichEdit* owner_;
};

class TRichEditStrings : public TStrings {
 public:
  explicit TRichEditStrings(TRichEdit* Owner) : owner_(Owner) {}
  // Lines, not counting the empty line after the last line break.
  int Count() const override;
  String Strings(int Index) const override;
  // Appends S and a line break at the end of the text; CR LF (or CR, or LF) inside S starts a
  // further line in the same format.
  int Add(const String& S) override;
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override;

 private:
  TRichEdit* owner_;
};

class TRichEdit : public TWinControl {
 public:
  explicit TRichEdit(TComponent* Owner);
  ~TRichEdit() override;
  TStrings* Lines() { return &lines_; }
  String Text() const;
  void SetText(const String& Text);
  // The length of Text(), without building it.
  int GetTextLen() const;
  int SelStart() const;
  // An empty selection at Start (past the end: at the end).
  void SetSelStart(int Start);
  int SelLength() const;
  // Keeps the start; 0 makes the selection empty and scrolls the caret into view.
  void SetSelLength(int Length);
  String SelText() const;
  TTextAttributes* SelAttributes() { return &selAttributes_; }
  void SelectAll();
  // The captions of the context menu's Copy and Select All, in the program's language.
  void SetMenuCaptions(const String& Copy, const String& SelectAll);
  void Clear();
  bool ReadOnly() const;
  void SetReadOnly(bool ReadOnly);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool WordWrap);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle ScrollBars);
  // The log holds at least its newest TextBound() bytes of text (a byte for each character that
  // fits in 8 bits, two for any other); past that its oldest lines go, in whole chunks, and the
  // line Notice, in Color, stands first in their place. Positions then count from the notice.
  void SetDroppedLinesNotice(const String& Notice, TColor Color);
  std::size_t TextBound() const;
  // Platform use, for a test: a smaller bound.
  void SetTextBound(std::size_t Bytes);
  // Bytes of text about to be added: the oldest lines that they will push past the bound go
  // now, so that they and what waits to come are never held at once.
  void MakeRoom(std::size_t Bytes);
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;
  std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) override;

  // A change of the text (not of its format).
  TNotifyEvent OnChange;

  // Platform use.
  struct Caret;

 private:
  friend class TTextAttributes;
  friend class TRichEditStrings;
  // Drops the oldest lines when the text has passed its bound.
  void Trim(std::size_t Incoming = 0);
  TRichEditStrings lines_{this};
  TTextAttributes selAttributes_{this};
  std::unique_ptr<Caret> caret_;
  bool wordWrap_ = true;
  bool readOnly_ = false;
  TScrollStyle scrollBars_ = ssNone;
  String notice_;
  TColor noticeColor_ = clWindowText;
  TLogView* view_;
};
