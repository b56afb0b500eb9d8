/*
 * Keeps a font as a name, a pixel height, styles and a colour, converting points to pixels at 96
 * dpi. Each setter that changes a value, and each Assign, calls OnChange so the owning control can
 * apply the font.
 */
#include "forms/Font.h"

#include <cmath>

void TFont::SetName(const String& Name) {
  if (name_ == Name) return;
  name_ = Name;
  Changed();
}

// Rounds pixels back to points: 11 pixels give 8.25, which rounds to 8 point.
int TFont::Size() const { return static_cast<int>(std::lround(pixels_ * 72.0 / 96.0)); }

void TFont::SetSize(int Points) { SetHeight(static_cast<int>(std::lround(Points * 96.0 / 72.0))); }

void TFont::SetHeight(int Pixels) {
  // A negative height is taken by its size; 0 leaves the font unchanged.
  if (Pixels < 0) Pixels = -Pixels;
  if (Pixels == 0 || pixels_ == Pixels) return;
  pixels_ = Pixels;
  Changed();
}

void TFont::SetStyle(TFontStyles Style) {
  if (style_ == Style) return;
  style_ = Style;
  Changed();
}

void TFont::SetColor(TColor Color) {
  if (color_ == Color) return;
  color_ = Color;
  Changed();
}

void TFont::Assign(const TFontSpec& Spec) {
  name_ = Spec.Name;
  // Size wins over Height: 8 point gives lround(10.67) = 11 pixels. With neither set, the default
  // is 11 pixels. The colour is left as it was.
  if (Spec.Size > 0)
    pixels_ = static_cast<int>(std::lround(Spec.Size * 96.0 / 72.0));
  else if (Spec.Height != 0)
    pixels_ = Spec.Height < 0 ? -Spec.Height : Spec.Height;
  else
    pixels_ = 11;
  style_ = Spec.Style;
  Changed();
}

void TFont::Assign(const TFont& Other) {
  name_ = Other.name_;
  pixels_ = Other.pixels_;
  style_ = Other.style_;
  color_ = Other.color_;
  Changed();
}

void TFont::Changed() {
  if (OnChange) OnChange();
}
