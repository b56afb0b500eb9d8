// The settings every chat connection takes before it reads or writes (the 8-bit text is the
// only encoding the socket layer has, so only the sizes and the time-out can be seen to change).
#include <gtest/gtest.h>

#include "ChatConnection.h"

namespace {

TEST(ChatConnection, EveryOtherValueGivesWayToTheProtocolsOwn) {
  TIdIOHandler io;
  // Far from the protocol's values, so that a setting left out shows.
  io.SetRecvBufferSize(1);
  io.SetSendBufferSize(7);
  io.SetReadTimeout(0);
  SetUpChatConnection(&io);
  EXPECT_EQ(io.RecvBufferSize(), 4096);
  EXPECT_EQ(io.SendBufferSize(), 4096);
  EXPECT_EQ(io.ReadTimeout(), 5000);
}

TEST(ChatConnection, ATestsShortReadTimeoutHoldsOnlyWhileItLives) {
  TIdIOHandler during, after;
  {
    ScopedChatReadTimeout shorter(300);
    SetUpChatConnection(&during);
    EXPECT_EQ(ChatReadTimeoutMs(), 300);
  }
  SetUpChatConnection(&after);
  EXPECT_EQ(during.ReadTimeout(), 300);
  EXPECT_EQ(after.ReadTimeout(), 5000) << "the protocol's own came back";
}

}  // namespace
