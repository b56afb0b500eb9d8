#pragma once
// A one-line edit.
#include "forms/Control.h"

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* Owner);
  String Text() const;
  void SetText(const String& Text);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int MaxLength);  // 0: no limit
  // Shown for every character (u'*' for passwords); 0 shows the text.
  char16_t PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char16_t Char);
  bool ReadOnly() const;
  void SetReadOnly(bool ReadOnly);
  void SelectAll();
  void Clear() { SetText(String()); }
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

  TNotifyEvent OnChange;

 private:
  int maxLength_ = 0;
  char16_t passwordChar_ = 0;
};
