/*
 * Checks the clock's text and number helpers against fixed readings, and Now() against the system
 * clock. At builds each fixed reading field by field, and Describe names it in each failure trace.
 * The texts are zero-padded, the date year-month-day and the time hour:minute:second, and
 * milliseconds never show. The Now test sets a fixed time zone and brackets one call between two
 * reads of the real-time clock. It then turns the fields back into seconds to check that they fall
 * inside the bracket.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Verkly.h"

namespace {

TDateTime At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
             uint16_t second, uint16_t millisecond) {
  // This is aggregate initialisation, so the arguments must follow the order of TDateTime's
  // fields.
  return TDateTime{year, month, day, hour, minute, second, millisecond};
}

std::string Describe(const TDateTime& value) {
  char text[48];
  // Prints the numbers unpadded, for example 2010-3-7 9:5:3.0, so the trace never looks like the
  // padded texts under test.
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d.%d", value.year, value.month, value.day,
                value.hour, value.minute, value.second, value.millisecond);
  return text;
}

}  // namespace

TEST(ClockTextTest, EveryFieldAndTextOfOneReading) {
  struct Case {
    TDateTime value;
    String date;
    String time;
    String hourMinute;
  };
  const Case cases[] = {
      {At(2010, 3, 7, 9, 5, 3, 0), u"2010-03-07", u"09:05:03", u"09:05"},
      {At(2010, 3, 7, 9, 5, 59, 999), u"2010-03-07", u"09:05:59", u"09:05"},
      {At(2010, 12, 31, 23, 59, 59, 999), u"2010-12-31", u"23:59:59", u"23:59"},
      {At(2011, 1, 1, 0, 0, 0, 0), u"2011-01-01", u"00:00:00", u"00:00"},
      {At(2024, 2, 29, 12, 0, 0, 500), u"2024-02-29", u"12:00:00", u"12:00"},
      {At(9999, 12, 31, 23, 59, 59, 999), u"9999-12-31", u"23:59:59", u"23:59"},
      // Years before 1000 keep four digits.
      {At(999, 1, 2, 3, 4, 5, 6), u"0999-01-02", u"03:04:05", u"03:04"},
      {At(12, 10, 10, 10, 10, 10, 10), u"0012-10-10", u"10:10:10", u"10:10"},
      {At(1, 1, 1, 0, 0, 0, 0), u"0001-01-01", u"00:00:00", u"00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.value));
    EXPECT_EQ(DateStr(c.value), c.date);
    EXPECT_EQ(TimeStr(c.value), c.time);
    EXPECT_EQ(HourMinuteStr(c.value), c.hourMinute);
    // The part texts joined together must give the whole texts, so each part is padded on its own:
    // year 999 gives 0999.
    EXPECT_EQ(YearStr(c.value) + u"-" + MonthStr(c.value) + u"-" + DayStr(c.value), c.date);
    EXPECT_EQ(HourStr(c.value) + u":" + MinuteStr(c.value) + u":" + SecondStr(c.value), c.time);
    // The number getters return the fields unchanged.
    EXPECT_EQ(YearNum(c.value), c.value.year);
    EXPECT_EQ(MonthNum(c.value), c.value.month);
    EXPECT_EQ(DayNum(c.value), c.value.day);
    EXPECT_EQ(HourNum(c.value), c.value.hour);
    EXPECT_EQ(MinuteNum(c.value), c.value.minute);
    EXPECT_EQ(SecondNum(c.value), c.value.second);
  }
}

TEST(ClockTextTest, TwoReadingsAcrossMidnightEachKeepTheirOwnDay) {
  // Lines stamped just before and at midnight: date and time of each from its own reading.
  const TDateTime before = At(2010, 3, 7, 23, 59, 59, 999);
  const TDateTime after = At(2010, 3, 8, 0, 0, 0, 0);
  EXPECT_EQ(u"[" + DateStr(before) + u" " + TimeStr(before) + u"]", u"[2010-03-07 23:59:59]");
  EXPECT_EQ(u"[" + DateStr(after) + u" " + TimeStr(after) + u"]", u"[2010-03-08 00:00:00]");
  EXPECT_EQ(HourMinuteStr(before), u"23:59");
  EXPECT_EQ(HourMinuteStr(after), u"00:00");
}

TEST(ClockTextTest, ShortTimesNeverCarrySecondsOrMilliseconds) {
  struct Case {
    uint16_t second;
    uint16_t millisecond;
    String time;
  };
  // Milliseconds never round up: 59 s 999 ms stays 09:59:59, and the minute stays 59.
  const Case cases[] = {
      {0, 0, u"09:59:00"},    {0, 999, u"09:59:00"}, {1, 500, u"09:59:01"},
      {30, 999, u"09:59:30"}, {59, 0, u"09:59:59"},  {59, 999, u"09:59:59"},
  };
  for (const Case& c : cases) {
    const TDateTime value = At(2010, 3, 7, 9, 59, c.second, c.millisecond);
    SCOPED_TRACE(Describe(value));
    EXPECT_EQ(HourMinuteStr(value), u"09:59");
    EXPECT_EQ(TimeStr(value), c.time);
  }
}

namespace {

// The fine clock Now() reads: time() may read a coarser clock that lags it
// by a tick, so it cannot bracket the reading.
time_t SecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

TEST(ClockTextTest, NowIsOneReadingOfTheLocalClock) {
  const char* old = std::getenv("TZ");
  std::string saved = old != nullptr ? old : "";
  // In a POSIX TZ rule the offset is positive to the west, so -3 means local time is UTC plus 3
  // hours. tzset makes the C library read the new value before Now runs.
  setenv("TZ", "ZZZ-3", 1);  // three hours ahead of UTC
  tzset();
  // before and after bracket the one call. TZ is restored right after the reading, ahead of the
  // checks, so it is put back even when a check fails.
  time_t before = SecondsNow();
  TDateTime now = Now();
  time_t after = SecondsNow();
  // A TZ that was unset is unset again, not set to an empty value.
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  // timegm treats the local fields as if they were UTC, and the 3 hours are then taken off: a
  // local 12:00:00 becomes 09:00:00 UTC.
  tm fields{};
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  time_t read = timegm(&fields) - 3 * 3600;
  // This holds when Now drops the fraction of a second rather than rounding it. A reading at
  // 10.999 s has second 10, which lies between the bracket's 10 and 11.
  EXPECT_LE(before, read) << Describe(now);
  EXPECT_GE(after, read) << Describe(now);
  EXPECT_LE(now.millisecond, 999);
}
