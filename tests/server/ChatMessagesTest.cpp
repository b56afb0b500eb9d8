// The bytes of the messages the server writes to logged-in users.
#include "ChatMessages.h"

#include <gtest/gtest.h>
#include <string>

namespace tollos {
namespace {

using namespace std::string_literals;

// actual is built when the case array is built, so every message is made before any comparison.
struct BytesCase {
  const char* name;
  std::string actual;
  std::string expected;
};

TEST(ChatMessages, BytesOnTheWire) {
  // The s suffix makes each literal a std::string, so embedded \0 bytes count toward its length.
  // The text count is four big-endian bytes, and each text unit is cut to its low 8 bits: U+20AC
  // becomes 0xAC.
  const BytesCase cases[] = {
      {"relay of Hej from ann", std::string(ChatRelayMessage(u"ann", u"Hej").Bytes()),
       "\x4D\x0D\x0A\x61\x6E\x6E\x0D\x0A\x00\x00\x00\x03\x48\x65\x6A"s},
      {"relay of the empty text: count 0 and nothing more",
       std::string(ChatRelayMessage(u"ann", u"").Bytes()), "M\r\nann\r\n\0\0\0\0"s},
      {"relay counts code units, each written as its low 8 bits",
       std::string(ChatRelayMessage(u"b", u"\u00e5\u20ac").Bytes()),
       "M\r\nb\r\n\0\0\0\x02\xE5\xAC"s},
      {"welcome list to bob after ann",
       std::string(NameListMessage(u"LF", u"bob", {u"ann", u"bob"}).Bytes()),
       "\x4C\x46\x0D\x0A\x62\x6F\x62\x0D\x0A\x61\x6E\x6E\x0D\x0A\x62\x6F\x62\x0D\x0A\x40\x0D\x0A"s},
      {"log-out to the last user: a list of one",
       std::string(NameListMessage(u"LD", u"ann", {u"bob"}).Bytes()), "LD\r\nann\r\nbob\r\n@\r\n"s},
      {"log-out of the last user: an empty list",
       std::string(NameListMessage(u"LD", u"ann", {}).Bytes()), "LD\r\nann\r\n@\r\n"s},
  };
  // SCOPED_TRACE names the failing case, because all cases share one EXPECT_EQ.
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace
}  // namespace tollos
