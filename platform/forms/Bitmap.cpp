/*
 * Keeps a picture as a row-major vector of colours, one per pixel; FromRows fills it from
 * character rows through a palette, and Pixel and SetPixel clip coordinates to the bounds.
 */
#include "forms/Bitmap.h"

#include <cstring>

// Negative sizes become 0, so the vector is never sized from a negative count.
TBitmap::TBitmap(int Width, int Height, TColor Fill)
    : width_(Width > 0 ? Width : 0),
      height_(Height > 0 ? Height : 0),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), Fill) {}

TBitmap TBitmap::FromRows(std::span<const char* const> Rows,
                          std::initializer_list<TPaletteEntry> Palette) {
  int width = 0;
  // The bitmap is as wide as the longest row; shorter rows keep clNone to their right.
  for (const char* row : Rows) width = std::max(width, static_cast<int>(std::strlen(row)));
  TBitmap bitmap(width, static_cast<int>(Rows.size()));
  for (int y = 0; y < bitmap.height_; ++y) {
    const char* row = Rows[static_cast<size_t>(y)];
    for (int x = 0; row[x] != '\0'; ++x) {
      // With duplicate characters in Palette, the first matching entry wins.
      for (const TPaletteEntry& entry : Palette) {
        if (entry.Character == row[x]) {
          bitmap.SetPixel(x, y, entry.Color);
          break;
        }
      }
    }
  }
  return bitmap;
}

TColor TBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return clNone;
  // Row-major: in a 4-wide bitmap, (1, 2) is element 2 * 4 + 1 = 9.
  return pixels_[static_cast<size_t>(Y) * static_cast<size_t>(width_) + static_cast<size_t>(X)];
}

void TBitmap::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return;
  pixels_[static_cast<size_t>(Y) * static_cast<size_t>(width_) + static_cast<size_t>(X)] = Color;
}
