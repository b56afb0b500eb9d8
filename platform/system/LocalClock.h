#pragma once
// The system's local clock.
#include <cstdint>

// One reading of local wall-clock time, every field from the same instant.
struct LocalClockReading {
  uint16_t year;         // 1 to 9999
  uint16_t month;        // 1 to 12
  uint16_t day;          // 1 to 31
  uint16_t hour;         // 0 to 23
  uint16_t minute;       // 0 to 59
  uint16_t second;       // 0 to 59 (a leap second reads as 59)
  uint16_t millisecond;  // 0 to 999
};

// Reads the local clock once, to the millisecond, in the time zone of the process. Any thread.
LocalClockReading ReadLocalClock();
