#pragma once
// Push buttons. A click sets the form's ModalResult to the button's ModalResult, then raises
// OnClick. Enter (no modifier) in a control that does not take it clicks the form's enabled
// default button; Esc clicks its enabled cancel button; Enter on a focused button clicks it.
#include "forms/Bitmap.h"
#include "forms/Control.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* Owner);
  String Caption() const;
  void SetCaption(const String& Caption);  // "&" marks the accelerator
  bool Default() const { return default_; }
  void SetDefault(bool Default);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool Cancel) { cancel_ = Cancel; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult Result) { modalResult_ = Result; }
  // What a user's click does (nothing when disabled).
  virtual void Click();
  // Platform use: Enter on a focused button clicks it (with modifiers it does nothing).
  bool ReturnPressed(TShiftState Shift) override;
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modalResult_ = mrNone;
};

// A button with a picture left of its caption; glyph pixels that are magenta (clFuchsia) or
// clNone are transparent.
class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* Owner);
  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(const TBitmap& Glyph);
  // Platform use: the button's settings, then the glyph.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

 private:
  TBitmap glyph_;
};
