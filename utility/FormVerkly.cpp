/*
 * Draws etched separator lines on a form's canvas and makes lighter or darker shades of a colour:
 * a colour is resolved to RGB, split into its three parts, each shifted and clamped, and packed
 * again; DrawBevelLine feeds two such shades of the form's own colour into DrawEtchedLine.
 */
#include "FormVerkly.h"

#include "Verkly.h"
#include "forms/Application.h"

namespace {

uint32_t Resolved(TColor Color) { return static_cast<uint32_t>(ColorToRGB(Color)); }

TColor Shifted(TColor Color, int64_t Amount) {
  const auto part = [](int32_t value, int64_t amount) {
    // Masked to the low byte because the part getters do not mask, then clamped in 64 bits: a part
    // of 250 with Amount 10 gives 260, kept at 255.
    return static_cast<int32_t>(ClampInt64((value & 0xFF) + amount, 0, 255));
  };
  const int32_t red = part(RedOf(Color), Amount);
  const int32_t green = part(GreenOf(Color), Amount);
  const int32_t blue = part(BlueOf(Color), Amount);
  // Red is the low byte and blue the high one: parts 255, 0 and 0 give 255.
  return red + green * 256 + blue * 65536;
}

}  // namespace

void DrawEtchedLine(TForm* Form, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Horizontal,
                    TColor LightColor, TColor DarkColor) {
  TCanvas* canvas = Form->Canvas();
  canvas->Pen()->SetColor(DarkColor);
  canvas->MoveTo(X1, Y1);
  canvas->LineTo(X2, Y2);
  canvas->Pen()->SetColor(LightColor);
  if (Horizontal) {
    canvas->MoveTo(X1, Y1 + 1);
    canvas->LineTo(X2, Y2 + 1);
  } else {
    canvas->MoveTo(X1 + 1, Y1);
    canvas->LineTo(X2 + 1, Y2);
  }
}

void DrawBevelLine(TForm* Form, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Horizontal,
                   int32_t Amount) {
  const TColor light = LighterColor(Form->Color(), Amount);
  const TColor dark = DarkerColor(Form->Color(), Amount);
  DrawEtchedLine(Form, X1, Y1, X2, Y2, Horizontal, light, dark);
}

TColor LighterColor(TColor Color, int32_t Amount) { return Shifted(Color, Amount); }
TColor DarkerColor(TColor Color, int32_t Amount) {
  // Negated in 64 bits, so even the most negative Amount has a positive counterpart.
  return Shifted(Color, -static_cast<int64_t>(Amount));
}

int32_t RedOf(TColor Color) { return static_cast<int32_t>(Resolved(Color)); }
int32_t GreenOf(TColor Color) { return static_cast<int32_t>(Resolved(Color) >> 8); }
int32_t BlueOf(TColor Color) { return static_cast<int32_t>(Resolved(Color) >> 16); }

void DoEvents() { Application->ProcessMessages(); }
