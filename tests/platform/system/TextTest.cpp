#include "system/Text.h"

#include <gtest/gtest.h>

TEST(TextTest, Utf8RoundTripKeepsEveryCodeUnit) {
  const String samples[] = {u"", u"Hej", u"\u00e5\u00e4\u00f6\u00c5\u00c4\u00d6", u"\u20ac",
                            u"\U0001F600x"};
  for (const String& sample : samples) {
    SCOPED_TRACE(ToUtf8(sample));
    EXPECT_EQ(FromUtf8(ToUtf8(sample)), sample);
  }
  EXPECT_EQ(ToUtf8(u"\u00e5"), "\xc3\xa5");
}

TEST(TextTest, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    String expected;
  };
  const Case cases[] = {
      {"lone continuation",
       "a\x80"
       "b",
       u"a\ufffdb"},
      {"cut sequence at end", "a\xc3", u"a\ufffd"},
      {"overlong slash", "\xc0\xaf", u"\ufffd\ufffd"},
      {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"invalid lead", "\xff", u"\ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromUtf8(c.bytes), c.expected);
  }
}

TEST(TextTest, UnpairedSurrogateBecomesReplacementCharacter) {
  EXPECT_EQ(ToUtf8(String(1, char16_t(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(String(1, char16_t(0xDC00)) + u"a"),
            "\xef\xbf\xbd"
            "a");
}
