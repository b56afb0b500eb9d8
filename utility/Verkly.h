#pragma once
// Language choice, text pairs, message boxes, texts of numbers and clock times.
#include "system/Text.h"

// The text for true when Condition holds, else the text for false; used as
// ChooseStr(IsSwedish(), swedish, english) at every place that shows a text.
String ChooseStr(bool Condition, const String& TrueText, const String& FalseText);
