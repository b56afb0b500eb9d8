#pragma once
// The settings every chat connection takes, on both sides, before it reads or writes.
#include "sockets/IdIOHandler.h"

// 8-bit text, the protocol's receive and send sizes and its read time-out. Owner thread of the
// connection, right after it is made.
void SetUpChatConnection(TIdIOHandler* IO);

// The read time-out SetUpChatConnection gives: the protocol's, unless a test has shortened it.
int ChatReadTimeoutMs();

// A shorter read time-out for every connection set up while it lives, so that a test of a
// stalled peer waits a fraction of a second instead of the protocol's seconds. The programs
// never make one; one at a time, made and ended on the test's thread before and after its
// connections.
class ScopedChatReadTimeout {
 public:
  explicit ScopedChatReadTimeout(int Ms);
  ~ScopedChatReadTimeout();
  ScopedChatReadTimeout(const ScopedChatReadTimeout&) = delete;
  ScopedChatReadTimeout& operator=(const ScopedChatReadTimeout&) = delete;
};
