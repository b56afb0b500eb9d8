#pragma once
// Language choice, text pairs, message boxes, texts of numbers and clock times.
// Nothing here keeps state: every routine may run on any thread, except the message boxes,
// which are shown from the UI thread only.
#include <cstdint>

#include "system/Text.h"
#include "system/WindowHandle.h"

// A point in local time as read from the clock, to the millisecond.
struct TDateTime {
  uint16_t year;         // 1 to 9999
  uint16_t month;        // 1 to 12
  uint16_t day;          // 1 to 31
  uint16_t hour;         // 0 to 23
  uint16_t minute;       // 0 to 59
  uint16_t second;       // 0 to 59
  uint16_t millisecond;  // 0 to 999
};

// --- Language and text pairs ---

// True for Swedish: the first argument equal to "/SWEDISH" or "/ENGLISH" (any case) decides,
// else the user's locale (Swedish only for 1053). Worked out afresh at every call.
bool IsSwedish();
// The text for true when Condition holds, else the text for false; used as
// ChooseStr(IsSwedish(), swedish, english) at every place that shows a text.
String ChooseStr(bool Condition, const String& TrueText, const String& FalseText);
// An upper-cased copy of the same length.
String UpperStr(const String& Text);
// Equal code units, or equal after UpperStr when CaseSensitive is false.
bool StrEquals(const String& First, const String& Second, bool CaseSensitive);

// --- Message boxes (UI thread; the caption defaults per language when empty) ---

void InfoBox(HWND Owner, const String& Text, const String& Caption = String());
void ErrorBox(HWND Owner, const String& Text, const String& Caption = String());
void AboutBox(HWND Owner, const String& Text, const String& Caption = String());

// Full path and file name of the running program; empty when the system gives none.
String ProgramPath();

// --- Texts of numbers ---

// Decimal digits grouped in threes with the locale's thousands separator; no sign.
String FormatThousands(int64_t Value);
// Decimal digits, "-" in front of a negative value.
String IntStr(int32_t Value);
// Character repeated Count times; empty for 0 or less.
String RepeatChar(char16_t Character, int32_t Count);
// Fill characters in front of Text up to Width; never shortens.
String PadLeft(const String& Text, char16_t Fill, int32_t Width);
// IntStr of Value with "0" in front up to Width.
String ZeroPad(int32_t Value, int32_t Width);
// Value kept within the bounds; the lower bound is tested first.
int64_t ClampInt64(int64_t Value, int64_t Lower, int64_t Upper);

// --- Texts of clock times (every field of one line from one reading) ---

// Reads the local clock once.
TDateTime Now();
uint16_t YearNum(const TDateTime& Value);
uint16_t MonthNum(const TDateTime& Value);
uint16_t DayNum(const TDateTime& Value);
uint16_t HourNum(const TDateTime& Value);
uint16_t MinuteNum(const TDateTime& Value);
uint16_t SecondNum(const TDateTime& Value);
String YearStr(const TDateTime& Value);    // four digits at least
String MonthStr(const TDateTime& Value);   // two digits
String DayStr(const TDateTime& Value);     // two digits
String HourStr(const TDateTime& Value);    // two digits, 24-hour clock
String MinuteStr(const TDateTime& Value);  // two digits
String SecondStr(const TDateTime& Value);  // two digits
// HH:MM; seconds are dropped, never rounded up.
String HourMinuteStr(const TDateTime& Value);
// YYYY-MM-DD.
String DateStr(const TDateTime& Value);
// HH:MM:SS; milliseconds are dropped, never rounded up.
String TimeStr(const TDateTime& Value);
