#pragma once
// Fonts asked for by name and size. A name the machine lacks is served by fontconfig's
// sans-serif, or monospace for fixed-pitch names such as "Fixedsys".
#include <functional>

#include "forms/Color.h"
#include "forms/Set.h"
#include "system/Text.h"

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// What a form description says of a font; an empty Name means "as the parent".
struct TFontSpec {
  String Name = {};
  int Size = 0;    // points (8 point is 11 pixels at 96 dpi); 0: use Height
  int Height = 0;  // pixels; 0 with Size 0: the default 8 point
  TFontStyles Style = {};
};

// A control's font; every change is applied to the control at once. UI thread only.
class TFont {
 public:
  String Name() const { return name_; }
  void SetName(const String& Name);
  int Size() const;  // points
  void SetSize(int Points);
  int Height() const { return pixels_; }  // pixels
  void SetHeight(int Pixels);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles Style);
  TColor Color() const { return color_; }
  void SetColor(TColor Color);
  void Assign(const TFontSpec& Spec);
  void Assign(const TFont& Other);

  // Called after every change (the owning control applies the font).
  std::function<void()> OnChange;

 private:
  void Changed();
  String name_ = u"Verdana";
  int pixels_ = 11;
  TFontStyles style_;
  TColor color_ = clWindowText;
};
