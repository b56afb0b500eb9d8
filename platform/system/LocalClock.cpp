/*
 * Takes one CLOCK_REALTIME sample and breaks it down with localtime_r, so every field shares one
 * instant.
 */
#include "LocalClock.h"

#include <ctime>

LocalClockReading ReadLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  // If conversion fails, a fixed reading at the start of the epoch is returned.
  if (localtime_r(&now.tv_sec, &local) == nullptr) return LocalClockReading{1970, 1, 1, 0, 0, 0, 0};
  // A tm_sec of 60 is clamped to 59.
  return LocalClockReading{
      static_cast<uint16_t>(local.tm_year + 1900),
      static_cast<uint16_t>(local.tm_mon + 1),
      static_cast<uint16_t>(local.tm_mday),
      static_cast<uint16_t>(local.tm_hour),
      static_cast<uint16_t>(local.tm_min),
      static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
      static_cast<uint16_t>(now.tv_nsec / 1000000),
  };
}
