#pragma once
// Etched separator lines on a form, lighter and darker shades of a colour, and the pumping of
// waiting window messages. UI thread only, but for the colour routines (any thread).
#include <cstdint>

#include "forms/Color.h"
#include "forms/Form.h"

// A dark line from (X1, Y1) to (X2, Y2), end point not drawn, with a light one beside it: 1
// pixel below when Horizontal, else 1 pixel to the right. Only while the form paints.
void DrawEtchedLine(TForm* Form, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Horizontal,
                    TColor LightColor, TColor DarkColor);
// DrawEtchedLine with the form's own colour lightened and darkened by Amount.
void DrawBevelLine(TForm* Form, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Horizontal,
                   int32_t Amount);
// Each part of the resolved colour plus (minus) Amount, clamped to 0..255; always RGB.
TColor LighterColor(TColor Color, int32_t Amount);
TColor DarkerColor(TColor Color, int32_t Amount);
// The resolved colour shifted right (unsigned) by 0, 8 or 16 bits, not masked: the caller
// keeps the low 8 bits.
int32_t RedOf(TColor Color);
int32_t GreenOf(TColor Color);
int32_t BlueOf(TColor Color);
// Handles every waiting window message and returns when none is left.
void DoEvents();
