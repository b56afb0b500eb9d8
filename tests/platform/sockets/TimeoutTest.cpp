// The real 5000 ms read waits. Each case is its own test so they run side by side. The real
// write-stall bound is waited out once, by a queued write (OutputQueueTest).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ConnectedPair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A wait that must last the protocol's time-out, and not much longer.
void ExpectOneTimeOut(Clock::duration waited) {
  EXPECT_GE(waited, 5000ms);
  EXPECT_LT(waited, 6500ms);
}

TEST(RealTimeOut, ALineThatStallsYieldsTheEmptyLineAndKeepsItsBytes) {
  ConnectedPair pair;
  ASSERT_EQ(pair.io().ReadTimeout(), 5000);
  pair.peer->Send("bo");
  auto start = Clock::now();
  EXPECT_EQ(pair.io().ReadLn(), u"");
  ExpectOneTimeOut(Clock::now() - start);
  pair.peer->Send("b\r\n");
  EXPECT_EQ(pair.io().ReadLn(), u"bob") << "the bytes before the pause start the next line";
}

TEST(RealTimeOut, ACountThatStallsFails) {
  ConnectedPair pair;
  pair.peer->Send(Hex("00 00"));
  auto start = Clock::now();
  EXPECT_THROW(pair.io().ReadInt32(), EIdReadTimeout);
  ExpectOneTimeOut(Clock::now() - start);
}

TEST(RealTimeOut, ATextThatStallsFails) {
  ConnectedPair pair;
  pair.peer->Send("He");
  auto start = Clock::now();
  EXPECT_THROW(pair.io().ReadString(3), EIdReadTimeout);
  ExpectOneTimeOut(Clock::now() - start);
}

TEST(RealTimeOut, ASilentPeerGivesTheEmptyLineOncePerTimeOut) {
  ConnectedPair pair;
  auto start = Clock::now();
  EXPECT_EQ(pair.io().ReadLn(), u"");
  ExpectOneTimeOut(Clock::now() - start);
  EXPECT_TRUE(pair.client.Connected());
}

}  // namespace
