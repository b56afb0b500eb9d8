/*
 * Tests the conversions between String and UTF-8, and between String and file-system paths. ToUtf8
 * and FromUtf8 must round-trip valid text. Each bad byte or unpaired surrogate must turn into
 * U+FFFD. The path conversions differ from this: bytes that are not valid UTF-8 become one code
 * unit each, so ToFileSystem can return the exact bytes that FromFileSystem read.
 */
#include "system/Text.h"

#include <gtest/gtest.h>

TEST(TextTest, Utf8RoundTripKeepsEveryCodeUnit) {
  const String samples[] = {u"", u"Hej", u"\u00e5\u00e4\u00f6\u00c5\u00c4\u00d6", u"\u20ac",
                            u"\U0001F600x"};
  for (const String& sample : samples) {
    SCOPED_TRACE(ToUtf8(sample));
    EXPECT_EQ(FromUtf8(ToUtf8(sample)), sample);
  }
  // U+00E5 is above U+007F, so it takes the two-byte UTF-8 form C3 A5.
  EXPECT_EQ(ToUtf8(u"\u00e5"), "\xc3\xa5");
}

TEST(TextTest, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    String expected;
  };
  // Each byte of a bad sequence yields its own U+FFFD. The overlong "\xc0\xaf" therefore gives
  // two, the encoded surrogate gives three and the four-byte value past U+10FFFF gives four, not
  // one apiece.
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
  // EF BF BD is the UTF-8 form of U+FFFD. A lone high or low surrogate gives that one character,
  // and the following "a" is kept.
  EXPECT_EQ(ToUtf8(String(1, char16_t(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(String(1, char16_t(0xDC00)) + u"a"),
            "\xef\xbf\xbd"
            "a");
}

TEST(TextTest, FileSystemPathsComeBackAsTheSameBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    String text;  // as the programs see it
  };
  // A byte that is not part of valid UTF-8 becomes 0xDC00 plus the byte. For example 0xE9 becomes
  // 0xDCE9 and a cut 0xC3 becomes 0xDCC3. Valid sequences nearby, including a four-byte one, still
  // decode normally.
  const Case cases[] = {
      {"UTF-8", "/home/\xc3\xa5sa/Tollo", u"/home/\u00e5sa/Tollo"},
      {"a Latin-1 folder", "/srv/caf\xe9/Tollo",
       u"/srv/caf" + String(1, char16_t(0xDCE9)) + u"/Tollo"},
      {"a Latin-1 file name", "/srv/Toll\xf6", u"/srv/Toll" + String(1, char16_t(0xDCF6))},
      {"a cut sequence, then ASCII", "/a\xc3/b", u"/a" + String(1, char16_t(0xDCC3)) + u"/b"},
      {"an encoded surrogate", "/\xed\xb3\xa9",
       String{u'/', char16_t(0xDCED), char16_t(0xDCB3), char16_t(0xDCA9)}},
      {"an overlong slash", "/x\xc0\xaf", String{u'/', u'x', char16_t(0xDCC0), char16_t(0xDCAF)}},
      {"beside a character outside the BMP", "/\xf0\x9f\x98\x80\xff",
       u"/\U0001F600" + String(1, char16_t(0xDCFF))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromFileSystem(c.bytes), c.text);
    EXPECT_EQ(ToFileSystem(c.text), c.bytes);
  }
  // Every byte after every lead byte survives.
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int next : {0x00, 0x41, 0x80, 0xBF, 0xC3, 0xFF}) {
      // The brace list gives a four-byte string even when next is 0x00, so an embedded NUL is
      // tested too.
      const std::string bytes{'/', char(lead), char(next), 'x'};
      EXPECT_EQ(ToFileSystem(FromFileSystem(bytes)), bytes) << lead << " " << next;
    }
}
