// A post whose count is below 1 carries the empty text: it is relayed with the count 0 and
// nothing after it, whatever count came in. Checked on the raw bytes, since a reader that
// takes every count below 1 for the empty text cannot tell a relayed -1 from a 0.
#include <limits>

#include "ServerFixture.h"

namespace tollos_test {
namespace {

using namespace std::string_literals;

// The relay of a text from bob, byte for byte.
std::string RelayBytes(const std::string& text) {
  return "M\r\nbob\r\n"s + CountBytes(static_cast<std::int32_t>(text.size())) + text;
}

class EmptyTextRelay : public ServerFixture {};

TEST_F(EmptyTextRelay, ACountBelowOneIsRelayedAsTheCountZeroWithNothingAfterIt) {
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(ann->ReadMessage());  // bob's "LA"
  const struct {
    const char* why;
    std::int32_t count;
    std::string after;  // bytes the sender puts right after the count
  } cases[] = {
      {"zero", 0, ""},
      {"minus one", -1, ""},
      {"the smallest count", std::numeric_limits<std::int32_t>::min(), ""},
      {"minus 4096, with a text after it that is no part of the post", -4096, "Hej\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A post of one byte follows each case: its relay must come right after the count 0.
    bob->Send("MSG\r\n" + CountBytes(c.count) + c.after);
    bob->SendPost("x");
    const std::string expected = RelayBytes("") + RelayBytes("x");
    EXPECT_EQ(ann->ReadBytes(expected.size()), expected);
    EXPECT_EQ(bob->ReadBytes(expected.size()), expected) << "the sender's own copy";
  }
  EXPECT_TRUE(ann->Silent(std::chrono::milliseconds(100))) << "more was relayed than was posted";
}

}  // namespace
}  // namespace tollos_test
