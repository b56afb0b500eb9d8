/*
 * Builds the server's 16 x 16 pictures from grids of sixteen strings, each sixteen characters
 * wide. Each character is a letter that the map passed with the rows to TBitmap::FromRows ties to
 * one colour. The main window and main use the icon, and the password dialog's buttons use the two
 * glyphs.
 */
#include "Icons.h"

namespace tollos {

// Built anew from the same static rows on each call. main sets it as the application icon, and the
// main window adds it to ilIcons as the tray icon's index 0.
TBitmap ServerIcon() {
  // Two speech bubbles over a small server box.
  // clang-format off
  static const char* const kRows[16] = {
      "................",
      ".kkkkkkkk.......",
      ".kwwwwwwk.......",
      ".kwbbbbwkkkkkk..",
      ".kwwwwwwkyyyyk..",
      ".kwbbbwwkyggyk..",
      ".kkwkkkkkyyyyk..",
      "..kk....kyggyk..",
      "........kkkkyk..",
      "...........kk...",
      "..kkkkkkkkkkkk..",
      "..knnnnnnnnnnk..",
      "..knggnnnnnnnk..",
      "..knnnnnnnnnnk..",
      "..kkkkkkkkkkkk..",
      "................",
  };
  // clang-format on
  return TBitmap::FromRows(kRows, {{'k', clBlack},
                                   {'w', clWhite},
                                   {'b', clNavy},
                                   {'y', RGBColor(255, 255, 160)},
                                   {'g', clGreen},
                                   {'n', RGBColor(96, 96, 128)}});
}

TBitmap OkGlyph() {
  // Only two letters are used: 'm' is fuchsia, the background the glyph is drawn over, and 'g' is
  // green.
  static const char* const kRows[16] = {
      "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmggm", "mmmmmmmmmmmmgggm",
      "mmmmmmmmmmmgggmm", "mmmmmmmmmmgggmmm", "mmmmmmmmmgggmmmm", "mmgmmmmmgggmmmmm",
      "mmggmmmgggmmmmmm", "mmgggmgggmmmmmmm", "mmmgggggmmmmmmmm", "mmmmgggmmmmmmmmm",
      "mmmmmgmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm",
  };
  // Any letter in the rows must appear in this map, so adding a colour means adding both a letter
  // and a map entry.
  return TBitmap::FromRows(kRows, {{'m', clFuchsia}, {'g', clGreen}});
}

TBitmap CancelGlyph() {
  // As in OkGlyph, 'm' is the fuchsia background; 'r' is the dark red given by RGBColor(192, 0,
  // 0).
  static const char* const kRows[16] = {
      "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmrrmmmmmmmmrrmm", "mmrrrmmmmmmrrrmm",
      "mmmrrrmmmmrrrmmm", "mmmmrrrmmrrrmmmm", "mmmmmrrrrrrmmmmm", "mmmmmmrrrrmmmmmm",
      "mmmmmmrrrrmmmmmm", "mmmmmrrrrrrmmmmm", "mmmmrrrmmrrrmmmm", "mmmrrrmmmmrrrmmm",
      "mmrrrmmmmmmrrrmm", "mmrrmmmmmmmmrrmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm",
  };
  return TBitmap::FromRows(kRows, {{'m', clFuchsia}, {'r', RGBColor(192, 0, 0)}});
}

}  // namespace tollos
