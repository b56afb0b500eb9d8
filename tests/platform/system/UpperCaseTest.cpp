#include "system/UpperCase.h"

#include <gtest/gtest.h>

#include "system/Text.h"

TEST(UpperCaseTest, UpperCasesEachCodeUnitAndKeepsTheLength) {
  struct Case {
    String text;
    String expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"\u00e5\u00e4\u00f6", u"\u00c5\u00c4\u00d6"},
      {u"\u00c5\u00c4\u00d6", u"\u00c5\u00c4\u00d6"},
      {u"anna", u"ANNA"},
      {u"Per-Olof 42!?@", u"PER-OLOF 42!?@"},
      {u"\u00e9\u00fc\u00ff", u"\u00c9\u00dc\u0178"},
      {u"\u03c3\u0436", u"\u03a3\u0416"},
      // Capitals that need two units stay as they are.
      {u"stra\u00dfe", u"STRA\u00dfE"},
      {u"\ufb01", u"\ufb01"},
      // Surrogates are left alone, paired or not, even where the letter has a capital.
      {u"\U00010428a", u"\U00010428A"},
      {String(1, char16_t(0xD801)) + u"b", String(1, char16_t(0xD801)) + u"B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    String text = c.text;
    EXPECT_EQ(CharUpperBuffW(text.data(), static_cast<uint32_t>(text.size())), text.size());
    EXPECT_EQ(text, c.expected);
  }
}

TEST(UpperCaseTest, TouchesOnlyTheGivenLength) {
  String text = u"abcd";
  EXPECT_EQ(CharUpperBuffW(text.data(), 2), 2u);
  EXPECT_EQ(text, u"ABcd");
}
