// Output queues: shared messages queued from any thread, sent by the connection's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "ServerHarness.h"
#include "sockets/IdBroadcastLock.h"
#include "sockets/IdMessageBytes.h"
#include "sockets/IdWakeList.h"
#include "sockets/SocketCore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A relay-shaped message whose name line carries its place in the total order.
TIdMessageBytes Numbered(int sequence) {
  TIdMessageBytes message;
  message.AddLine(u"M");
  std::string number = std::to_string(sequence);
  message.AddLine(String(number.begin(), number.end()));
  String text(static_cast<std::size_t>(sequence % 37), u'a' + static_cast<char16_t>(sequence % 26));
  message.AddInt32(static_cast<std::int32_t>(text.size()));
  message.AddString(text);
  return message;
}

// Parses what Numbered() produced; returns the sequence numbers in wire order, or stops at
// the first malformed message.
std::vector<int> ParseNumbered(const std::string& wire, bool& whole) {
  std::vector<int> sequence;
  std::size_t at = 0;
  whole = true;
  while (at < wire.size()) {
    if (wire.compare(at, 3, "M\r\n") != 0) break;
    std::size_t end = wire.find("\r\n", at + 3);
    if (end == std::string::npos) break;
    int number = std::stoi(wire.substr(at + 3, end - at - 3));
    at = end + 2;
    if (at + 4 > wire.size()) break;
    std::size_t count = (std::size_t{static_cast<unsigned char>(wire[at])} << 24) |
                        (std::size_t{static_cast<unsigned char>(wire[at + 1])} << 16) |
                        (std::size_t{static_cast<unsigned char>(wire[at + 2])} << 8) |
                        std::size_t{static_cast<unsigned char>(wire[at + 3])};
    at += 4;
    std::string expected(static_cast<std::size_t>(number % 37),
                         static_cast<char>('a' + number % 26));
    if (count != expected.size() || wire.compare(at, count, expected) != 0) break;
    at += count;
    sequence.push_back(number);
  }
  whole = at == wire.size();
  return sequence;
}

TEST(OutputQueue, MessagesFromManyThreadsArriveWholeAndInQueueOrderEverywhere) {
  constexpr int kConnections = 12;
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 400;
  ServerHarness harness;
  std::vector<RawPeer> peers;
  for (int i = 0; i < kConnections; ++i)
    peers.push_back(RawPeer::Connect("127.0.0.1", harness.Port()));
  std::vector<TIdContext*> contexts = harness.WaitForContexts(kConnections);
  ASSERT_EQ(contexts.size(), std::size_t{kConnections});

  std::size_t totalBytes = 0;
  for (int i = 0; i < kProducers * kPerProducer; ++i) totalBytes += Numbered(i).Size();
  TIdBroadcastLock lock;
  int next = 0;  // guarded by lock
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      for (int i = 0; i < kPerProducer; ++i) {
        TIdWakeList wakes;
        lock.Enter();
        TIdMessageBytes message = Numbered(next++);
        for (TIdContext* context : contexts)
          EXPECT_TRUE(context->Connection->IOHandler->WriteQueued(message, wakes));
        lock.Leave();
        wakes.Flush();
      }
    });
  }
  std::vector<std::string> received(kConnections);
  std::vector<std::thread> readers;
  for (int i = 0; i < kConnections; ++i) {
    readers.emplace_back([&, i] { received[i] = peers[i].Receive(totalBytes, 10s); });
  }
  for (auto& producer : producers) producer.join();
  for (auto& reader : readers) reader.join();

  std::vector<int> expected(kProducers * kPerProducer);
  for (int i = 0; i < kProducers * kPerProducer; ++i) expected[i] = i;
  for (int i = 0; i < kConnections; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(received[i].size(), totalBytes);
    EXPECT_TRUE(peers[i].Silent(20ms)) << "and nothing more";
    bool whole = false;
    EXPECT_EQ(ParseNumbered(received[i], whole), expected);
    EXPECT_TRUE(whole);
  }
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(OutputQueue, TheOwnerIsWokenOnceWhenItsQueueFillsAndOnlyWhenTheListIsFlushed) {
  ServerHarness harness;
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  ASSERT_TRUE(harness.WaitUntilAllAsleep()) << "the owner never waited in its line read";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TIdWakeList wakes;
    TIdMessageBytes first = Numbered(1);
    TIdMessageBytes second = Numbered(2);
    ASSERT_TRUE(io->WriteQueued(first, wakes));
    EXPECT_FALSE(wakes.Empty()) << "the queue went from empty to non-empty";
    TIdWakeList later;
    ASSERT_TRUE(io->WriteQueued(second, later));
    EXPECT_TRUE(later.Empty()) << "no second wake-up for a queue that is not empty";
    EXPECT_TRUE(peer.Silent(300ms)) << "nothing is sent before the wake-up";
    EXPECT_EQ(io->QueuedBytes(), first.Size() + second.Size());
    wakes.Flush();
    std::string expected = std::string(first.Bytes()) + std::string(second.Bytes());
    EXPECT_EQ(peer.Receive(expected.size(), 1s), expected);
    // The owner counts the bytes as sent just after the peer may already have them.
    auto until = Clock::now() + 1s;
    while (io->QueuedBytes() != 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(io->QueuedBytes(), 0u);
  }
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(OutputQueue, ALongWakeListWakesEveryOwnerEveryTime) {
  // Long enough for the list to be split among helper threads.
  constexpr int kConnections = 120;
  constexpr int kRounds = 10;
  ServerHarness harness;
  std::vector<RawPeer> peers;
  for (int i = 0; i < kConnections; ++i)
    peers.push_back(RawPeer::Connect("127.0.0.1", harness.Port()));
  std::vector<TIdContext*> contexts = harness.WaitForContexts(kConnections);
  ASSERT_EQ(contexts.size(), std::size_t{kConnections});
  ASSERT_TRUE(harness.WaitUntilAllAsleep()) << "an owner never waited in its line read";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    TIdMessageBytes message = Numbered(round);
    TIdWakeList wakes;
    for (TIdContext* context : contexts)
      ASSERT_TRUE(context->Connection->IOHandler->WriteQueued(message, wakes));
    wakes.Flush();
    // Each queue was empty before this round, so each owner needs this round's wake-up.
    const std::string expected(message.Bytes());
    for (int i = 0; i < kConnections; ++i)
      ASSERT_EQ(peers[i].Receive(expected.size(), 2s), expected) << i;
  }
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

// A sender that waits for its readers after each broadcast is slowed to a slow reader's pace
// instead of passing the queue limit and cutting it; a reader that takes nothing costs each
// wait little.
TEST(OutputQueue, WaitingForReadersSlowsTheSenderInsteadOfCuttingASlowReader) {
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kTotal = 3 * IdOutputQueueLimit;
  ServerHarness harness;
  RawPeer sender = RawPeer::Connect("127.0.0.1", harness.Port());
  RawPeer slow = RawPeer::Connect("127.0.0.1", harness.Port());
  RawPeer stalled = RawPeer::Connect("127.0.0.1", harness.Port(), 4096);
  std::vector<TIdContext*> accepted = harness.WaitForContexts(3);
  ASSERT_EQ(accepted.size(), 3u);
  // In the order the peers connected.
  std::vector<TIdContext*> contexts;
  for (const RawPeer* peer : {&sender, &slow, &stalled}) {
    for (TIdContext* context : accepted)
      if (context->Binding->PeerPort == peer->LocalPort()) contexts.push_back(context);
  }
  ASSERT_EQ(contexts.size(), 3u);
  TIdContext& own = *contexts[0];

  // About 16 MB/s: far slower than the queue is filled.
  std::atomic<std::size_t> received{0};
  std::thread reader([&] {
    while (received < kTotal) {
      std::string got = slow.Receive(32 * 1024, 10s);
      if (got.empty()) return;
      received += got.size();
      std::this_thread::sleep_for(2ms);
    }
  });
  for (std::size_t sent = 0; sent < kTotal; sent += kChunk) {
    TIdMessageBytes message;
    message.AddString(String(kChunk, u'r'));
    TIdWakeList wakes;
    ASSERT_TRUE(contexts[1]->Connection->IOHandler->WriteQueued(message, wakes)) << sent;
    wakes.Flush();
    wakes.WaitForReaders(own);
  }
  reader.join();
  EXPECT_EQ(received.load(), kTotal) << "the slow reader got everything";

  Clock::duration longest{};
  bool refused = false;
  for (std::size_t sent = 0; sent < 2 * IdOutputQueueLimit && !refused; sent += kChunk) {
    TIdMessageBytes message;
    message.AddString(String(kChunk, u's'));
    TIdWakeList wakes;
    refused = !contexts[2]->Connection->IOHandler->WriteQueued(message, wakes);
    wakes.Flush();
    const auto start = Clock::now();
    wakes.WaitForReaders(own);
    longest = std::max(longest, Clock::now() - start);
  }
  EXPECT_TRUE(refused) << "the reader that takes nothing meets the queue limit";
  EXPECT_LT(longest, std::chrono::milliseconds(IdSlowReaderWait) + 500ms);
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(OutputQueue, AQueuedMessageGoesBeforeALaterDirectWrite) {
  ServerHarness harness([](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    TIdMessageBytes queued = Numbered(7);
    io->WriteQueued(queued);
    io->WriteLn(u"direct");
    for (;;) io->ReadLn();
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  std::string expected = std::string(Numbered(7).Bytes()) + "direct\r\n";
  EXPECT_EQ(peer.Receive(expected.size()), expected);
}

TEST(OutputQueue, BytesAreFrozenOnceQueued) {
  ServerHarness harness;
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  TIdMessageBytes message;
  message.AddLine(u"LA");
  ASSERT_TRUE(io->WriteQueued(message));
  EXPECT_THROW(message.AddLine(u"late"), std::logic_error);
  EXPECT_EQ(peer.Receive(4), "LA\r\n");
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

// Queues 64 KiB messages to a peer that never reads; returns how long the slowest call took.
struct Flood {
  Clock::duration slowest{};
  std::size_t accepted = 0;
  bool refused = false;
};
Flood QueueUntilRefused(TIdIOHandler& io, std::size_t maxMessages) {
  Flood flood;
  TIdMessageBytes chunk;
  chunk.AddString(String(64 * 1024, u'q'));
  std::string bytes(chunk.Bytes());
  for (std::size_t i = 0; i < maxMessages; ++i) {
    TIdMessageBytes message;
    message.AddString(String(64 * 1024, u'q'));
    auto start = Clock::now();
    bool queued = io.WriteQueued(message);
    flood.slowest = std::max(flood.slowest, Clock::now() - start);
    if (!queued) {
      flood.refused = true;
      break;
    }
    ++flood.accepted;
  }
  return flood;
}

TEST(OutputQueue, APeerThatNeverReadsIsClosedAtTheQueueLimitWhileTheQueuerNeverBlocks) {
  ServerHarness harness;
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port(), 8192);
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  Flood flood = QueueUntilRefused(*io, 4096);  // up to 256 MiB offered
  EXPECT_TRUE(flood.refused);
  EXPECT_GE(flood.accepted * 64 * 1024, IdOutputQueueLimit) << "the limit counts unsent bytes only";
  EXPECT_LT(flood.slowest, 100ms);
  EXPECT_TRUE(harness.WaitForEnded(1, 2s)) << "the connection's own read failed with the close";
  EXPECT_TRUE(peer.WaitForClose());
}

TEST(OutputQueue, APeerThatTakesNothingFor5000msIsClosedWhileTheQueuerNeverBlocks) {
  // The handler outlives its closed connection until the test is done with the handler's
  // I/O, so the test's last use of it comes before the connection is freed.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  struct Release {
    std::promise<void>* promise;
    ~Release() { Now(); }
    void Now() {
      if (promise != nullptr) promise->set_value();
      promise = nullptr;
    }
  };
  ServerHarness harness([released](TIdContext& context) {
    try {
      for (;;) context.Connection->IOHandler->ReadLn();
    } catch (const EIdException&) {
    }
    released.wait();
  });
  Release releaseOnExit{&release};
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port(), 8192);
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  auto core = idsockets_detail::Access::Core(*io);  // outlives the connection's context
  // Fill the system's buffers until bytes wait in the queue, staying far below its limit.
  Clock::duration slowest{};
  bool waiting = false;
  for (int i = 0; i < 4096 && !waiting; ++i) {
    TIdMessageBytes message;
    message.AddString(String(16 * 1024, u's'));
    auto start = Clock::now();
    ASSERT_TRUE(io->WriteQueued(message));
    slowest = std::max(slowest, Clock::now() - start);
    waiting = core->Pending() >= 256 * 1024;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(waiting) << "the peer's buffers never filled";
  EXPECT_LT(slowest, 100ms);
  // The system may still take a few bytes late; the bound counts from the last byte taken.
  std::size_t pending = core->Pending();
  auto lastTaken = Clock::now();
  auto giveUp = lastTaken + 30s;
  while (!core->IsClosed() && Clock::now() < giveUp) {
    if (core->Pending() != pending) {
      pending = core->Pending();
      lastTaken = Clock::now();
    }
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(core->IsClosed());
  releaseOnExit.Now();
  auto waited = Clock::now() - lastTaken;
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 6500ms);
  EXPECT_LT(pending, IdOutputQueueLimit) << "closed by the time bound, not the size limit";
  EXPECT_TRUE(harness.WaitForEnded(1, 2s));
  EXPECT_TRUE(peer.WaitForClose());
}

TEST(OutputQueue, AThreadWaitingForTheBroadcastLockKeepsSendingItsOwnQueue) {
  TIdBroadcastLock lock;
  std::atomic<bool> waiting{false};  // past its reads: what it sleeps in now is the lock's wait
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    while (io->ReadLn() != u"go") {
    }
    waiting = true;
    lock.Enter(context);
    lock.Leave();
    for (;;) io->ReadLn();
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  lock.Enter();
  peer.Send("go\n");
  while (!waiting) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(WaitUntilAsleepIn(harness.Threads().at(0), kLockCalls))
      << "it never waited for the lock";
  TIdMessageBytes message = Numbered(5);
  ASSERT_TRUE(io->WriteQueued(message));
  EXPECT_EQ(peer.Receive(message.Size(), 1s), std::string(message.Bytes()))
      << "sent while the owner still waits for the lock";
  lock.Leave();
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(OutputQueue, ConnectionsWaitingForTheBroadcastLockAreEachHandedItInTurn) {
  // Many own-thread waiters at once: every release must reach one of them, and the lock must
  // still exclude. A plain counter shows a lost exclusion; the handler's end shows a lost hand-off.
  constexpr int kConnections = 24;
  constexpr int kRounds = 200;
  TIdBroadcastLock lock;
  long counter = 0;  // guarded by lock
  std::atomic<int> finished{0};
  std::atomic<int> past{0};  // threads past their reads: what they sleep in now is the lock's wait
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    while (io->ReadLn() != u"go") {
    }
    ++past;
    for (int i = 0; i < kRounds; ++i) {
      lock.Enter(context);
      long seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
      lock.Leave();
    }
    ++finished;
    for (;;) io->ReadLn();
  });
  std::vector<RawPeer> peers;
  for (int i = 0; i < kConnections; ++i)
    peers.push_back(RawPeer::Connect("127.0.0.1", harness.Port()));
  harness.WaitForContexts(kConnections);
  lock.Enter();  // all of them start while it is held, so they queue up as waiters
  for (RawPeer& peer : peers) peer.Send("go\n");
  auto allPast = Clock::now() + 10s;
  while (past < kConnections && Clock::now() < allPast) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(past.load(), kConnections);
  ASSERT_TRUE(harness.WaitUntilAllAsleep(kLockCalls)) << "a thread never waited for the lock";
  lock.Leave();
  auto giveUp = Clock::now() + 20s;
  while (finished < kConnections && Clock::now() < giveUp) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(finished.load(), kConnections);
  lock.Enter();
  EXPECT_EQ(counter, long{kConnections} * kRounds);
  lock.Leave();
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(OutputQueue, ALongOwnQueuePausesReadingUntilItDrains) {
  std::atomic<int> linesRead{0};
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    for (;;) {
      if (!io->ReadLn().empty()) ++linesRead;
    }
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port(), 8192);
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  auto core = idsockets_detail::Access::Core(*io);  // outlives the connection's context
  std::size_t queued = 0;
  // Well past the pause, so bytes the system takes late cannot end it before the check.
  while (core->Pending() <= IdOwnQueueReadPause + 1024 * 1024 && queued < 64 * 1024 * 1024) {
    TIdMessageBytes message;
    message.AddString(String(64 * 1024, u'p'));
    ASSERT_TRUE(io->WriteQueued(message));
    queued += message.Size();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GT(core->Pending(), IdOwnQueueReadPause);
  peer.Send("line\n");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(linesRead, 0) << "input waits while the own queue is long";
  std::string drained = peer.Receive(queued, 10s);  // the peer reads again
  EXPECT_EQ(drained.size(), queued);
  for (int i = 0; i < 500 && (linesRead == 0 || core->Pending() != 0); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(core->Pending(), 0u);
  EXPECT_EQ(linesRead, 1);
  EXPECT_FALSE(core->IsClosed());
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

}  // namespace
