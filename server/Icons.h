#pragma once
// The server's own 16 x 16 pictures: its program and tray icon and the password dialog's
// button glyphs (magenta is the glyphs' transparent background).
#include "forms/Bitmap.h"

namespace tollos {

TBitmap ServerIcon();
TBitmap OkGlyph();
TBitmap CancelGlyph();

}  // namespace tollos
