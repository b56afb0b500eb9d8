#include "system/LocalClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Puts the time zone of one test in place and the old one back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Seconds since the epoch of a reading taken in UTC.
time_t SecondsOfUtcReading(const LocalClockReading& reading) {
  tm fields{};
  fields.tm_year = reading.year - 1900;
  fields.tm_mon = reading.month - 1;
  fields.tm_mday = reading.day;
  fields.tm_hour = reading.hour;
  fields.tm_min = reading.minute;
  fields.tm_sec = reading.second;
  return timegm(&fields);
}

// The fine clock the reading comes from: time() may read a coarser clock
// that lags it by a tick, so it cannot bracket the reading.
time_t SecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

TEST(LocalClockTest, ReadsTheClockInTheLocalTimeZone) {
  struct Case {
    const char* zone;
    long offsetSeconds;  // local time minus UTC
  };
  const Case cases[] = {{"UTC0", 0}, {"XXX-5:30", 5 * 3600 + 1800}, {"YYY+8", -8 * 3600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    time_t before = SecondsNow();
    LocalClockReading reading = ReadLocalClock();
    time_t after = SecondsNow();
    time_t read = SecondsOfUtcReading(reading) - c.offsetSeconds;
    EXPECT_LE(before, read);
    EXPECT_GE(after, read);
    EXPECT_LE(reading.millisecond, 999);
    EXPECT_GE(reading.month, 1);
    EXPECT_LE(reading.month, 12);
  }
}
