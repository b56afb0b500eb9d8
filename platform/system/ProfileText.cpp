#include "system/ProfileText.h"

#include <QString>
#include <QStringView>

#include <vector>

#include "system/Utf8.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A line of valid UTF-8 reads as UTF-8; any other line (an older file in an 8-bit
// encoding) as Latin-1, every byte the character of its value.
String LineText(std::string_view raw, bool latin1) {
  if (!latin1) return FromUtf8(raw);
  String text;
  text.reserve(raw.size());
  for (char c : raw) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

enum class LineKind { Blank, Section, Comment, Entry, Other };

// One line of the file: [begin, end) without its line end, [end, next) the line end.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
  LineKind kind = LineKind::Other;
  String name;          // section name or key, trimmed
  String value;         // entry value, trimmed and unquoted
  size_t equals = 0;    // byte offset of the "=" of an entry
  bool latin1 = false;  // the line is no valid UTF-8
};

Line Classify(std::string_view bytes, size_t begin, size_t end, size_t next) {
  Line line;
  line.begin = begin;
  line.end = end;
  line.next = next;
  std::string_view raw = bytes.substr(begin, end - begin);
  line.latin1 = !IsValidUtf8(raw);
  String text = LineText(raw, line.latin1);
  std::u16string_view body = Trimmed(text);
  if (body.empty()) {
    line.kind = LineKind::Blank;
  } else if (body.front() == u'[') {
    line.kind = LineKind::Section;
    std::u16string_view name = body.substr(1);
    size_t close = name.find(u']');
    if (close != std::u16string_view::npos) name = name.substr(0, close);
    line.name = String(Trimmed(name));
  } else if (body.front() == u';' || body.front() == u'#') {
    line.kind = LineKind::Comment;
  } else if (size_t equals = raw.find('='); equals != std::string_view::npos) {
    // "=" is ASCII, so the first "=" byte is the first "=" character.
    line.kind = LineKind::Entry;
    line.equals = begin + equals;
    line.name = String(Trimmed(LineText(raw.substr(0, equals), line.latin1)));
    String value = LineText(raw.substr(equals + 1), line.latin1);
    std::u16string_view v = Trimmed(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    line.value = String(v);
  }
  return line;
}

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  size_t pos = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (pos < bytes.size()) {
    // CR LF, LF and CR alone each end a line.
    size_t end = bytes.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string_view::npos)
      end = next = bytes.size();
    else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
      next = end + 2;
    else
      next = end + 1;
    lines.push_back(Classify(bytes, pos, end, next));
    pos = next;
  }
  return lines;
}

// Index of the first section line named Section, or lines.size().
size_t FindSection(const std::vector<Line>& lines, std::u16string_view section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == LineKind::Section && SameProfileName(lines[i].name, section)) return i;
  return lines.size();
}

// Index of the first entry Key in the section whose line is at SectionIndex, or lines.size().
size_t FindKey(const std::vector<Line>& lines, size_t sectionIndex, std::u16string_view key) {
  for (size_t i = sectionIndex + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i)
    if (lines[i].kind == LineKind::Entry && SameProfileName(lines[i].name, key)) return i;
  return lines.size();
}

// The file's line end, as its first line ends; LF for a file of one line or none.
std::string_view LineEndOf(std::string_view bytes) {
  size_t end = bytes.find_first_of("\r\n");
  if (end == std::string_view::npos || bytes[end] == '\n') return "\n";
  return end + 1 < bytes.size() && bytes[end + 1] == '\n' ? "\r\n" : "\r";
}

bool HasLineBreakOrNul(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

}  // namespace

bool SameProfileName(std::u16string_view a, std::u16string_view b) {
  return QStringView(a.data(), qsizetype(a.size()))
             .compare(QStringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

std::optional<String> FindProfileValue(std::string_view fileBytes, std::u16string_view section,
                                       std::u16string_view key) {
  std::vector<Line> lines = SplitLines(fileBytes);
  size_t sectionIndex = FindSection(lines, section);
  if (sectionIndex == lines.size()) return std::nullopt;
  size_t keyIndex = FindKey(lines, sectionIndex, key);
  if (keyIndex == lines.size()) return std::nullopt;
  return lines[keyIndex].value;
}

bool IsWritableProfileEntry(std::u16string_view section, std::u16string_view key,
                            std::u16string_view value) {
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
    return false;
  if (section.find(u']') != std::u16string_view::npos) return false;
  if (key.find(u'=') != std::u16string_view::npos) return false;
  std::u16string_view keyBody = Trimmed(key);
  if (!keyBody.empty() &&
      (keyBody.front() == u'[' || keyBody.front() == u';' || keyBody.front() == u'#'))
    return false;
  return true;
}

std::string WithProfileValue(std::string_view fileBytes, std::u16string_view section,
                             std::u16string_view key, std::u16string_view value) {
  const std::string_view lineEnd = LineEndOf(fileBytes);
  const std::string entry = ToUtf8(key) + "=" + ToUtf8(value);
  std::vector<Line> lines = SplitLines(fileBytes);
  std::string out(fileBytes);

  size_t sectionIndex = FindSection(lines, section);
  if (sectionIndex == lines.size()) {
    size_t bom = out.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (out.size() > bom && out.back() != '\n' && out.back() != '\r') out += lineEnd;
    out += "[" + ToUtf8(section) + "]";
    out += lineEnd;
    out += entry;
    out += lineEnd;
    return out;
  }

  size_t keyIndex = FindKey(lines, sectionIndex, key);
  if (keyIndex != lines.size()) {
    // Keep the key as the file spells it, with the blanks before "=" dropped. A line that
    // was read as Latin-1 becomes UTF-8 as a whole, so it reads back as it was written.
    const Line& line = lines[keyIndex];
    // An entry that already reads as Value is not touched, so its bytes stay as they are.
    if (line.value == value) return out;
    size_t keyEnd = line.equals;
    while (keyEnd > line.begin && (fileBytes[keyEnd - 1] == ' ' || fileBytes[keyEnd - 1] == '\t'))
      --keyEnd;
    std::string_view keyBytes = fileBytes.substr(line.begin, keyEnd - line.begin);
    std::string rewritten = line.latin1 ? ToUtf8(LineText(keyBytes, true)) : std::string(keyBytes);
    rewritten += "=" + ToUtf8(value);
    out.replace(line.begin, line.end - line.begin, rewritten);
    return out;
  }

  // After the last line of the section that is not blank (the header at least).
  size_t last = sectionIndex;
  for (size_t i = sectionIndex + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i)
    if (lines[i].kind != LineKind::Blank) last = i;
  const Line& after = lines[last];
  std::string insertion;
  if (after.next == after.end) insertion += lineEnd;  // the last line of the file had no line end
  insertion += entry;
  if (after.next != after.end) insertion += lineEnd;
  out.insert(after.next, insertion);
  return out;
}
