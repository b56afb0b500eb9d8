#pragma once
// A framed box with a caption; its controls are placed relative to its top left corner.
#include "forms/Control.h"

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* Owner);
  String Caption() const;
  void SetCaption(const String& Caption);
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;
};
