/*
 * Pins down the helpers that turn numbers into text. Digit grouping is taken from the numeric
 * locale rather than from the language switch, and decimal output is plain. Left padding never
 * shortens, and clamping keeps a value within bounds. Each table row runs under its own scoped
 * locale, and SCOPED_TRACE names the failing row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ScopedCommandLine.h"
#include "ScopedLocaleEnvironment.h"
#include "Verkly.h"

TEST(NumberTextTest, FormatThousandsGroupsWithTheNumericLocaleSeparator) {
  struct Case {
    const char* numericLocale;
    int64_t value;
    String expected;
  };
  const String sv = u"\u202f";  // Swedish groups with a narrow no-break space
  // sv_SE without UTF-8 expects a no-break space, while sv_SE.UTF-8 expects a narrow one, so the
  // separator must come from the locale itself and not from a per-language constant.
  const Case cases[] = {
      {"en_US.UTF-8", 0, u"0"},
      {"en_US.UTF-8", 1, u"1"},
      {"en_US.UTF-8", 999, u"999"},
      {"en_US.UTF-8", 1000, u"1,000"},
      {"en_US.UTF-8", 999999, u"999,999"},
      {"en_US.UTF-8", 1234567, u"1,234,567"},
      {"en_US.UTF-8", 100000000, u"100,000,000"},
      {"sv_SE.UTF-8", 0, u"0"},
      {"sv_SE.UTF-8", 999, u"999"},
      {"sv_SE.UTF-8", 1000, u"1" + sv + u"000"},
      {"sv_SE.UTF-8", 1234567, u"1" + sv + u"234" + sv + u"567"},
      {"sv_SE", 1234567, u"1\u00a0234\u00a0567"},
      {"de_DE.UTF-8", 1234567, u"1.234.567"},
      // No separator in the C locale: no grouping.
      {"C", 1234567, u"1234567"},
      {"C", 0, u"0"},
      // Negative values show their magnitude without a sign.
      {"en_US.UTF-8", -1, u"1"},
      {"en_US.UTF-8", -1234567, u"1,234,567"},
      {"en_US.UTF-8", std::numeric_limits<int64_t>::max(), u"9,223,372,036,854,775,807"},
      {"en_US.UTF-8", std::numeric_limits<int64_t>::min(), u"9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.numericLocale) + " " + std::to_string(c.value));
    // The expected separators differ from row to row, so the LC_NUMERIC change made by this guard
    // must be in effect when FormatThousands runs.
    ScopedLocaleEnvironment environment("LC_NUMERIC", c.numericLocale);
    EXPECT_EQ(FormatThousands(c.value), c.expected);
  }
}

// LANG asks for Swedish numbers while /ENGLISH asks for the English language. The assertion
// confirms the language really is English, so a narrow no-break space in the result can only have
// come from the locale.
TEST(NumberTextTest, SeparatorFollowsTheLocaleNotTheLanguage) {
  ScopedLocaleEnvironment environment("LANG", "sv_SE.UTF-8");
  ScopedCommandLine commandLine({"/ENGLISH"});
  ASSERT_FALSE(IsSwedish());
  EXPECT_EQ(FormatThousands(1000), u"1\u202f000");
}

TEST(NumberTextTest, IntStrWritesPlainDecimalDigits) {
  struct Case {
    int32_t value;
    String expected;
  };
  const Case cases[] = {
      {0, u"0"},
      {7, u"7"},
      {1000, u"1000"},
      {-1, u"-1"},
      {-1234567, u"-1234567"},
      {std::numeric_limits<int32_t>::max(), u"2147483647"},
      {std::numeric_limits<int32_t>::min(), u"-2147483648"},
  };
  // The rows run under en_US, whose group separator is a comma, so the absence of commas in 1000
  // and 2147483647 shows that IntStr never groups digits.
  ScopedLocaleEnvironment environment("LANG", "en_US.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntStr(c.value), c.expected);
  }
}

TEST(NumberTextTest, RepeatCharAndPadLeftFillToAWidthAndNeverShorten) {
  struct RepeatCase {
    char16_t character;
    int32_t count;
    String expected;
  };
  // A count of zero, a negative count and the int32 minimum all give an empty string.
  const RepeatCase repeats[] = {
      {u'x', 3, u"xxx"},
      {u'\u00e5', 1, u"\u00e5"},
      {u'x', 0, u""},
      {u'x', -1, u""},
      {u'x', std::numeric_limits<int32_t>::min(), u""},
  };
  for (const RepeatCase& c : repeats) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(RepeatChar(c.character, c.count), c.expected);
  }

  struct PadCase {
    String text;
    char16_t fill;
    int32_t width;
    String expected;
  };
  // The width is a minimum: text at or past it comes back unchanged, and zero or negative widths
  // add nothing. In the last row the emoji is two UTF-16 code units, so a width of 3 adds only one
  // fill character.
  const PadCase pads[] = {
      {u"7", u'0', 2, u"07"},
      {u"ab", u' ', 5, u"   ab"},
      {u"", u'*', 3, u"***"},
      {u"abc", u'0', 3, u"abc"},
      {u"abcdef", u'0', 3, u"abcdef"},
      {u"abc", u'0', 0, u"abc"},
      {u"abc", u'0', -5, u"abc"},
      {u"abc", u'0', std::numeric_limits<int32_t>::min(), u"abc"},
      {u"", u'0', 0, u""},
      {u"\U0001F600", u'-', 3, u"-\U0001F600"},  // widths count code units
  };
  for (const PadCase& c : pads) {
    SCOPED_TRACE(ToUtf8(c.text) + " to " + std::to_string(c.width));
    EXPECT_EQ(PadLeft(c.text, c.fill, c.width), c.expected);
  }
}

TEST(NumberTextTest, ZeroPadFillsTheDecimalTextWithZeros) {
  struct Case {
    int32_t value;
    int32_t width;
    String expected;
  };
  // clang-format off
  const Case cases[] = {
      {7, 2, u"07"},
      {0, 2, u"00"},
      {123, 2, u"123"},
      {59, 2, u"59"},
      {5, 4, u"0005"},
      {2010, 4, u"2010"},
      {7, 0, u"7"},
      {7, -3, u"7"},
      {-5, 4, u"00-5"},  // the fill goes in front of the whole text, sign included
  };
  // clang-format on
  for (const Case& c : cases) {
    // For -5 with width 4, the text "-5" is two characters, so two zeros are added in front of the
    // minus, giving 00-5.
    SCOPED_TRACE(std::to_string(c.value) + " width " + std::to_string(c.width));
    EXPECT_EQ(ZeroPad(c.value, c.width), c.expected);
  }
}

TEST(NumberTextTest, ClampInt64KeepsTheValueWithinTheBounds) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t value;
    int64_t lower;
    int64_t upper;
    int64_t expected;
  };
  // In the crossed rows with bounds 10..0, the value 5 is below the lower bound and so yields 10.
  // The values 10 and 20 are not below 10 but are above 0, so they yield the upper bound, 0.
  const Case cases[] = {
      {300, 0, 255, 255},
      {-5, 0, 255, 0},
      {0, 0, 255, 0},
      {255, 0, 255, 255},
      {128, 0, 255, 128},
      {256, 0, 255, 255},
      {-1, 0, 255, 0},
      {kMin, 0, 255, 0},
      {kMax, 0, 255, 255},
      {kMax, kMin, kMax, kMax},
      {kMin, kMin, kMax, kMin},
      // The lower bound is tested first when the bounds are crossed.
      {5, 10, 0, 10},
      {10, 10, 0, 0},
      {20, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.lower) + ".." +
                 std::to_string(c.upper));
    EXPECT_EQ(ClampInt64(c.value, c.lower, c.upper), c.expected);
  }
}
