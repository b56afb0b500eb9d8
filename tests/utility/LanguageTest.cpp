/*
 * Tests the language choice and three small text helpers. IsSwedish goes by the first command-line
 * argument that is /SWEDISH or /ENGLISH, in any letter case. If there is none, it goes by LANG,
 * where only sv_SE counts as Swedish. ChooseStr picks one of two texts, UpperStr raises the case
 * without changing the length, and StrEquals compares exactly or ignores case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedCommandLine.h"
#include "ScopedLocaleEnvironment.h"
#include "Verkly.h"

namespace {

// Puts each argument in brackets, so that empty arguments and leading or trailing blanks show in
// the trace. For example {"x", " /S"} becomes "[x][ /S]".
std::string Join(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

}  // namespace

// A near miss such as "/ENG", "/SWEDISHX" or a quoted "/SWEDISH" is not a switch, so the locale
// decides those cases.
TEST(LanguageTest, FirstSwitchDecidesElseTheLocale) {
  struct Case {
    std::vector<std::string> arguments;
    const char* locale;
    bool swedish;
  };
  const Case cases[] = {
      // No switch: only a Swedish locale of Sweden means Swedish.
      {{}, "sv_SE.UTF-8", true},
      {{}, "en_US.UTF-8", false},
      {{}, "sv_FI.UTF-8", false},
      {{}, "de_DE.UTF-8", false},
      {{}, "C", false},
      {{"file.txt", "-x"}, "sv_SE.UTF-8", true},
      // Any case of a switch counts.
      {{"/swedish"}, "en_US.UTF-8", true},
      {{"/Swedish"}, "en_US.UTF-8", true},
      {{"/sWeDiSh"}, "C", true},
      {{"/ENGLISH"}, "sv_SE.UTF-8", false},
      {{"/english"}, "sv_SE.UTF-8", false},
      // The first switch decides; other arguments around it change nothing.
      {{"/ENGLISH", "/SWEDISH"}, "sv_SE.UTF-8", false},
      {{"/SWEDISH", "/ENGLISH"}, "en_US.UTF-8", true},
      {{"x", "/SWEDISH", "y"}, "en_US.UTF-8", true},
      {{"x", "/english", "/swedish", "y"}, "sv_SE.UTF-8", false},
      // A switch that arrived in quotes is a whole argument without them.
      {{"/SWEDISH"}, "en_US.UTF-8", true},
      // Only the whole argument counts; otherwise the locale decides.
      {{"-SWEDISH"}, "en_US.UTF-8", false},
      {{"SWEDISH"}, "en_US.UTF-8", false},
      {{"/SWE"}, "en_US.UTF-8", false},
      {{"/SWEDISHX"}, "en_US.UTF-8", false},
      {{"/SWEDISH "}, "en_US.UTF-8", false},
      {{" /SWEDISH"}, "en_US.UTF-8", false},
      {{"\"/SWEDISH\""}, "en_US.UTF-8", false},
      {{"/ENG"}, "sv_SE.UTF-8", true},
      {{"/ENGLISHX", "/SWEDISHX"}, "sv_SE.UTF-8", true},
      {{"/SWEDISH/ENGLISH"}, "sv_SE.UTF-8", true},
      {{"/S"}, "en_US.UTF-8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.arguments) + " with LANG=" + c.locale);
    // Both scoped objects live for one pass of the loop, so each case sets its own LANG and
    // argument list.
    ScopedLocaleEnvironment environment("LANG", c.locale);
    ScopedCommandLine commandLine(c.arguments);
    EXPECT_EQ(IsSwedish(), c.swedish);
  }
}

// LANG is changed directly with setenv. IsSwedish is then checked only after RefreshLocaleSettings
// has run, and must follow the new value.
TEST(LanguageTest, LocaleIsReadAgainAfterARefresh) {
  ScopedCommandLine commandLine({});
  ScopedLocaleEnvironment environment("LANG", "sv_SE.UTF-8");
  EXPECT_TRUE(IsSwedish());
  setenv("LANG", "en_US.UTF-8", 1);
  RefreshLocaleSettings();
  EXPECT_FALSE(IsSwedish());
}

// The chosen text comes back exactly as given, including empty text and surrounding blanks.
TEST(LanguageTest, ChooseStrReturnsOneTextUnchanged) {
  struct Case {
    bool condition;
    String trueText;
    String falseText;
    String expected;
  };
  const Case cases[] = {
      {true, u"Fel", u"Error", u"Fel"},
      {false, u"Fel", u"Error", u"Error"},
      {false, u"Fel", u"", u""},
      {true, u"", u"Error", u""},
      {true, u" \u00e5 ", u"x", u" \u00e5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.trueText) + "/" + ToUtf8(c.falseText));
    EXPECT_EQ(ChooseStr(c.condition, c.trueText, c.falseText), c.expected);
  }
}

// Letters with a one-unit capital form are raised, including å, ä and ö. ß has no such capital, so
// it stays as it is and the length does not change.
TEST(LanguageTest, UpperStrKeepsTheLength) {
  struct Case {
    String text;
    String expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"\u00e5\u00e4\u00f6", u"\u00c5\u00c4\u00d6"},
      {u"Bj\u00f6rk \u00c5sa", u"BJ\u00d6RK \u00c5SA"},
      {u"0123456789 .,;:-_!?\"'()", u"0123456789 .,;:-_!?\"'()"},
      {u"ABC\u00c5\u00c4\u00d6", u"ABC\u00c5\u00c4\u00d6"},
      {u"gro\u00df", u"GRO\u00df"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    String upper = UpperStr(c.text);
    EXPECT_EQ(upper, c.expected);
    // The length check catches any upper-casing that expands a character, such as ß to SS.
    EXPECT_EQ(upper.size(), c.text.size());
  }
}

// Ignoring case covers å and Å as well as ASCII letters. Texts of different lengths never match,
// even when one only adds a trailing blank.
TEST(LanguageTest, StrEqualsComparesCodeUnitsOrIgnoresCase) {
  struct Case {
    String first;
    String second;
    bool caseSensitive;
    bool equal;
  };
  const Case cases[] = {
      {u"", u"", true, true},
      {u"", u"", false, true},
      {u"anna", u"ANNA", true, false},
      {u"anna", u"ANNA", false, true},
      {u"\u00e5sa", u"\u00c5SA", false, true},
      {u"\u00e5sa", u"\u00c5SA", true, false},
      {u"anna", u"anna ", false, false},
      {u"anna", u"ann", true, false},
      {u"", u"a", false, false},
      {u"a\u00e4", u"a\u00e4", true, true},
      {u"a", u"b", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.first) + " vs " + ToUtf8(c.second) +
                 (c.caseSensitive ? " exact" : " any case"));
    EXPECT_EQ(StrEquals(c.first, c.second, c.caseSensitive), c.equal);
  }
}
