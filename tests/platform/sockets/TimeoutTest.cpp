// Read time-outs: every kind of read that stalls, with a short time-out of the handler's, and
// the real 5000 ms default waited out once. The real write-stall bound is waited out once too,
// by a queued write (OutputQueueTest).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ConnectedPair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kShort = 300ms;

// A wait that must last the time-out; the upper bound, far below the default, shows it was
// the handler's own time-out and not the default.
void ExpectShortTimeOut(Clock::duration waited) {
  EXPECT_GE(waited, kShort);
  EXPECT_LT(waited, 4s);
}

struct StalledConnection : ConnectedPair {
  StalledConnection() { io().SetReadTimeout(static_cast<int>(kShort.count())); }
};

TEST(ReadTimeOut, ALineThatStallsYieldsTheEmptyLineAndKeepsItsBytes) {
  StalledConnection pair;
  pair.peer->Send("bo");
  auto start = Clock::now();
  EXPECT_EQ(pair.io().ReadLn(), u"");
  ExpectShortTimeOut(Clock::now() - start);
  pair.peer->Send("b\r\n");
  EXPECT_EQ(pair.io().ReadLn(), u"bob") << "the bytes before the pause start the next line";
}

TEST(ReadTimeOut, ACountThatStallsFails) {
  StalledConnection pair;
  pair.peer->Send(Hex("00 00"));
  auto start = Clock::now();
  EXPECT_THROW(pair.io().ReadInt32(), EIdReadTimeout);
  ExpectShortTimeOut(Clock::now() - start);
}

TEST(ReadTimeOut, ATextThatStallsFails) {
  StalledConnection pair;
  pair.peer->Send("He");
  auto start = Clock::now();
  EXPECT_THROW(pair.io().ReadString(3), EIdReadTimeout);
  ExpectShortTimeOut(Clock::now() - start);
}

// The one real wait: the default time-out a connection reads with.
TEST(RealTimeOut, ASilentPeerGivesTheEmptyLineOncePerTimeOut) {
  ConnectedPair pair;
  ASSERT_EQ(pair.io().ReadTimeout(), 5000);
  auto start = Clock::now();
  EXPECT_EQ(pair.io().ReadLn(), u"");
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, 5000ms);
  EXPECT_LT(waited, 9s) << "once, not twice";
  EXPECT_TRUE(pair.client.Connected());
}

}  // namespace
