#pragma once
// The chat's framing as the load generator and its minimal relay speak it: lines ended by
// CR LF (read up to LF, one CR before it dropped), 32-bit big-endian counts, counted texts.
// Bytes only: this tool never turns them into characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace chatload {

inline constexpr size_t kMaxLine = 16384;
inline constexpr int32_t kMaxCount = 1 << 20;

void AppendLine(std::string& out, std::string_view line);
void AppendCount(std::string& out, int32_t count);
void AppendCountedText(std::string& out, std::string_view text);

// Each parser returns the bytes it took, 0 while more bytes are needed, or kBad for input
// that can never become valid (a line over the limit, a count out of range).
inline constexpr size_t kBad = static_cast<size_t>(-1);

size_t ParseLine(std::string_view in, std::string_view& line);
size_t ParseCountedText(std::string_view in, std::string_view& text);

// One message from the server: "M" with a name and a text, or "LF"/"LA"/"LD" with a name
// and a name list, of which only the size and the last name are kept.
struct ServerMessage {
  std::string_view kind;
  std::string_view name;
  std::string_view text;
  size_t listSize = 0;
};
size_t ParseServerMessage(std::string_view in, ServerMessage& message);

}  // namespace chatload
