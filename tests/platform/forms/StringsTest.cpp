// Comma text of string lists: the quoting rule and reading it back.
#include <gtest/gtest.h>

#include "forms/Strings.h"

namespace {

// Each case holds a list and its comma text, and both directions are checked through the free
// functions and through TStringList.
struct CommaCase {
  const char* name;
  std::vector<String> items;
  String text;
};

class CommaTextTest : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextTest, WritesAndReadsBack) {
  const CommaCase& c = GetParam();
  // An item is quoted when it has a blank, comma, quote or control character, or is the only item
  // and empty; inner quotes are doubled, while an empty item among others and characters above
  // blank stay bare.
  EXPECT_EQ(StringsToCommaText(c.items), c.text);
  EXPECT_EQ(CommaTextToStrings(c.text), c.items);
  TStringList list;
  list.SetCommaText(c.text);
  EXPECT_EQ(list.Items(), c.items);
  EXPECT_EQ(list.CommaText(), c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, CommaTextTest,
    ::testing::Values(CommaCase{"none", {}, u""},
                      CommaCase{"plain", {u"ann", u"bob"}, u"ann,bob"},
                      CommaCase{"blank", {u"Anna Berg", u"bob"}, u"\"Anna Berg\",bob"},
                      CommaCase{"comma", {u"a,b"}, u"\"a,b\""},
                      CommaCase{"quote", {u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
                      CommaCase{"control", {u"tab\there", u"x"}, u"\"tab\there\",x"},
                      CommaCase{"lone empty", {u""}, u"\"\""},
                      CommaCase{"empty among", {u"a", u"", u"b"}, u"a,,b"},
                      CommaCase{"only quotes", {u"\"\""}, u"\"\"\"\"\"\""},
                      CommaCase{"above blank", {u"\u00e5sa!", u"~"}, u"\u00e5sa!,~"}),
    [](const auto& info) {
      // Test names may not hold spaces, so each becomes an underscore.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });
// clang-format on

struct ReadCase {
  const char* name;
  String text;
  std::vector<String> items;
};

class CommaTextReadTest : public ::testing::TestWithParam<ReadCase> {};

// Texts that no list writes, read by the rule as stated.
TEST_P(CommaTextReadTest, Reads) {
  // A bare blank stays in its item, a trailing comma adds an empty item, an unterminated quote
  // runs to the end taking the comma with it, and a quote inside a bare item is kept.
  EXPECT_EQ(CommaTextToStrings(GetParam().text), GetParam().items);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Odd, CommaTextReadTest,
                         ::testing::Values(ReadCase{"unquoted_blank", u"a b,c", {u"a b", u"c"}},
                                           ReadCase{"trailing_comma", u"a,", {u"a", u""}},
                                           ReadCase{"unterminated", u"\"a,b", {u"a,b"}},
                                           ReadCase{"quote_inside_unquoted", u"a\"b,c", {u"a\"b", u"c"}}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
