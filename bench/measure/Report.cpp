/*
 * Prints figures as aligned rows and remembers in a flag whether any of them missed, which
 * AnyMissed reads for the exit code. Fixed formats numbers, and WaitFor polls a condition.
 */
#include "Report.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace bench {

namespace {
bool missed = false;  // the benchmark's main thread alone prints figures
}  // namespace

void Figure(const TFigureColumns& Columns, const std::string& Scenario, const std::string& What,
            const std::string& Value, bool Pass) {
  // Each column is padded to its width with %-*s. A longer value is not cut, it only pushes the
  // next column to the right.
  std::printf("%-*s %-*s %-*s %s\n", Columns.Scenario, Scenario.c_str(), Columns.What, What.c_str(),
              Columns.Value, Value.c_str(), Pass ? "ok" : "MISSED");
  std::fflush(stdout);
  if (!Pass) missed = true;
}

bool AnyMissed() { return missed; }

std::string Fixed(double Value, int Decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
  return text;
}

bool WaitFor(const std::function<bool()>& Condition, double Seconds) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double>(Seconds);
  while (Clock::now() < until) {
    if (Condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so a condition that became true during the final sleep still
  // counts.
  return Condition();
}

}  // namespace bench
