#pragma once
// What a screen reader gets of a log view: a read-only multi-line text, named by the label
// tied to it, with its whole text, caret, selection and colour runs, and the news of every
// change (text inserted at the end, old text removed, caret and selection moved). UI thread
// only. Everything here costs nothing while no assistive technology listens.
#include <cstdint>

#include "system/Text.h"

class TLogView;

// Lets Qt find the log view's accessible interface; once per process is enough.
void InstallLogAccessibility();
// Whether a listener is there, so that the text of an event is worth building.
bool LogAccessibilityActive();
// Positions [From, To) of the view's text, line breaks as LF, as a screen reader gets them.
String LogText(const TLogView* View, std::int64_t From, std::int64_t To);
// Positions [From, To) of the view's text were just added.
void LogTextInserted(TLogView* View, std::int64_t From, std::int64_t To);
// Text (line breaks as LF) that stood at Position was just removed.
void LogTextRemoved(TLogView* View, std::int64_t Position, const String& Text);
// The caret or the selection moved.
void LogCaretMoved(TLogView* View);
