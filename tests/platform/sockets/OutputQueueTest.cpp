// Output queues: shared messages queued from any thread, sent by the connection's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "ServerHarness.h"
#include "sockets/IdBroadcastLock.h"
#include "sockets/IdMessageBytes.h"
#include "sockets/IdSendList.h"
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
        TIdSendList wakes;
        lock.Enter();
        TIdMessageBytes message = Numbered(next++);
        for (TIdContext* context : contexts)
          EXPECT_TRUE(context->Connection->IOHandler->WriteQueued(message, wakes));
        lock.Leave();
        wakes.Send();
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

TEST(OutputQueue, TheOwnerIsWokenOnceWhenItsQueueFillsAndOnlyWhenTheListIsSent) {
  ServerHarness harness;
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  ASSERT_TRUE(harness.WaitUntilAllAsleep()) << "the owner never waited in its line read";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TIdSendList wakes;
    TIdMessageBytes first = Numbered(1);
    TIdMessageBytes second = Numbered(2);
    ASSERT_TRUE(io->WriteQueued(first, wakes));
    EXPECT_FALSE(wakes.Empty()) << "the queue went from empty to non-empty";
    TIdSendList later;
    ASSERT_TRUE(io->WriteQueued(second, later));
    EXPECT_TRUE(later.Empty()) << "no second wake-up for a queue that is not empty";
    EXPECT_TRUE(peer.Silent(300ms)) << "nothing is sent before the wake-up";
    EXPECT_EQ(io->QueuedBytes(), first.Size() + second.Size());
    wakes.Send();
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
    TIdSendList wakes;
    for (TIdContext* context : contexts)
      ASSERT_TRUE(context->Connection->IOHandler->WriteQueued(message, wakes));
    wakes.Send();
    // Each queue was empty before this round, so each owner needs this round's wake-up.
    const std::string expected(message.Bytes());
    for (int i = 0; i < kConnections; ++i)
      ASSERT_EQ(peers[i].Receive(expected.size(), 2s), expected) << i;
  }
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

// A flood slows at its sender: each line the sender's handler reads makes it queue a large
// message to one recipient, then hold its reads behind the queues it filled. A reader that
// keeps pace holds the sender back and gets everything; one that takes nothing holds nobody
// back and meets the queue limit.
struct FloodFixture {
  static constexpr std::size_t kChunk = 64 * 1024;
  std::atomic<TIdContext*> recipient{nullptr};
  std::atomic<int> relayed{0};
  std::atomic<int> refused{0};
  std::atomic<std::size_t> mostQueued{0};  // the recipient's queue, after a write it took
  // The recipient's handler outlives the sender's, which writes to its connection.
  std::promise<void> senderEnded;
  std::shared_future<void> senderGone = senderEnded.get_future().share();
  ServerHarness harness{[this](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    if (io->ReadLn() == u"send") {
      struct Ended {
        std::promise<void>& promise;
        ~Ended() { promise.set_value(); }
      } ended{senderEnded};
      for (;;) {
        if (io->ReadLn().empty()) continue;
        TIdMessageBytes chunk;
        chunk.AddString(String(kChunk, u'r'));
        TIdSendList sends;
        TIdIOHandler& to = *recipient.load()->Connection->IOHandler;
        if (to.WriteQueued(chunk, sends)) {
          mostQueued = std::max(mostQueued.load(), to.QueuedBytes());
        } else {
          ++refused;
        }
        sends.Send();
        io->HoldReadsBehind(sends);
        ++relayed;
      }
    }
    try {
      for (;;) io->ReadLn();
    } catch (const EIdException&) {
    }
    senderGone.wait();
  }};

  // Connects the recipient (receive buffer as given) and the sender; the sender's lines
  // each fill one receive of its handler, so every line is a pass of its own.
  std::optional<RawPeer> sender;
  RawPeer Connect(int receiveBuffer) {
    RawPeer reader = RawPeer::Connect("127.0.0.1", harness.Port(), receiveBuffer);
    reader.Send("read\n");
    TIdContext* found = nullptr;
    for (int i = 0; i < 500 && found == nullptr; ++i) {
      for (TIdContext* context : harness.WaitForContexts(1))
        if (context->Binding->PeerPort == reader.LocalPort()) found = context;
      if (found == nullptr) std::this_thread::sleep_for(10ms);
    }
    recipient = found;
    sender.emplace(RawPeer::Connect("127.0.0.1", harness.Port()));
    sender->Send("send\n");
    return reader;
  }
  static std::string Line() { return std::string(4000, 'x') + "\n"; }
};

TEST(OutputQueue, AFloodIsHeldBackAtItsSenderWhileItsReaderKeepsPace) {
  constexpr int kLines = static_cast<int>(3 * IdOutputQueueLimit / FloodFixture::kChunk);
  FloodFixture flood;
  RawPeer reader = flood.Connect(0);
  ASSERT_NE(flood.recipient.load(), nullptr);
  std::thread sending([&] {
    for (int i = 0; i < kLines; ++i)
      if (!flood.sender->TrySend(FloodFixture::Line())) return;
  });
  // About 16 MB/s: far above the floor, far below what the sender could queue.
  std::size_t received = 0;
  const std::size_t total = std::size_t{kLines} * (FloodFixture::kChunk);
  while (received < total) {
    std::string got = reader.Receive(32 * 1024, 10s);
    if (got.empty()) break;
    received += got.size();
    std::this_thread::sleep_for(2ms);
  }
  sending.join();
  EXPECT_EQ(received, total) << "the reader got everything";
  EXPECT_EQ(flood.refused.load(), 0) << "and was never cut";
  EXPECT_EQ(flood.relayed.load(), kLines);
  flood.harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

TEST(OutputQueue, AReaderThatTakesNothingHoldsNoSenderBackAndMeetsTheQueueLimit) {
  constexpr int kLines = static_cast<int>(2 * IdOutputQueueLimit / FloodFixture::kChunk);
  FloodFixture flood;
  RawPeer stalled = flood.Connect(4096);
  ASSERT_NE(flood.recipient.load(), nullptr);
  for (int i = 0; i < kLines; ++i) ASSERT_TRUE(flood.sender->TrySend(FloodFixture::Line())) << i;
  auto giveUp = Clock::now() + 60s;
  while (flood.relayed.load() < kLines && Clock::now() < giveUp) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(flood.relayed.load(), kLines);
  // Held back, the queue would have stopped near IdHoldBackBytes and met the stall bound.
  EXPECT_GT(flood.mostQueued.load(), IdOutputQueueLimit - 2 * FloodFixture::kChunk)
      << "the sender was held back for a reader that takes nothing";
  EXPECT_GT(flood.refused.load(), 0) << "the reader that takes nothing met the queue limit";
  EXPECT_TRUE(stalled.WaitForClose(10s));
  flood.harness.Stop();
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
    TIdSendList sends;
    lock.Run(*io, sends, [] {});
    for (;;) io->ReadLn();
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  lock.Enter();
  peer.Send("go\n");
  while (!waiting) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(WaitUntilAsleepIn(harness.Threads().at(0), kPollCalls))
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
      TIdSendList sends;
      lock.Run(*io, sends, [&] {
        long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      });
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
  ASSERT_TRUE(harness.WaitUntilAllAsleep(kPollCalls)) << "a thread never waited for the lock";
  lock.Leave();
  auto giveUp = Clock::now() + 20s;
  while (finished < kConnections && Clock::now() < giveUp) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(finished.load(), kConnections);
  lock.Enter();
  EXPECT_EQ(counter, long{kConnections} * kRounds);
  lock.Leave();
  harness.Stop();  // before the peers close, so no handler ends under the test's feet
}

// Queues 64 KiB messages to io's own queue until it holds well past the pause on reading (so
// bytes the system takes late cannot end it before a check); queued counts their bytes.
void QueuePastTheOwnPause(TIdIOHandler& io, const idsockets_detail::SocketCore& core,
                          std::size_t& queued) {
  while (core.Pending() <= IdOwnQueueReadPause + 1024 * 1024 && queued < 64 * 1024 * 1024) {
    TIdMessageBytes message;
    message.AddString(String(64 * 1024, u'p'));
    ASSERT_TRUE(io.WriteQueued(message));
    queued += message.Size();
    std::this_thread::sleep_for(1ms);
  }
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
  ASSERT_NO_FATAL_FAILURE(QueuePastTheOwnPause(*io, *core, queued));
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

// The owner sleeps with its reads paused while another thread holds the send; when that
// thread sends the queue down, the owner must read again at once, not at its next time-out.
TEST(OutputQueue, ReadsPausedForALongOwnQueueGoOnAsSoonAsAnotherThreadSendsItDown) {
  std::atomic<int> linesRead{0};
  ServerHarness harness([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    io->SetReadTimeout(60000);  // a missed wake-up shows as a wait of seconds
    for (;;) {
      if (!io->ReadLn().empty()) ++linesRead;
    }
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port(), 8192);
  TIdIOHandler* io = harness.WaitForContexts(1).at(0)->Connection->IOHandler;
  auto core = idsockets_detail::Access::Core(*io);
  std::size_t queued = 0;
  ASSERT_NO_FATAL_FAILURE(QueuePastTheOwnPause(*io, *core, queued));
  // A direct write holds the send until the peer reads: the owner finds the send taken.
  auto direct = std::async(std::launch::async, [&] { io->Write(u"d"); });
  std::this_thread::sleep_for(300ms);
  std::string drained = peer.Receive(queued + 1, 20s);
  ASSERT_EQ(drained.size(), queued + 1);
  direct.get();
  peer.Send("line\n");
  const auto sent = Clock::now();
  while (linesRead == 0 && Clock::now() - sent < 20s) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(linesRead, 1);
  EXPECT_LT(Clock::now() - sent, 2500ms) << "the owner slept on after its queue was sent down";
  harness.Stop();
}

}  // namespace
