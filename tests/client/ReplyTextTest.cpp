// The window's texts of a reply, built without a window.
#include "ReplyText.h"

#include <gtest/gtest.h>

namespace {

using tollo::ChatLine;
using tollo::NoticeLine;

// One row holds the language switch, the reply's kind and name, and the notice expected at
// "09:05". An empty string means no notice is made.
struct NoticeCase {
  bool Swedish;
  String Kind;
  String Name;
  String Expected;
};

TEST(ReplyText, NoticeLineOfEachListKindInBothLanguages) {
  const NoticeCase cases[] = {
      {false, u"LF", u"bob", u"[09:05] * Welcome \"bob\", you are now logged in."},
      {false, u"LA", u"ann", u"[09:05] * User \"ann\", has logged in."},
      {false, u"LD", u"ann", u"[09:05] * User \"ann\", has logged out."},
      {true, u"LF", u"bob", u"[09:05] * Välkommen \"bob\", du är nu inloggad."},
      {true, u"LA", u"ann", u"[09:05] * Användaren \"ann\", har loggat in."},
      {true, u"LD", u"ann", u"[09:05] * Användaren \"ann\", har loggat ut."},
      // The name stands as it came, blanks and quotes included.
      {false, u"LA", u" a \"b\" ", u"[09:05] * User \" a \"b\" \", has logged in."},
      // Only the exact kinds make a notice.
      {false, u"lf", u"bob", u""},
      {false, u"M", u"bob", u""},
      {false, u"LF ", u"bob", u""},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Kind) + " / " + ToUtf8(c.Name));
    // Both sides go through ToUtf8, so a failing row prints readable text, Swedish letters
    // included.
    EXPECT_EQ(ToUtf8(NoticeLine(c.Swedish, c.Kind, c.Name, u"09:05")), ToUtf8(c.Expected));
  }
}

// Here CR LF stays inside the one string, and blanks and non-ASCII text pass through as they came.
TEST(ReplyText, ChatLineKeepsTheTextUnchanged) {
  const struct {
    String Name, Data, Expected;
  } cases[] = {
      {u"ann", u"Hej", u"[23:59] <ann> Hej"},
      {u"ANNA", u"two\r\nlines", u"[23:59] <ANNA> two\r\nlines"},
      {u"x", u"  ", u"[23:59] <x>   "},
      {u"x", u"\u00AC", u"[23:59] <x> \u00AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Data));
    // Compared as String directly, so any change of a single unit, such as a dropped CR, fails.
    EXPECT_EQ(ChatLine(c.Name, c.Data, u"23:59"), c.Expected);
  }
}

}  // namespace
