/*
 * Builds and parses the chat's byte framing: CR LF lines, 4-byte big-endian counts and texts
 * prefixed by their count. The parsers read a view of a receive buffer and copy nothing; each
 * returns the bytes consumed, so the caller can erase them, 0 to ask for more bytes, or kBad.
 * ParseServerMessage chains ParseLine and ParseCountedText with a running offset and reports a
 * message only once all of it is buffered.
 */
#include "Wire.h"

#include <cstring>

#include "RawPeer.h"

namespace chatload {

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n", 2);
}

void AppendCount(std::string& out, int32_t count) { out += CountBytes(count); }

void AppendCountedText(std::string& out, std::string_view text) {
  AppendCount(out, static_cast<int32_t>(text.size()));
  out.append(text);
}

size_t ParseLine(std::string_view in, std::string_view& line) {
  const void* lf = std::memchr(in.data(), '\n', in.size());
  // Without an LF more bytes are awaited, unless the buffer already holds over kMaxLine bytes,
  // which no legal line can reach.
  if (!lf) return in.size() > kMaxLine ? kBad : 0;
  size_t end = static_cast<const char*>(lf) - in.data();
  // The limit counts the line and its CR but not the LF: an LF at index 16384 is still accepted.
  if (end > kMaxLine) return kBad;
  size_t length = end > 0 && in[end - 1] == '\r' ? end - 1 : end;
  line = in.substr(0, length);
  // For "OK!\r\nX" line is "OK!" and 5 is returned, the CR and LF included.
  return end + 1;
}

size_t ParseCountedText(std::string_view in, std::string_view& text) {
  if (in.size() < 4) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  // Bytes 00 00 01 00 give a count of 256.
  int32_t count = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 |
                                       uint32_t(b[2]) << 8 | uint32_t(b[3]));
  if (count > kMaxCount) return kBad;
  // A negative count, which passes the check above, is taken as an empty text; its 4 bytes are
  // still consumed.
  size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (in.size() < 4 + n) return 0;
  text = in.substr(4, n);
  return 4 + n;
}

size_t ParseServerMessage(std::string_view in, ServerMessage& message) {
  size_t at = 0;
  // at advances only on success, so a 0 or kBad result leaves the whole message unconsumed for the
  // caller's next try.
  auto take = [&](std::string_view& line) {
    size_t used = ParseLine(in.substr(at), line);
    if (used != 0 && used != kBad) at += used;
    return used;
  };
  size_t used = take(message.kind);
  if (used == 0 || used == kBad) return used;
  used = take(message.name);
  if (used == 0 || used == kBad) return used;
  // Cleared because list messages never set text or reach the counted text below.
  message.text = {};
  message.listSize = 0;
  if (message.kind == "LF" || message.kind == "LA" || message.kind == "LD") {
    for (;;) {
      std::string_view name;
      used = take(name);
      if (used == 0 || used == kBad) return used;
      // Returns the offset just past the "@", the list kinds having no counted text.
      if (name == "@") return at;
      ++message.listSize;
    }
  }
  used = ParseCountedText(in.substr(at), message.text);
  if (used == 0 || used == kBad) return used;
  return at + used;
}

}  // namespace chatload
