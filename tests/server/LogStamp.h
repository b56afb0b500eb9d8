#pragma once
// The time stamp that starts every log line, checked by plain comparisons: GCC's std::regex
// trips its own -Wmaybe-uninitialized in the sanitizer build.
#include <cstddef>
#include <optional>
#include <string_view>

namespace tollos_test {

// What follows a log line's time stamp "[YYYY-MM-DD, HH:MM:SS] ", or nothing if the stamp is
// not there.
inline std::optional<std::string_view> AfterStamp(std::string_view line) {
  constexpr std::string_view kStamp = "[dddd-dd-dd, dd:dd:dd] ";  // d: any digit
  if (line.size() < kStamp.size()) return std::nullopt;
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kStamp[i] == 'd' ? !digit : line[i] != kStamp[i]) return std::nullopt;
  }
  return line.substr(kStamp.size());
}

}  // namespace tollos_test
