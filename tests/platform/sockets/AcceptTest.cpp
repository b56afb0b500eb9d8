// The accepting threads: errors of accept() never end listening, and threads that are slow to
// finish never hold up the next connection.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "ServerHarness.h"
#include "sockets/AcceptCall.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What accept() may report while the listening socket is fine: the network errors that Linux
// passes on from the new connection, a firewall's refusal, a signal, and want of resources.
const std::vector<int> kAcceptErrors = {
    EINTR,  ECONNABORTED, EPROTO, ENOPROTOOPT, ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH,
    ENONET, EOPNOTSUPP,   EPERM,  ETIMEDOUT,   EMFILE,   ENFILE,      ENOBUFS,   ENOMEM};

// The fake accept() fails with each of these once, last first, before it accepts for real.
std::mutex injectedMutex;  // guards injected
std::vector<int> injected;
std::atomic<int> failedCalls{0};

int FailingAccept(int listenFd, sockaddr* peer, socklen_t* peerLength, int flags) {
  {
    std::lock_guard lock(injectedMutex);
    if (!injected.empty()) {
      errno = injected.back();
      injected.pop_back();
      ++failedCalls;
      return -1;
    }
  }
  return ::accept4(listenFd, peer, peerLength, flags);
}

void Inject(const std::vector<int>& errors) {
  std::lock_guard lock(injectedMutex);
  injected.assign(errors.rbegin(), errors.rend());
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Puts the fake in place for one test and takes it out again.
class AcceptErrors : public ::testing::Test {
 protected:
  AcceptErrors() {
    failedCalls = 0;
    previous_ = idsockets_detail::ReplaceAcceptFunction(&FailingAccept);
  }
  ~AcceptErrors() override {
    Inject({});
    idsockets_detail::ReplaceAcceptFunction(previous_);
  }

 private:
  idsockets_detail::AcceptFunction previous_;
};

void Greet(TIdContext& context) {
  context.Connection->IOHandler->WriteLn(u"hello");
  context.Connection->IOHandler->ReadLn();
}

TEST_F(AcceptErrors, EveryErrorIsRetriedBeforeAndBetweenConnections) {
  Inject(kAcceptErrors);  // met at once, before the first peer comes
  ServerHarness harness(&Greet);
  ASSERT_TRUE(WaitFor([] { return failedCalls == static_cast<int>(kAcceptErrors.size()); }, 10s));
  RawPeer first = RawPeer::Connect("127.0.0.1", harness.Port());
  EXPECT_EQ(first.Receive(7), "hello\r\n");
  EXPECT_TRUE(harness.server.Active());

  // The accepting thread meets the next errors right after a real connection.
  Inject(kAcceptErrors);
  RawPeer second = RawPeer::Connect("127.0.0.1", harness.Port());
  EXPECT_EQ(second.Receive(7), "hello\r\n");
  ASSERT_TRUE(
      WaitFor([] { return failedCalls == 2 * static_cast<int>(kAcceptErrors.size()); }, 10s));
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    RawPeer next = RawPeer::Connect(host, harness.Port());
    EXPECT_EQ(next.Receive(7), "hello\r\n");
  }
}

TEST_F(AcceptErrors, GoingInactiveEndsAnAcceptingThreadThatKeepsFailing) {
  Inject(std::vector<int>(1000000, ENOBUFS));  // far more than the test lasts
  ServerHarness harness(&Greet);
  ASSERT_TRUE(WaitFor([] { return failedCalls > 3; }, 10s));
  EXPECT_TRUE(harness.server.Active());
  auto start = Clock::now();
  harness.Stop();  // joins the accepting threads: it returns only once they have ended
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_FALSE(harness.server.Active());
}

// Connection threads that linger on their way out (thread-local clean-up, a busy machine)
// until the gate opens.
std::mutex gateMutex;  // guards gateOpen, lingering
std::condition_variable gateChanged;
bool gateOpen = false;
int lingering = 0;

struct LingerAtExit {
  bool armed = false;
  ~LingerAtExit() {
    if (!armed) return;
    std::unique_lock lock(gateMutex);
    ++lingering;
    gateChanged.notify_all();
    // Bounded, so a fault cannot hang the test: the bound is far beyond its checks.
    gateChanged.wait_for(lock, 60s, [] { return gateOpen; });
  }
};

TEST(AcceptingThread, ThreadsSlowToEndNeverDelayTheNextConnection) {
  constexpr int kLeaving = 40;
  {
    std::lock_guard lock(gateMutex);
    gateOpen = false;
    lingering = 0;
  }
  ServerHarness harness([](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    if (io->ReadLn() == u"leave") {
      thread_local LingerAtExit linger;
      linger.armed = true;
      return;
    }
    io->WriteLn(u"welcome");
    io->ReadLn();
  });
  std::vector<RawPeer> leaving;
  for (int i = 0; i < kLeaving; ++i) {
    // One at a time: a burst would overflow the listen queue and wait for SYN retries.
    harness.WaitForContexts(static_cast<std::size_t>(i));
    leaving.push_back(RawPeer::Connect("127.0.0.1", harness.Port()));
    leaving.back().Send("leave\n");
  }
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, 20s, [] { return lingering == kLeaving; }));
  }
  // Every ended thread now waits to be joined; the accepting thread meets them all at the
  // next connection and must not wait for any of them.
  for (int round = 0; round < 3; ++round) {
    RawPeer next = RawPeer::Connect("127.0.0.1", harness.Port());
    next.Send("stay\n");
    EXPECT_EQ(next.Receive(9, 10s), "welcome\r\n") << "round " << round;
  }
  {
    std::lock_guard lock(gateMutex);
    gateOpen = true;
  }
  gateChanged.notify_all();
  harness.Stop();  // joins every thread, the lingering ones included
  EXPECT_EQ(harness.Ended(), std::size_t{kLeaving + 3});
}

}  // namespace
