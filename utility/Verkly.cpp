/*
 * Gathers stateless helpers: language choice from the command line or locale, message boxes with
 * captions per language, integer texts built digit by digit, and zero-padded date and time fields.
 * IntStr and FormatThousands both go through DigitsOf on an unsigned magnitude, so the most
 * negative input is formatted without overflow. IsSwedish is evaluated afresh at each use.
 */
#include "Verkly.h"

#include "system/CommandLine.h"
#include "system/LocalClock.h"
#include "system/Locale.h"
#include "system/MessageBox.h"
#include "system/ProgramFile.h"
#include "system/UpperCase.h"

namespace {

constexpr uint32_t kSwedishLocale = 1053;

void ShowBox(HWND Owner, const String& Text, const String& Caption, const String& Swedish,
             const String& English, unsigned Style) {
  // An empty Caption picks the default for the language; for example, ErrorBox with no caption
  // shows "Fel" when IsSwedish() is true.
  const String& shown = Caption.empty() ? ChooseStr(IsSwedish(), Swedish, English) : Caption;
  MessageBoxW(Owner, Text, shown, MB_OK | Style);  // the result is of no use: one button
}

// Decimal digits of a magnitude, most significant first.
String DigitsOf(uint64_t magnitude) {
  String digits;
  // A do-while, so zero yields "0" rather than an empty text; 305 builds "5", then "05", then
  // "305".
  do {
    digits.insert(digits.begin(), char16_t(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return digits;
}

}  // namespace

bool IsSwedish() {
  // Arguments are scanned in order, so when both switches are given the earlier one wins.
  for (const String& argument : CommandLineArguments()) {
    if (StrEquals(argument, u"/SWEDISH", false)) return true;
    if (StrEquals(argument, u"/ENGLISH", false)) return false;
  }
  return LocaleId() == kSwedishLocale;
}

String ChooseStr(bool Condition, const String& TrueText, const String& FalseText) {
  return Condition ? TrueText : FalseText;
}

String UpperStr(const String& Text) {
  String upper = Text;
  // Upper-cases the copy in place, so the length stays that of Text.
  CharUpperBuffW(upper.data(), static_cast<uint32_t>(upper.size()));
  return upper;
}

bool StrEquals(const String& First, const String& Second, bool CaseSensitive) {
  if (CaseSensitive) return First == Second;
  return UpperStr(First) == UpperStr(Second);
}

void InfoBox(HWND Owner, const String& Text, const String& Caption) {
  ShowBox(Owner, Text, Caption, u"Information", u"Information", MB_ICONINFORMATION);
}

void ErrorBox(HWND Owner, const String& Text, const String& Caption) {
  ShowBox(Owner, Text, Caption, u"Fel", u"Error", MB_ICONERROR);
}

void AboutBox(HWND Owner, const String& Text, const String& Caption) {
  ShowBox(Owner, Text, Caption, u"Om...", u"About...", MB_ICONINFORMATION);
}

String ProgramPath() { return ProgramFileName(); }

String FormatThousands(int64_t Value) {
  // The magnitude in unsigned arithmetic, so the most negative value has one too.
  uint64_t magnitude = Value < 0 ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
  String digits = DigitsOf(magnitude);
  String separator = ThousandSeparator();
  // Without a separator the plain digits are returned, still with no sign.
  if (separator.empty()) return digits;
  String grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose count of remaining digits is a multiple of three;
    // "1234567" with "," gets one before positions 1 and 4, giving "1,234,567".
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return grouped;
}

String IntStr(int32_t Value) {
  // Widening to int64_t first makes the negation of the most negative int32_t well defined, giving
  // 2147483648.
  uint64_t magnitude = Value < 0 ? uint64_t(0) - uint64_t(int64_t(Value)) : uint64_t(Value);
  return Value < 0 ? u"-" + DigitsOf(magnitude) : DigitsOf(magnitude);
}

String RepeatChar(char16_t Character, int32_t Count) {
  // The check comes before the cast to size_t, where a negative count would become a huge length.
  return Count <= 0 ? String() : String(static_cast<size_t>(Count), Character);
}

String PadLeft(const String& Text, char16_t Fill, int32_t Width) {
  // Computed in 64 bits so a negative Width or a long Text cannot wrap; missing is at most Width,
  // so it fits back into int32_t.
  int64_t missing = int64_t(Width) - int64_t(Text.size());
  if (missing <= 0) return Text;
  return RepeatChar(Fill, static_cast<int32_t>(missing)) + Text;
}

String ZeroPad(int32_t Value, int32_t Width) { return PadLeft(IntStr(Value), u'0', Width); }

// When Lower exceeds Upper, a value below Lower returns Lower and every other value returns Upper.
int64_t ClampInt64(int64_t Value, int64_t Lower, int64_t Upper) {
  if (Value < Lower) return Lower;
  if (Value > Upper) return Upper;
  return Value;
}

TDateTime Now() {
  LocalClockReading reading = ReadLocalClock();
  return TDateTime{reading.year,   reading.month,  reading.day,        reading.hour,
                   reading.minute, reading.second, reading.millisecond};
}

uint16_t YearNum(const TDateTime& Value) { return Value.year; }
uint16_t MonthNum(const TDateTime& Value) { return Value.month; }
uint16_t DayNum(const TDateTime& Value) { return Value.day; }
uint16_t HourNum(const TDateTime& Value) { return Value.hour; }
uint16_t MinuteNum(const TDateTime& Value) { return Value.minute; }
uint16_t SecondNum(const TDateTime& Value) { return Value.second; }

String YearStr(const TDateTime& Value) { return ZeroPad(YearNum(Value), 4); }
String MonthStr(const TDateTime& Value) { return ZeroPad(MonthNum(Value), 2); }
String DayStr(const TDateTime& Value) { return ZeroPad(DayNum(Value), 2); }
String HourStr(const TDateTime& Value) { return ZeroPad(HourNum(Value), 2); }
String MinuteStr(const TDateTime& Value) { return ZeroPad(MinuteNum(Value), 2); }
String SecondStr(const TDateTime& Value) { return ZeroPad(SecondNum(Value), 2); }

String HourMinuteStr(const TDateTime& Value) { return HourStr(Value) + u":" + MinuteStr(Value); }

String DateStr(const TDateTime& Value) {
  // Year 987, month 3, day 7 gives "0987-03-07".
  return YearStr(Value) + u"-" + MonthStr(Value) + u"-" + DayStr(Value);
}

String TimeStr(const TDateTime& Value) {
  return HourStr(Value) + u":" + MinuteStr(Value) + u":" + SecondStr(Value);
}
