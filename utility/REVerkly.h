#pragma once
// The end of a rich-text log: one coloured line added there, and the caret put there. UI
// thread only.
#include "forms/Font.h"
#include "forms/RichEdit.h"
#include "system/Text.h"

// Appends Line as the log's new last line in Color and Style and leaves the caret at the end,
// in view, carrying the format the end had before. An empty Line changes nothing. Errors are
// dropped.
void AddColoredLine(TRichEdit* RichEdit, String Line, TColor Color, TFontStyles Style);

// Puts the caret after the last character, with nothing selected.
void CaretToEnd(TRichEdit* RichEdit);
