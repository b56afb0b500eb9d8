// The log lines' texts, built without a window.
#include "LogLines.h"

#include <gtest/gtest.h>

namespace tollos {
namespace {

// kMorning has 999 milliseconds, yet every expected stamp reads 09:03:07, so the stamp cuts the
// milliseconds off instead of rounding up; the case at 23:59:59.999 on a year's last day checks
// the same where rounding would change the date.
const TDateTime kMorning{2024, 5, 17, 9, 3, 7, 999};

struct LineCase {
  const char* name;
  String actual;
  String expected;
};

// The first argument of JoinLogLine and LeaveLogLine picks the language, true giving the Swedish
// words; a name goes between the quotes as given, its blanks and inner quotes unescaped.
TEST(LogLines, JoinLeaveAndChatLayouts) {
  const LineCase cases[] = {
      {"join, English", JoinLogLine(false, kMorning, u"ann", u"192.0.2.7"),
       u"[2024-05-17, 09:03:07] * User \"ann\" (192.0.2.7) has logged in."},
      {"leave, English", LeaveLogLine(false, kMorning, u"ann", u"192.0.2.7"),
       u"[2024-05-17, 09:03:07] * User \"ann\" (192.0.2.7) has logged out."},
      {"join, Swedish", JoinLogLine(true, kMorning, u"ann", u"192.0.2.7"),
       u"[2024-05-17, 09:03:07] * Användaren \"ann\" (192.0.2.7) har loggat in."},
      {"leave, Swedish", LeaveLogLine(true, kMorning, u"ann", u"192.0.2.7"),
       u"[2024-05-17, 09:03:07] * Användaren \"ann\" (192.0.2.7) har loggat ut."},
      {"IPv6 peer, name with blanks and quotes", JoinLogLine(false, kMorning, u" a \"b\"", u"::1"),
       u"[2024-05-17, 09:03:07] * User \" a \"b\"\" (::1) has logged in."},
      {"chat", ChatLogLine(kMorning, u"ann", u"Hej"), u"[2024-05-17, 09:03:07] <ann> Hej"},
      {"chat, empty text ends in the blank", ChatLogLine(kMorning, u"ann", u""),
       u"[2024-05-17, 09:03:07] <ann> "},
      {"chat, line break kept", ChatLogLine(kMorning, u"bob", u"a\r\nb"),
       u"[2024-05-17, 09:03:07] <bob> a\r\nb"},
      {"midnight and an early year", ChatLogLine({987, 1, 2, 0, 0, 0, 0}, u"x", u"y"),
       u"[0987-01-02, 00:00:00] <x> y"},
      {"last millisecond of a day", ChatLogLine({2010, 12, 31, 23, 59, 59, 999}, u"x", u"y"),
       u"[2010-12-31, 23:59:59] <x> y"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as UTF-8 so that a failure prints both lines as readable text.
    EXPECT_EQ(ToUtf8(c.actual), ToUtf8(c.expected));
  }
}

}  // namespace
}  // namespace tollos
