/*
 * Appends a line to a rich-text log by putting the caret at the end, setting the selection's
 * colour and style there, adding the line, then putting the earlier format back at the new end.
 */
#include "REVerkly.h"

void CaretToEnd(TRichEdit* RichEdit) {
  RichEdit->SetSelStart(RichEdit->GetTextLen());
  RichEdit->SetSelLength(0);
}

void AddColoredLine(TRichEdit* RichEdit, String Line, TColor Color, TFontStyles Style) {
  if (Line.empty()) return;
  try {
    CaretToEnd(RichEdit);
    const TColor oldColor = RichEdit->SelAttributes()->Color();
    const TFontStyles oldStyle = RichEdit->SelAttributes()->Style();
    RichEdit->SelAttributes()->SetColor(Color);
    RichEdit->SelAttributes()->SetStyle(Style);
    RichEdit->Lines()->Add(Line);
    // The added line moved the end, so the caret goes there again before the saved format is put
    // back.
    CaretToEnd(RichEdit);
    RichEdit->SelAttributes()->SetColor(oldColor);
    RichEdit->SelAttributes()->SetStyle(oldStyle);
  } catch (...) {
    // Dropped: each later call sets its own colour and style.
  }
}
