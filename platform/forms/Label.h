#pragma once
// A line of text on a form. With AutoSize (the default) the width follows the caption.
#include "forms/Control.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* Owner);
  String Caption() const { return caption_; }
  void SetCaption(const String& Caption);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool AutoSize);
  // The control this label names: a screen reader reads the caption as its name.
  void SetFocusControl(TControl* Control);
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

 private:
  void Fit();
  String caption_;
  bool autoSize_ = true;
};
