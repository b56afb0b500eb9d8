#pragma once
// A multi-line edit. Its text joins the lines with CR LF, which counts two characters, also
// against MaxLength. With WantReturns clear (the line-break flag), Enter neither inserts a
// line break nor is taken by the edit: it goes to the form's default button.
#include <memory>

#include "forms/Control.h"
#include "forms/Strings.h"

class TMemo;

class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TMemo* Owner) : owner_(Owner) {}
  int Count() const override;
  String Strings(int Index) const override;
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override;

 private:
  TMemo* owner_;
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* Owner);
  ~TMemo() override;
  TStrings* Lines() { return &lines_; }
  String Text() const;
  void SetText(const String& Text);
  // The length of Text(), without building it.
  int GetTextLen() const;
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int MaxLength);  // 0: no limit
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool WantReturns);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool WordWrap);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle ScrollBars);
  bool ReadOnly() const;
  void SetReadOnly(bool ReadOnly);
  // Positions count a line break as one.
  int SelStart() const;
  void SetSelStart(int Start);
  int SelLength() const;
  void SetSelLength(int Length);
  void SelectAll();
  void Clear() { SetText(String()); }
  // Platform use: a memo that takes Enter breaks the line (also with Shift, not with Ctrl or
  // Alt); one that does not leaves Enter to the default button. Either way the memo has it.
  bool ReturnPressed(TShiftState Shift) override;
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;
  std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) override;

  TNotifyEvent OnChange;

 private:
  friend class TMemoStrings;
  void EnforceMaxLength(int Position, int Added);
  void InsertLineBreak();
  TMemoStrings lines_{this};
  int maxLength_ = 0;
  bool wantReturns_ = true;
  bool wordWrap_ = true;
  TScrollStyle scrollBars_ = ssNone;
  bool trimming_ = false;
};
