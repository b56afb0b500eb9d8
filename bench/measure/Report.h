#pragma once
// How a benchmark prints its figures and waits for what it measures.
#include <functional>
#include <string>

namespace bench {

// The widths of a figure's first three columns.
struct TFigureColumns {
  int Scenario, What, Value;
};

// One figure as a row (scenario, what, value, then "ok" or "MISSED"), flushed at once so a
// long run shows its progress; a miss is remembered for the exit code.
void Figure(const TFigureColumns& Columns, const std::string& Scenario, const std::string& What,
            const std::string& Value, bool Pass);
// Whether any figure missed its bar so far.
bool AnyMissed();

// Value with Decimals digits after the point.
std::string Fixed(double Value, int Decimals);

// Looks at Condition every 20 ms for up to Seconds; its last answer.
bool WaitFor(const std::function<bool()>& Condition, double Seconds);

}  // namespace bench
