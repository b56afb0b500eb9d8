#pragma once
// A small picture held as one TColor per pixel; clNone is a transparent pixel. Pure data, so
// glyphs and tray images can be built anywhere, also before the application object exists.
#include <initializer_list>
#include <span>
#include <vector>

#include "forms/Color.h"

struct TPaletteEntry {
  char Character;
  TColor Color;
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int Width, int Height, TColor Fill = clNone);
  // One row of characters per pixel row; each character is looked up in Palette, and a
  // character that is not in it gives clNone.
  static TBitmap FromRows(std::span<const char* const> Rows,
                          std::initializer_list<TPaletteEntry> Palette);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  TColor Pixel(int X, int Y) const;           // clNone outside
  void SetPixel(int X, int Y, TColor Color);  // ignored outside
  bool operator==(const TBitmap&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<TColor> pixels_;
};
