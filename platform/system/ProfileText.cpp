#include "system/ProfileText.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return QStringView(a.data(), qsizetype(a.size())).compare(QStringView(b.data(), qsizetype(b.size())),
                                                             Qt::CaseInsensitive) == 0;
}

enum class LineKind { Blank, Section, Comment, Entry, Other };

// One line of the file: [begin, end) without its line end, [end, next) the line end.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
  LineKind kind = LineKind::Other;
  String name;   // section name or key, trimmed
  String value;  // entry value, trimmed and unquoted
  size_t equals = 0;  // byte offset of the "=" of an entry
};

Line Classify(std::string_view bytes, size_t begin, size_t end, size_t next) {
  Line line;
  line.begin = begin;
  line.end = end;
  line.next = next;
  std::string_view raw = bytes.substr(begin, end - begin);
  String text = FromUtf8(raw);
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
    line.name = String(Trimmed(FromUtf8(raw.substr(0, equals))));
    String value = FromUtf8(raw.substr(equals + 1));
    std::u16string_view v = Trimmed(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    line.value = String(v);
  }
  return line;
}

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  size_t pos = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (pos < bytes.size()) {
    size_t newline = bytes.find('\n', pos);
    size_t next = newline == std::string_view::npos ? bytes.size() : newline + 1;
    size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    if (end > pos && bytes[end - 1] == '\r') --end;
    lines.push_back(Classify(bytes, pos, end, next));
    pos = next;
  }
  return lines;
}

// Index of the first section line named Section, or lines.size().
size_t FindSection(const std::vector<Line>& lines, std::u16string_view section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return i;
  return lines.size();
}

// Index of the first entry Key in the section whose line is at SectionIndex, or lines.size().
size_t FindKey(const std::vector<Line>& lines, size_t sectionIndex, std::u16string_view key) {
  for (size_t i = sectionIndex + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i)
    if (lines[i].kind == LineKind::Entry && SameName(lines[i].name, key)) return i;
  return lines.size();
}

std::string_view LineEndOf(std::string_view bytes) {
  size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos && newline > 0 && bytes[newline - 1] == '\r') return "\r\n";
  return "\n";
}

bool HasLineBreakOrNul(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

}  // namespace

std::optional<String> FindProfileValue(std::string_view fileBytes, std::u16string_view section,
                                       std::u16string_view key) {
  std::vector<Line> lines = SplitLines(fileBytes);
  size_t sectionIndex = FindSection(lines, section);
  if (sectionIndex == lines.size()) return std::nullopt;
  size_t keyIndex = FindKey(lines, sectionIndex, key);
  if (keyIndex == lines.size()) return std::nullopt;
  return lines[keyIndex].value;
}

bool IsWritableProfileEntry(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
  if (section.find(u']') != std::u16string_view::npos) return false;
  if (key.find(u'=') != std::u16string_view::npos) return false;
  std::u16string_view keyBody = Trimmed(key);
  if (!keyBody.empty() && (keyBody.front() == u'[' || keyBody.front() == u';' || keyBody.front() == u'#')) return false;
  return true;
}

std::string WithProfileValue(std::string_view fileBytes, std::u16string_view section, std::u16string_view key,
                             std::u16string_view value) {
  const std::string_view lineEnd = LineEndOf(fileBytes);
  const std::string entry = ToUtf8(key) + "=" + ToUtf8(value);
  std::vector<Line> lines = SplitLines(fileBytes);
  std::string out(fileBytes);

  size_t sectionIndex = FindSection(lines, section);
  if (sectionIndex == lines.size()) {
    size_t bom = out.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (out.size() > bom && out.back() != '\n') out += lineEnd;
    out += "[" + ToUtf8(section) + "]";
    out += lineEnd;
    out += entry;
    out += lineEnd;
    return out;
  }

  size_t keyIndex = FindKey(lines, sectionIndex, key);
  if (keyIndex != lines.size()) {
    // Keep the key as the file spells it, with the blanks before "=" dropped.
    const Line& line = lines[keyIndex];
    size_t keyEnd = line.equals;
    while (keyEnd > line.begin && (fileBytes[keyEnd - 1] == ' ' || fileBytes[keyEnd - 1] == '\t')) --keyEnd;
    std::string rewritten(fileBytes.substr(line.begin, keyEnd - line.begin));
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
