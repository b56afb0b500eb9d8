/*
 * Holds the client's seven 16 x 16 pictures as rows of character codes and turns a set of rows
 * into a bitmap through one of two code-to-colour maps. ButtonGlyph knows four codes and maps '.'
 * to magenta, the colour a button leaves undrawn. TrayImage knows only 'k' and 'w', so its
 * background keeps no colour. ProgramIcon is simply TrayImage applied to the bubble with text.
 */
#include "Glyphs.h"

namespace tollo {

// clang-format off
const GlyphRows kGlyphLogIn = {
    "................",
    "................",
    "................",
    "......kkkk......",
    "....kkggggkk....",
    "....kggggggk....",
    "...kggggggggk...",
    "...kggggggggk...",
    "...kggggggggk...",
    "...kggggggggk...",
    "....kggggggk....",
    "....kkggggkk....",
    "......kkkk......",
    "................",
    "................",
    "................",
};

// The same shape as kGlyphLogIn with 'r' in place of 'g', so the log-in and log-out buttons differ
// only in colour.
const GlyphRows kGlyphLogOut = {
    "................",
    "................",
    "................",
    "......kkkk......",
    "....kkrrrrkk....",
    "....krrrrrrk....",
    "...krrrrrrrrk...",
    "...krrrrrrrrk...",
    "...krrrrrrrrk...",
    "...krrrrrrrrk...",
    "....krrrrrrk....",
    "....kkrrrrkk....",
    "......kkkk......",
    "................",
    "................",
    "................",
};

// Uses only '.', 'k' and 'g', all of them codes that ButtonGlyph maps.
const GlyphRows kGlyphSend = {
    "................",
    "................",
    "....k...........",
    "....kk..........",
    "....kgk.........",
    "....kggk........",
    "....kgggk.......",
    "....kggggk......",
    "....kggggk......",
    "....kgggk.......",
    "....kggk........",
    "....kgk.........",
    "....kk..........",
    "....k...........",
    "................",
    "................",
};

const GlyphRows kGlyphOK = {
    "................",
    "................",
    "............kk..",
    "...........kggk.",
    "..........kgggk.",
    ".........kgggk..",
    "..kk....kgggk...",
    ".kggk..kgggk....",
    ".kgggkkgggk.....",
    "..kgggggggk.....",
    "...kgggggk......",
    "....kgggk.......",
    ".....kgk........",
    "......k.........",
    "................",
    "................",
};

// Drawn in 'r' alone, with no 'k', so unlike the other button glyphs it has no black outline.
const GlyphRows kGlyphCancel = {
    "................",
    "................",
    "..rr........rr..",
    "..rrr......rrr..",
    "...rrr....rrr...",
    "....rrr..rrr....",
    ".....rrrrrr.....",
    "......rrrr......",
    "......rrrr......",
    ".....rrrrrr.....",
    "....rrr..rrr....",
    "...rrr....rrr...",
    "..rrr......rrr..",
    "..rr........rr..",
    "................",
    "................",
};

// Uses only '.', 'k' and 'w', the codes a tray image is built from.
const GlyphRows kTrayEmpty = {
    "................",
    "................",
    "................",
    "...kkkkkkkkkk...",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "...kkkkkkkwwkk..",
    "..........kwk...",
    "...........kk...",
    "................",
    "................",
    "................",
};

// kTrayEmpty with two rows of 'k' added inside the bubble; the rest of the rows match it.
const GlyphRows kTrayWritten = {
    "................",
    "................",
    "................",
    "...kkkkkkkkkk...",
    "..kwwwwwwwwwwk..",
    "..kwkkkkkkkkwk..",
    "..kwwwwwwwwwwk..",
    "..kwkkkkkkwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "...kkkkkkkwwkk..",
    "..........kwk...",
    "...........kk...",
    "................",
    "................",
    "................",
};

// clang-format on

TBitmap ButtonGlyph(const GlyphRows& Rows) {
  // Button rows use only these four codes; '.' becomes magenta here instead of being left out of
  // the map.
  return TBitmap::FromRows(Rows, {{'.', clFuchsia}, {'k', clBlack}, {'g', clLime}, {'r', clRed}});
}

TBitmap TrayImage(const GlyphRows& Rows) {
  return TBitmap::FromRows(Rows, {{'k', clBlack}, {'w', clWhite}});  // '.' stays clNone
}

// The same picture the main window adds to its tray list at index 1, built again on each call.
TBitmap ProgramIcon() { return TrayImage(kTrayWritten); }

}  // namespace tollo
