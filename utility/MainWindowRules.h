#pragma once
// What the main windows of both programs do alike: the user label's caption, the About box,
// the log view kept at its newest line, the select-all key, the minimise to the tray and the
// toggle of the tray icon. Each program's handlers call these with their own controls.
// UI thread only, but for the texts and the key tests (any thread).
#include <cstdint>

#include "forms/Form.h"
#include "forms/Keys.h"
#include "forms/Label.h"
#include "forms/Messages.h"
#include "forms/RichEdit.h"
#include "system/Text.h"

// The word, a colon, a blank and the count in parentheses, its digits grouped in threes.
String UsersCaption(bool Swedish, int64_t Count);

// The About box's one-line credit and its caption, both built from the application title.
String AboutCredit(bool Swedish, const String& Title);
String AboutCaption(bool Swedish, const String& Title);
// Help => About: the box owned by Owner, in the language of the moment.
void ShowAboutBox(const TForm& Owner);

// True when of Shift, Alt and Ctrl exactly Modifier is held; mouse buttons do not count.
bool OnlyModifierHeld(TShiftState Shift, TShiftStateElement Modifier);
// Ctrl alone with the letter A.
bool IsSelectAllKey(WORD Key, TShiftState Shift);

// The line that stands first in a log whose oldest lines were dropped to bound its size.
String DroppedLinesNotice(bool Swedish);
// The log as both programs have it: named for screen readers by its label, and, once its oldest
// lines go, led by the green notice in the language of the moment.
void SetUpLog(TLabel* Label, TRichEdit* Log);

// When Log is enabled, scrolls it to its last line.
void ScrollLogToEnd(TRichEdit* Log);
// The log's change handler: the caret at the end of the text with nothing selected, then
// ScrollLogToEnd.
void KeepLogAtEnd(TRichEdit* Log);

// The system-command handler: only the exact minimise command hides Form, which keeps its
// state; every other one, a minimise with other low bits included, is carried out as usual.
void HideOnMinimise(TForm& Form, TWMSysCommand& Message);

// The tray icon's double click: Form in front is hidden; otherwise it is shown, made normal
// when minimized and brought to the front, and then, once showing, Log is scrolled to its end
// and Focus takes the focus, each only when enabled.
void ToggleMainWindow(TForm& Form, TRichEdit* Log, TWinControl* Focus);
