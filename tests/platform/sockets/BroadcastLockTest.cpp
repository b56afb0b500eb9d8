// The broadcast lock: sections handed to its holder run alone, once each, in one order that
// every connection sees, and a thread waiting for them keeps its own queue moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RawPeer.h"
#include "ServerHarness.h"
#include "sockets/IdBroadcastLock.h"
#include "sockets/IdGlobal.h"
#include "sockets/IdMessageBytes.h"
#include "sockets/IdSendList.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "M", then the sequence number as the name line, then an empty counted text.
TIdMessageBytes Sequenced(int sequence) {
  TIdMessageBytes message;
  message.AddLine(u"M");
  std::string number = std::to_string(sequence);
  message.AddLine(String(number.begin(), number.end()));
  message.AddInt32(0);
  return message;
}

std::vector<int> ParseSequenced(const std::string& wire) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at + 3 <= wire.size() && wire.compare(at, 3, "M\r\n") == 0) {
    std::size_t end = wire.find("\r\n", at + 3);
    if (end == std::string::npos || end + 6 > wire.size()) break;
    numbers.push_back(std::stoi(wire.substr(at + 3, end - at - 3)));
    at = end + 6;  // CR LF and the count 0
  }
  return numbers;
}

std::size_t SequencedBytes(int count) {
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += Sequenced(i).Size();
  return bytes;
}

TEST(BroadcastLock, HandedOverSectionsRunAloneOnceEachInTheOrderEveryConnectionSees) {
  constexpr int kConnections = 12;
  constexpr int kRounds = 150;
  constexpr int kEnterRounds = 30;  // a thread in Enter() mixed in: it must get its turns
  constexpr int kTotal = kConnections * kRounds + kEnterRounds;
  TIdBroadcastLock lock;
  int next = 0;                         // guarded by lock
  std::vector<TIdContext*> recipients;  // guarded by lock
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> finished{0};
  auto broadcast = [&](TIdSendList& wakes) {
    if (inside.fetch_add(1) != 0) ++overlaps;
    TIdMessageBytes message = Sequenced(next++);
    for (TIdContext* context : recipients)
      context->Connection->IOHandler->WriteQueued(message, wakes);
    inside.fetch_sub(1);
  };
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    while (io->ReadLn() != u"go") {
    }
    for (int i = 0; i < kRounds; ++i) {
      TIdSendList wakes;
      lock.Run(*context.Connection->IOHandler, wakes, [&] { broadcast(wakes); });
      EXPECT_TRUE(wakes.Empty()) << "the wake-ups are sent by Run, after the lock";
    }
    ++finished;
    for (;;) io->ReadLn();
  });
  std::vector<RawPeer> peers;
  for (int i = 0; i < kConnections; ++i) {
    harness.WaitForContexts(static_cast<std::size_t>(i));
    peers.push_back(RawPeer::Connect("127.0.0.1", harness.Port()));
  }
  recipients = harness.WaitForContexts(kConnections);
  ASSERT_EQ(recipients.size(), std::size_t{kConnections});
  for (RawPeer& peer : peers) peer.Send("go\n");
  for (int i = 0; i < kEnterRounds; ++i) {
    TIdSendList wakes;
    lock.Enter();
    broadcast(wakes);
    lock.Leave();
    wakes.Send();
  }
  const std::size_t expectedBytes = SequencedBytes(kTotal);
  for (int i = 0; i < kConnections; ++i) {
    SCOPED_TRACE(i);
    std::vector<int> numbers = ParseSequenced(peers[i].Receive(expectedBytes, 20s));
    ASSERT_EQ(numbers.size(), std::size_t{kTotal});
    for (int k = 0; k < kTotal; ++k) ASSERT_EQ(numbers[k], k) << "at " << k;
  }
  auto giveUp = Clock::now() + 20s;
  while (finished < kConnections && Clock::now() < giveUp) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(finished.load(), kConnections);
  EXPECT_EQ(overlaps.load(), 0);
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(BroadcastLock, ASectionRunsOnlyOnceTheHolderLetsGoAndItsErrorReachesItsCaller) {
  TIdBroadcastLock lock;
  std::atomic<bool> calling{false};
  std::atomic<int> ran{0};
  std::atomic<bool> caught{false};
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    while (io->ReadLn() != u"go") {
    }
    calling = true;
    TIdSendList wakes;
    try {
      lock.Run(*context.Connection->IOHandler, wakes, [&] {
        ++ran;
        throw std::runtime_error("section failed");
      });
    } catch (const std::runtime_error& error) {
      caught = std::string(error.what()) == "section failed";
    }
    for (;;) io->ReadLn();
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  harness.WaitForContexts(1);
  lock.Enter();
  peer.Send("go\n");
  while (!calling) std::this_thread::sleep_for(1ms);
  // It sleeps once it has handed its section over.
  ASSERT_TRUE(WaitUntilAsleepIn(harness.Threads().at(0), kPollCalls)) << "it never waited in Run";
  EXPECT_EQ(ran.load(), 0) << "ran while the lock was held";
  lock.Leave();
  auto giveUp = Clock::now() + 10s;
  while (!caught && Clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(caught.load());
  EXPECT_EQ(ran.load(), 1);
  // The lock is free again: an error in a section does not keep it.
  auto entered = std::async(std::launch::async, [&] {
    lock.Enter();
    lock.Leave();
  });
  EXPECT_EQ(entered.wait_for(10s), std::future_status::ready);
  harness.Stop();
}

TEST(BroadcastLock, AThreadWaitingInRunKeepsSendingItsOwnQueue) {
  TIdBroadcastLock lock;
  std::atomic<bool> calling{false};
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    while (io->ReadLn() != u"go") {
    }
    calling = true;
    TIdSendList wakes;
    lock.Run(*context.Connection->IOHandler, wakes, [] {});
    for (;;) io->ReadLn();
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  lock.Enter();
  peer.Send("go\n");
  while (!calling) std::this_thread::sleep_for(1ms);
  TIdMessageBytes message = Sequenced(7);
  {
    TIdSendList unsent;  // not flushed until the bytes have arrived: the waiter sends them
    ASSERT_TRUE(io->WriteQueued(message, unsent));
    EXPECT_EQ(peer.Receive(message.Size(), 2s), std::string(message.Bytes()))
        << "sent while the owner still waits for the lock";
  }
  lock.Leave();
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

// A burst handed to the holder at once is run in passes, each ending once it has queued its
// byte bound for one recipient, so that recipient's first bytes leave before the rest is run.
// Consecutive passes run on different threads (the next one on a waiting thread), so the
// longest run of sections on one thread is the longest pass.
TEST(BroadcastLock, APassEndsOnceItHasQueuedItsByteBoundForOneRecipient) {
  constexpr int kSenders = 100;
  TIdBroadcastLock lock;
  TIdContext* recipient = nullptr;
  std::vector<pid_t> ranOn;  // guarded by lock: the thread each section ran on, in order
  std::atomic<int> handing{0};
  TIdMessageBytes sample;
  sample.AddLine(u"M");
  sample.AddInt32(4000);
  sample.AddString(String(4000, u'b'));
  const std::size_t size = sample.Size();
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    if (io->ReadLn() != u"go") {
      for (;;) io->ReadLn();  // the recipient: its peer reads at the end
    }
    ++handing;
    TIdSendList sends;
    lock.Run(*io, sends, [&] {
      ranOn.push_back(CurrentThreadId());
      TIdMessageBytes message;
      message.AddLine(u"M");
      message.AddInt32(4000);
      message.AddString(String(4000, u'b'));
      recipient->Connection->IOHandler->WriteQueued(message, sends);
    });
    for (;;) io->ReadLn();
  });
  RawPeer reader = RawPeer::Connect("127.0.0.1", harness.Port());
  reader.Send("read\n");
  recipient = harness.WaitForContexts(1).at(0);
  // One at a time, so no connection waits in the listen backlog.
  std::vector<RawPeer> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(RawPeer::Connect("127.0.0.1", harness.Port()));
    ASSERT_EQ(harness.WaitForContexts(static_cast<std::size_t>(i) + 2).size(),
              static_cast<std::size_t>(i) + 2);
  }
  const std::vector<pid_t> threads = harness.Threads();
  lock.Enter();
  struct Held {  // so that a failed check below never leaves the senders waiting
    TIdBroadcastLock& lock;
    bool held = true;
    void Leave() {
      if (std::exchange(held, false)) lock.Leave();
    }
    ~Held() { Leave(); }
  } held{lock};
  for (RawPeer& sender : senders) sender.Send("go\n");
  auto giveUp = Clock::now() + 60s;
  while (handing < kSenders && Clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(handing.load(), kSenders);
  // Every sender has handed its section over once it sleeps in Run.
  for (std::size_t i = 1; i < threads.size(); ++i)
    ASSERT_TRUE(WaitUntilAsleepIn(threads[i], kPollCalls)) << "sender " << i << " never waited";
  held.Leave();
  const std::string got = reader.Receive(size * kSenders, 30s);
  ASSERT_EQ(got.size(), size * kSenders);
  lock.Enter();
  ASSERT_EQ(ranOn.size(), std::size_t{kSenders});
  std::size_t longest = 0;
  for (std::size_t at = 0; at < ranOn.size();) {
    std::size_t end = at;
    while (end < ranOn.size() && ranOn[end] == ranOn[at]) ++end;
    longest = std::max(longest, end - at);
    at = end;
  }
  lock.Leave();
  // The section that reaches the bound is the last of its pass.
  const std::size_t most = (IdMostPassBytes + size - 1) / size;
  EXPECT_LE(longest, most) << "a pass queued more than its byte bound for one recipient";
  EXPECT_GE(longest, most / 2) << "passes were cut far below their bound";
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

}  // namespace
