/*
 * Covers the in-memory profile text functions, which never touch a file. FindProfileValue finds a
 * value in a file's bytes, and WithProfileValue returns those bytes with one entry set.
 * IsWritableProfileEntry decides whether a section, key and value can be written without changing
 * how other lines parse. Every table row names the rule it checks, and SCOPED_TRACE attaches that
 * name to any failure. The write test reads each result back with FindProfileValue, so the two
 * functions must agree on how lines, sections and quotes are parsed.
 */
#include "system/ProfileText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::string_literals;

// Quotes a found value and writes (missing) for nullopt, so an empty entry and an absent one print
// differently in failure messages.
std::string Printable(const std::optional<String>& text) {
  return text ? "\"" + ToUtf8(*text) + "\"" : "(missing)";
}

// The rows cover these rules: names matched without case, non-Latin letters included; blanks
// trimmed around names and values; at most one pair of matching quotes removed; the first match
// winning among duplicate keys and sections; comments and lines without an equals sign passed
// over; a byte-order mark skipped; CR, LF and CR LF all ending lines; and each line that is not
// valid UTF-8 read as Latin-1, judged line by line.
TEST(ProfileTextTest, FindsTheFirstEntryIgnoringCaseBlanksAndOneEnclosingPairOfQuotes) {
  // In the row "key only in a later duplicate section", only the first [Main] is searched. It
  // holds just A=1, so the Width=2 under the second [Main] is never found.
  struct Case {
    const char* name;
    std::string file;
    String section, key;
    // nullopt means there is no entry at all, which is not the same as an entry whose value is
    // empty.
    std::optional<String> expected;
  };
  // clang-format off
  const Case cases[] = {
      {"plain entry", "[Main]\nWidth=640\n", u"Main", u"Width", u"640"},
      {"names ignore case", "[mAIN]\nWIDTH=640\n", u"Main", u"width", u"640"},
      {"non-Latin names ignore case", "[\xc3\x85R]\n\xc3\x84ndrad=1\n", u"\u00e5r", u"\u00e4NDRAD", u"1"},
      {"blanks around names and value", "  [ Main ]  \n \t Width \t=  640 \t\n", u"Main", u"Width", u"640"},
      {"double quotes enclosing the value", "[Main]\nName=\"  a b  \"\n", u"Main", u"Name", u"  a b  "},
      {"single quotes enclosing the value", "[Main]\nName='x'\n", u"Main", u"Name", u"x"},
      {"only one pair of quotes goes", "[Main]\nName=\"\"x\"\"\n", u"Main", u"Name", u"\"x\""},
      {"quotes of two kinds stay", "[Main]\nName=\"x'\n", u"Main", u"Name", u"\"x'"},
      {"an opening quote alone stays", "[Main]\nName=\"abc\n", u"Main", u"Name", u"\"abc"},
      {"a lone quote stays", "[Main]\nName=\"\n", u"Main", u"Name", u"\""},
      {"two quotes are the empty text", "[Main]\nName=\"\"\n", u"Main", u"Name", u""},
      {"empty value exists", "[Main]\nName=\n", u"Main", u"Name", u""},
      {"value holding equals signs", "[Main]\nUrl=a=b=c\n", u"Main", u"Url", u"a=b=c"},
      {"UTF-8 value", "[Main]\nName=\xc3\x85sa \xe2\x82\xac\n", u"Main", u"Name", u"\u00c5sa \u20ac"},
      {"missing key", "[Main]\nWidth=640\n", u"Main", u"Height", std::nullopt},
      {"missing section", "[Other]\nWidth=640\n", u"Main", u"Width", std::nullopt},
      {"key of another section", "[Other]\nWidth=1\n[Main]\nHeight=2\n", u"Main", u"Width", std::nullopt},
      {"key before any section", "Width=1\n[Main]\n", u"Main", u"Width", std::nullopt},
      {"section name is no prefix match", "[MainX]\nWidth=1\n", u"Main", u"Width", std::nullopt},
      {"key name is no prefix match", "[Main]\nWidthX=1\n", u"Main", u"Width", std::nullopt},
      {"first of duplicate keys", "[Main]\nWidth=1\nwidth=2\n", u"Main", u"Width", u"1"},
      {"first of duplicate sections", "[Main]\nWidth=1\n[MAIN]\nWidth=2\n", u"Main", u"Width", u"1"},
      {"key only in a later duplicate section", "[Main]\nA=1\n[Main]\nWidth=2\n", u"Main", u"Width", std::nullopt},
      {"line without equals is no entry", "[Main]\nWidth\n", u"Main", u"Width", std::nullopt},
      {"line without equals is passed over", "[Main]\nWidth\nWidth=5\n", u"Main", u"Width", u"5"},
      {"semicolon comment", "[Main]\n;Width=5\n", u"Main", u"Width", std::nullopt},
      {"hash comment", "[Main]\n# Width=5\nWidth=6\n", u"Main", u"Width", u"6"},
      {"text after the closing bracket", "[Main] ; the main section\nWidth=5\n", u"Main", u"Width", u"5"},
      {"byte-order mark", "\xEF\xBB\xBF[Main]\nWidth=640\n", u"Main", u"Width", u"640"},
      {"CR LF line ends", "[Main]\r\nWidth=640\r\nHeight=480\r\n", u"Main", u"Width", u"640"},
      {"no line end at the end", "[Main]\nWidth=640", u"Main", u"Width", u"640"},
      {"a line that is no UTF-8 reads as Latin-1", "[Main]\nName=a\xff" "b\n", u"Main", u"Name", u"a\u00ff" "b"},
      {"a Latin-1 key", "[Main]\nN\xe4me=1\n", u"Main", u"N\u00e4me", u"1"},
      {"a UTF-8 line beside a Latin-1 one", "[Main]\nA=\xe5\nB=\xc3\xa5\n", u"Main", u"B", u"\u00e5"},
      {"half a UTF-8 sequence is Latin-1", "[Main]\nA=\xc3\n", u"Main", u"A", u"\u00c3"},
      {"an overlong form is Latin-1", "[Main]\nA=\xc0\xaf\n", u"Main", u"A", u"\u00c0\u00af"},
      {"CR alone ends lines", "[Main]\rWidth=640\rHeight=480\r", u"Main", u"Height", u"480"},
      {"line ends of every kind mixed", "[Main]\rA=1\nB=2\r\nC=3", u"Main", u"C", u"3"},
      {"CR before CR LF ends an empty line", "[Main]\r\r\nA=1\r\n", u"Main", u"A", u"1"},
      {"invalid bytes and NULs elsewhere", "\xff\xfe[J\x80nk\n\x00\x01\n[Main]\nWidth=1\n"s, u"Main", u"Width", u"1"},
      {"empty file", "", u"Main", u"Width", std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // File bytes are passed as a std::string, so the NUL row, built with the s suffix, keeps its
    // embedded zero bytes instead of being cut at the first one.
    std::optional<String> found = FindProfileValue(c.file, c.section, c.key);
    // An empty expected value matches only an entry that exists, such as "Name=" or "Name=\"\"".
    EXPECT_EQ(Printable(found), Printable(c.expected));
  }
}

// WithProfileValue keeps every byte it does not need to change: comments, order, blank lines, the
// byte-order mark and invalid bytes. A new key goes after the last non-blank line of the first
// matching section, and a missing section is appended at the end. The line end style follows the
// file's first line end, or LF if there is none.
TEST(ProfileTextTest, WriteChangesOneLineAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    // The file before the write; an empty string stands for a file that does not exist yet.
    std::string before;
    String section, key, value;
    // In the "replace keeps comments" row, writing WIDTH under main gives Width=7: the file's own
    // spelling of the key is kept and only the value changes.
    std::string after;
  };
  // clang-format off
  const Case cases[] = {
      {"new file", "", u"Main", u"Width", u"640", "[Main]\nWidth=640\n"},
      {"replace keeps comments, other keys, other sections and their order",
       "; note\n[Main]\nA=1\nWidth=5\nB=2\n\n[Other]\nWidth=9\n", u"main", u"WIDTH", u"7",
       "; note\n[Main]\nA=1\nWidth=7\nB=2\n\n[Other]\nWidth=9\n"},
      {"replace keeps indentation and drops blanks before equals", "[Main]\n  Width = 5  \n", u"Main", u"Width",
       u"7", "[Main]\n  Width=7\n"},
      {"new key goes after the section's last line", "[Main]\nA=1\n\n[Other]\nB=2\n", u"Main", u"C", u"3",
       "[Main]\nA=1\nC=3\n\n[Other]\nB=2\n"},
      {"new key in an empty section", "[Main]\n[Other]\n", u"Main", u"A", u"1", "[Main]\nA=1\n[Other]\n"},
      {"new key after a line without equals", "[Main]\nJunk\n", u"Main", u"A", u"1", "[Main]\nJunk\nA=1\n"},
      {"new key in the last section without a final line end", "[Main]\nA=1", u"Main", u"C", u"3",
       "[Main]\nA=1\nC=3"},
      {"new section without a final line end", "[Other]\nB=2", u"Main", u"C", u"3", "[Other]\nB=2\n[Main]\nC=3\n"},
      {"CR LF stays CR LF", "[Main]\r\nA=1\r\n", u"Main", u"B", u"2", "[Main]\r\nA=1\r\nB=2\r\n"},
      {"CR LF replace", "[Main]\r\nA=1\r\nB=2\r\n", u"Main", u"A", u"9", "[Main]\r\nA=9\r\nB=2\r\n"},
      {"byte-order mark stays", "\xEF\xBB\xBF[Main]\nA=1\n", u"Main", u"A", u"2", "\xEF\xBB\xBF[Main]\nA=2\n"},
      {"byte-order mark alone", "\xEF\xBB\xBF", u"Main", u"A", u"1", "\xEF\xBB\xBF[Main]\nA=1\n"},
      {"invalid bytes stay as they were", "\xff[x]\n[Main]\nJunk=\xff\xfe\nA=1\n", u"Main", u"A", u"2",
       "\xff[x]\n[Main]\nJunk=\xff\xfe\nA=2\n"},
      {"first of duplicates is the one written", "[Main]\nA=1\nA=2\n[main]\nA=3\n", u"Main", u"A", u"9",
       "[Main]\nA=9\nA=2\n[main]\nA=3\n"},
      {"new key goes to the first of duplicate sections", "[Main]\nA=1\n[Main]\nB=2\n", u"Main", u"B", u"9",
       "[Main]\nA=1\nB=9\n[Main]\nB=2\n"},
      {"empty value", "[Main]\nA=1\n", u"Main", u"A", u"", "[Main]\nA=\n"},
      {"UTF-8 value", "", u"Main", u"Name", u"\u00c5sa", "[Main]\nName=\xc3\x85sa\n"},
      {"CR alone stays CR alone", "[Main]\rA=1\r", u"Main", u"B", u"2", "[Main]\rA=1\rB=2\r"},
      {"CR alone, new section", "; x\r", u"Main", u"B", u"2", "; x\r[Main]\rB=2\r"},
      {"CR alone, replace", "[Main]\rA=1\rB=2\r", u"Main", u"A", u"9", "[Main]\rA=9\rB=2\r"},
      {"the first line end sets the style", "[Main]\r\nA=1\nB=2", u"Main", u"C", u"3", "[Main]\r\nA=1\nB=2\r\nC=3"},
      {"an entry that holds the value already keeps its bytes", "[Main]\n  A = \"1\" \nB=\xe5\n", u"Main", u"A", u"1",
       "[Main]\n  A = \"1\" \nB=\xe5\n"},
      {"a Latin-1 value written again keeps its bytes", "[Main]\nB=Bj\xf6rk\n", u"Main", u"B", u"Bj\u00f6rk",
       "[Main]\nB=Bj\xf6rk\n"},
      {"a changed Latin-1 line becomes UTF-8 whole", "[Main]\nN\xe4me=Bj\xf6rk\n", u"Main", u"N\u00e4me", u"\u00c5sa",
       "[Main]\nN\xc3\xa4me=\xc3\x85sa\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no final line end, a new key in the last section gets no line end after it
    // ("[Main]\nA=1" becomes "[Main]\nA=1\nC=3"). A new section does get one ("[Other]\nB=2"
    // becomes "...\n[Main]\nC=3\n").
    std::string after = WithProfileValue(c.before, c.section, c.key, c.value);
    // When the value already reads back as the one asked for, the line's bytes stay, quotes and
    // Latin-1 included. Once the value changes, the whole line, key too, is written again as
    // UTF-8.
    EXPECT_EQ(after, c.after);
    // Reading each result back keeps the writer and the reader in step. For the unchanged rows it
    // also shows that the old line already read as the new value.
    EXPECT_EQ(Printable(FindProfileValue(after, c.section, c.key)), Printable(c.value));
  }
}

// A value containing "\n[Evil]" would start a new section when written. Line ends or NUL anywhere,
// ] in a section, = in a key, and a key that begins, after any blanks, with [ or ; or # are all
// refused.
TEST(ProfileTextTest, RefusesTextsThatWouldBreakOtherLines) {
  struct Case {
    const char* name;
    String section, key, value;
    // True means writing the entry leaves every other line parsing as before.
    bool writable;
  };
  // clang-format off
  const Case cases[] = {
      {"ordinary entry", u"Main", u"Password", u"a b=\"c\"", true},
      {"empty value", u"Main", u"Width", u"", true},
      {"line feed in the value", u"Main", u"Width", u"1\n[Evil]", false},
      {"carriage return in the value", u"Main", u"Width", u"1\r2", false},
      {"NUL in the value", u"Main", u"Width", String(u"1\0" "2", 3), false},
      {"line feed in the key", u"Main", u"Wi\ndth", u"1", false},
      {"line feed in the section", u"Ma\nin", u"Width", u"1", false},
      {"closing bracket in the section", u"Ma]in", u"Width", u"1", false},
      {"equals sign in the key", u"Main", u"Wid=th", u"1", false},
      {"key taken for a section", u"Main", u"[Width", u"1", false},
      {"key taken for a comment", u"Main", u";Width", u"1", false},
      {"key taken for a hash comment", u"Main", u" #Width", u"1", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWritableProfileEntry(c.section, c.key, c.value), c.writable);
  }
}

}  // namespace
