#pragma once
// A form's drawing surface. It can be drawn on only while the form paints (inside OnPaint);
// any other time a drawing call throws EInvalidOperation.
#include <stdexcept>

#include "forms/Color.h"

struct TNativePainter;  // the paint in progress (forms/NativeObjects.h, platform only)

class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

class TPen {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor Color) { color_ = Color; }
  int Width() const { return 1; }  // always 1 pixel, solid

 private:
  TColor color_ = clBlack;
};

// UI thread only.
class TCanvas {
 public:
  TPen* Pen() { return &pen_; }
  TPoint PenPos() const { return pos_; }
  // Makes (X, Y) the current point; draws nothing.
  void MoveTo(int X, int Y);
  // Draws with the pen from the current point to (X, Y) without the end point itself, then
  // makes (X, Y) the current point.
  void LineTo(int X, int Y);

  // Platform use: the painter of the paint in progress, nullptr between paints.
  void SetPainter(TNativePainter* Painter) { painter_ = Painter; }

 private:
  TPen pen_;
  TPoint pos_;
  TNativePainter* painter_ = nullptr;
};
