#pragma once
// The pictures of the client's buttons and tray icon, drawn here as rows of characters, one
// character per pixel of a 16 x 16 picture:
//   '.' background (magenta in a button glyph, drawn transparent; masked in a tray image)
//   'k' black   'w' white   'g' bright green   'r' bright red
#include <array>

#include "forms/Bitmap.h"

namespace tollo {

using GlyphRows = std::array<const char*, 16>;

extern const GlyphRows kGlyphLogIn;   // a bright green disc with a black outline
extern const GlyphRows kGlyphLogOut;  // a bright red disc with a black outline
extern const GlyphRows kGlyphSend;    // a bright green triangle pointing right, black outline
extern const GlyphRows kGlyphOK;      // a bright green check mark with a black outline
extern const GlyphRows kGlyphCancel;  // a bright red cross
extern const GlyphRows kTrayEmpty;    // a white speech bubble with a black outline
extern const GlyphRows kTrayWritten;  // the same bubble with two black lines of text

// A button's glyph from its rows: the background magenta, which the button draws transparent.
TBitmap ButtonGlyph(const GlyphRows& Rows);
// A tray image from its rows: the background masked.
TBitmap TrayImage(const GlyphRows& Rows);

// The program's icon on every window of the client: the bubble with text, background clear.
TBitmap ProgramIcon();

}  // namespace tollo
