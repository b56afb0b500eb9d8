#pragma once
#include "forms/Control.h"

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* Owner);
  String Caption() const;
  void SetCaption(const String& Caption);
  bool Checked() const;
  // Raises OnClick when the state changes, as a click of the user does.
  void SetChecked(bool Checked);
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;
};
