// The chat's messages as bytes: what each side builds, and the client's look ahead that tells
// whether a whole reply has been received already.
#include "ChatCodec.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;
using namespace ChatCodec;

// One encoding check: the bytes a builder produced, the bytes expected, and a name that
// SCOPED_TRACE shows when they differ.
struct BytesCase {
  const char* name;
  std::string actual;
  std::string expected;
};

TEST(ChatCodec, BytesOnTheWire) {
  // The readable cases show the layout. Each message has a kind line ended by CR LF, then for a
  // relay a name line, then a 4-byte count, high byte first, followed by that many bytes. A list
  // ends with an @ line. For 4,096 characters the count bytes are 0, 0, 0x10, 0, because 0x1000 is
  // 4096. U+20AC is written as 0xAC, its low 8 bits.
  const BytesCase cases[] = {
      {"post of Hej", std::string(ChatPostMessage(u"Hej").Bytes()),
       "\x4D\x53\x47\x0D\x0A\x00\x00\x00\x03\x48\x65\x6A"s},
      {"post of the empty text: count 0 and nothing more",
       std::string(ChatPostMessage(u"").Bytes()), "MSG\r\n\0\0\0\0"s},
      {"post of two lines: CR LF inside, counted", std::string(ChatPostMessage(u"a\r\nb").Bytes()),
       "MSG\r\n\0\0\0\x04"
       "a\r\nb"s},
      {"post counts code units, each written as its low 8 bits",
       std::string(ChatPostMessage(u"\u20ac").Bytes()), "MSG\r\n\0\0\0\x01\xAC"s},
      {"post of 4,096 characters", std::string(ChatPostMessage(String(4096, u'x')).Bytes()),
       "MSG\r\n\0\0\x10\0"s + std::string(4096, 'x')},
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
  // EXPECT_EQ goes on after a mismatch, so every case is reported, not only the first that fails.
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

// Relays gathered in one message lie back to back, with no separator. An empty text adds its zero
// count and nothing more.
TEST(ChatCodec, RelaysAddedToOneMessageAreTheRelaysOneAfterAnother) {
  TIdMessageBytes both;
  AddChatRelay(both, u"ann", u"one");
  AddChatRelay(both, u"bob", u"");
  EXPECT_EQ(std::string(both.Bytes()), std::string(ChatRelayMessage(u"ann", u"one").Bytes()) +
                                           std::string(ChatRelayMessage(u"bob", u"").Bytes()));
}

struct WholeCase {
  const char* name;
  std::string reply;
};

// Each of these is read by the client without a wait once all its bytes are there, and not
// one byte earlier.
TEST(ChatCodec, AReplyIsWholeWithItsLastByteAndNotBefore) {
  // These cases cover both reply shapes. A relay ends after its count's bytes. A list ends at an @
  // line or at an empty line. A lower-case kind is read as a relay, not as a list.
  const WholeCase cases[] = {
      {"relay", "M\r\nann\r\n\0\0\0\x03Hej"s},
      {"relay of the empty text", "M\r\nann\r\n\0\0\0\0"s},
      {"relay with a negative count", "M\r\nann\r\n\xFF\xFF\xFF\xFF"s},
      {"relay of the longest text", "M\r\nann\r\n\0\0\x10\0"s + std::string(4096, 'x')},
      {"lines ended by a bare LF", "M\nann\n\0\0\0\x01x"s},
      {"an unknown kind reads a counted text", "X\r\nann\r\n\0\0\0\x02hi"s},
      {"a list kind in lower case is not a list", "lf\r\nann\r\n\0\0\0\x01x"s},
      {"welcome list", "LF\r\nbob\r\nann\r\nbob\r\n@\r\n"s},
      {"empty list", "LD\r\nann\r\n@\r\n"s},
      {"list ended by an empty line", "LA\r\nbob\r\nann\r\n\r\n"s},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every proper prefix must read as not whole. For the relay of Hej (15 bytes) that means sizes
    // 0 through 14, and only size 15 is whole.
    for (std::size_t size = 0; size < c.reply.size(); ++size)
      ASSERT_FALSE(HoldsWholeReply(std::string_view(c.reply).substr(0, size))) << size;
    EXPECT_TRUE(HoldsWholeReply(c.reply));
    // What follows is the next reply's and changes nothing.
    EXPECT_TRUE(HoldsWholeReply(c.reply + "M\r\nbob"));
  }
}

// With a line limit of 16, these replies are never called whole, even with every byte present.
// Each one has an empty kind or name line, a count above 4,096, or a line over the limit.
TEST(ChatCodec, TheLookAheadLeavesDoubtfulRepliesToTheReadsThatWait) {
  const WholeCase cases[] = {
      {"an empty kind line", "\r\nM\r\nann\r\n\0\0\0\x01x"s},
      {"an empty name line", "M\r\n\r\n\0\0\0\x01x"s},
      {"a count above the longest text", "M\r\nann\r\n\0\0\x10\x01"s + std::string(4097, 'x')},
      {"a name line over the limit", "M\r\n" + std::string(17, 'n') + "\r\n\0\0\0\x01x"s},
      {"a list line over the limit", "LF\r\nann\r\n" + std::string(17, 'n') + "\r\n@\r\n"s},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit counts the CR. Seventeen n's and a CR make 18 bytes, which is over 16.
    EXPECT_FALSE(HoldsWholeReply(c.reply, 16));
  }
  // At the limit exactly, the CR counted, the line is read.
  EXPECT_TRUE(HoldsWholeReply("M\r\n" + std::string(15, 'n') + "\r\n\0\0\0\x01x"s, 16));
}

}  // namespace
