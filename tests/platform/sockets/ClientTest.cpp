// The TCP client: host rules, connect failures and time-outs, and closes from other threads.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "ConnectedPair.h"
#include "ServerHarness.h"
#include "ThreadWaits.h"
#include "sockets/IdGlobal.h"
#include "sockets/SocketCore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Connects a client to a server listening on all addresses and returns the address the
// server saw the connection arrive at.
String ArrivedAt(const String& host) {
  // The handler writes back its own Binding->IP, the local address the accepted socket arrived at,
  // so the client reads back the address its host was turned into rather than the text it was
  // given.
  ServerHarness harness(
      [](TIdContext& context) { context.Connection->IOHandler->WriteLn(context.Binding->IP); });
  TIdTCPClient client;
  client.SetHost(host);
  client.SetPort(harness.Port());
  client.Connect();
  EXPECT_TRUE(client.Connected());
  // The one line the handler wrote, read before the harness and client go out of scope at the end
  // of this function.
  return client.IOHandler->ReadLn();
}

TEST(ClientHost, DottedDecimalIsTheAddressAndLocalhostInAnyCaseIsLoopback) {
  struct Case {
    String host;
    String address;
  };
  for (const Case& c : {Case{u"127.0.0.1", u"127.0.0.1"}, Case{u"127.0.0.10", u"127.0.0.10"},
                        Case{u"127.000.000.010", u"127.0.0.10"},  // decimal, not octal
                        Case{u"LOCALHOST", u"127.0.0.1"}, Case{u"localhost", u"127.0.0.1"},
                        Case{u"LocalHost", u"127.0.0.1"}}) {
    // The host goes into the trace as UTF-8, so a failure names the case that broke.
    SCOPED_TRACE(ToUtf8(c.host));
    EXPECT_EQ(ArrivedAt(c.host), c.address);
  }
}

TEST(ClientHost, AnyOtherNameGoesToTheSystemResolverForIPv4) {
  // gethostname gets one byte less than the array, so the zeroed last byte still ends the name if
  // it is cut short.
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The resolver's answer depends on the machine, so a name that does not resolve skips the test
  // rather than failing it.
  if (getaddrinfo(name, nullptr, &hints, &found) != 0)
    GTEST_SKIP() << "this host's name does not resolve";
  sockaddr_in first;
  // Only the first IPv4 answer is kept: the server must see exactly that address, so the client is
  // expected to use the first result.
  std::memcpy(&first, found->ai_addr, sizeof first);
  freeaddrinfo(found);
  // AddressText formats the address as dotted text, the same form the handler wrote from
  // Binding->IP.
  EXPECT_EQ(ArrivedAt(FromUtf8(name)), idsockets_detail::AddressText(&first));
}

TEST(ClientHost, HostsThatCannotBeReachedFail) {
  // 256.0.0.1 is no dotted address, so it goes to the resolver, which finds nothing.
  for (const String& host :
       {String(u"no-such-host.invalid"), String(u"256.0.0.1"), String(u"   "), String(u"")}) {
    // The blank and empty hosts must fail as an unknown host too, with the same exception type as
    // the names.
    SCOPED_TRACE(ToUtf8(host));
    TIdTCPClient client;
    client.SetHost(host);
    // No listener is needed: each case must fail while the host is being found, before any connect
    // to this port.
    client.SetPort(4080);
    EXPECT_THROW(client.Connect(), EIdHostNotFound);
    EXPECT_FALSE(client.Connected());
  }
}

TEST(ClientConnect, ARefusedConnectionFailsAtOnce) {
  std::uint16_t port;
  {
    // The listener only lives inside this block and is expected to close when the block ends, so
    // the port it chose no longer accepts and a connect to it is refused.
    RawListener closedAgain;
    port = closedAgain.Port();
  }
  TIdTCPClient client;
  client.SetHost(u"127.0.0.1");
  client.SetPort(port);
  auto start = Clock::now();
  try {
    client.Connect();
    ADD_FAILURE() << "connected to a closed port";
  } catch (const EIdSocketError& error) {
    // ErrorCode carries the system error of the failed connect, so a refusal must show as
    // ECONNREFUSED and not as a time-out.
    EXPECT_EQ(error.ErrorCode(), ECONNREFUSED);
  }
  // A refusal comes back at once, so the failure must arrive far below the 5000 ms connect
  // time-out.
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_FALSE(client.Connected());
  // Disconnect after a failed connect must neither throw nor change Connected.
  client.Disconnect();  // nothing happens on a closed connection
}

// A listener whose accept queue is full and never served: further connects get no answer.
struct Unanswering {
  Unanswering() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 0);
    socklen_t length = sizeof address;
    // sin_port was 0, so bind took a free port; getsockname reads back which one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Eight non-blocking fillers are more than a backlog of 0 takes; their connects return at once
    // instead of waiting, and the rest stay unanswered.
    for (int i = 0; i < 8; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers.push_back(filler);
    }
    // A backlog of 0 holds one connection: the queue is full once a filler is through.
    const auto deadline = Clock::now() + 10s;
    while (!AFillerIsThrough() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
  // A filler is through once poll, with a zero wait so it never blocks, shows it writable and
  // SO_ERROR reads 0, meaning its handshake finished.
  bool AFillerIsThrough() const {
    for (int filler : fillers) {
      pollfd one{filler, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      if (poll(&one, 1, 0) == 1 && getsockopt(filler, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
          error == 0)
        return true;
    }
    return false;
  }
  ~Unanswering() {
    for (int filler : fillers) close(filler);
    close(fd);
  }
  // The listening socket, never accepted on, so the fillers keep its queue full for the object's
  // lifetime.
  int fd;
  std::uint16_t port;
  std::vector<int> fillers;
};

TEST(ClientConnect, ConnectTimeOutIsSettable) {
  Unanswering server;
  TIdTCPClient client;
  client.SetHost(u"127.0.0.1");
  client.SetPort(server.port);
  // The time-out is in milliseconds: with 700, the throw must come between 700 ms and 2 s after
  // Connect starts.
  client.SetConnectTimeout(700);
  auto start = Clock::now();
  EXPECT_THROW(client.Connect(), EIdConnectTimeout);
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, 700ms);
  EXPECT_LT(waited, 2s);
  EXPECT_FALSE(client.Connected());
}

TEST(ClientConnect, TheDefaultConnectTimeOutIs5000ms) {
  Unanswering server;
  TIdTCPClient client;
  client.SetHost(u"127.0.0.1");
  client.SetPort(server.port);
  // With no SetConnectTimeout the client reports 5000, and the wait below must last at least that
  // and end within 6500 ms.
  EXPECT_EQ(client.ConnectTimeout(), 5000);
  auto start = Clock::now();
  EXPECT_THROW(client.Connect(), EIdConnectTimeout);
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, 5000ms);
  EXPECT_LT(waited, 6500ms);
}

TEST(ClientConnect, AReconnectStartsWithFreshReadStateAndTheClientsReadTimeOut) {
  RawListener listener;
  TIdTCPClient client;
  client.SetHost(u"127.0.0.1");
  client.SetPort(listener.Port());
  client.SetReadTimeout(300);
  client.Connect();
  RawPeer first(listener.Accept());
  // "partial" has no line end, so after "one" the next ReadLn waits, times out and leaves those
  // bytes in the buffer.
  first.Send("one\r\npartial");
  EXPECT_EQ(client.IOHandler->ReadLn(), u"one");
  // A read that times out returns the empty line here rather than throwing.
  EXPECT_EQ(client.IOHandler->ReadLn(), u"") << "times out after 300 ms";
  client.Disconnect();
  // A second Connect on the same client after Disconnect; the listener accepts the new connection
  // as second.
  client.Connect();
  RawPeer second(listener.Accept());
  second.Send("two\r\n");
  // Reading "two" and not "partialtwo" shows the old buffer was dropped with the old connection.
  EXPECT_EQ(client.IOHandler->ReadLn(), u"two") << "nothing of the old connection remains";
  // The client's read time-out must carry over to the IOHandler of the new connection.
  EXPECT_EQ(client.IOHandler->ReadTimeout(), 300);
  EXPECT_EQ(client.IOHandler->Binding->PeerIP, u"127.0.0.1");
  EXPECT_EQ(client.IOHandler->Binding->PeerPort, listener.Port());
}

TEST(CloseFromAnotherThread, WakesABlockedReadAtOnce) {
  enum Read { Line, Count, Text };
  for (Read read : {Line, Count, Text}) {
    SCOPED_TRACE(read);
    ConnectedPair pair;
    // Two bytes are no line, no whole count and fewer than the 10 of the text, so all three reads
    // wait.
    pair.peer->Send("pa");  // a part, so every kind of read is waiting for more
    std::atomic<bool> failed{false};
    std::atomic<pid_t> readerThread{0};
    Clock::time_point woke;
    // The reader publishes its thread id, so the main thread can check it is asleep in poll before
    // closing.
    std::thread reader([&] {
      readerThread = CurrentThreadId();
      try {
        if (read == Line) pair.io().ReadLn();
        if (read == Count) pair.io().ReadInt32();
        if (read == Text) pair.io().ReadString(10);
      } catch (const EIdNotConnected&) {
        failed = true;
      }
      woke = Clock::now();
    });
    while (readerThread == 0) std::this_thread::yield();
    EXPECT_TRUE(WaitUntilAsleepIn(readerThread, kPollCalls)) << "the read never waited for more";
    auto closed = Clock::now();
    // Disconnect runs on the main thread while the reader is blocked; the reader must wake with
    // EIdNotConnected.
    pair.client.Disconnect();
    reader.join();
    EXPECT_TRUE(failed);
    EXPECT_LT(woke - closed, 500ms);
    // The peer must see only the close: the two bytes it sent are never echoed or answered.
    EXPECT_TRUE(pair.peer->WaitForClose(1s)) << "and nothing was written first";
  }
}

TEST(CloseFromAnotherThread, WakesABlockedDirectWriteAtOnce) {
  RawListener listener(false, 8192);
  TIdTCPClient client;
  client.SetHost(u"127.0.0.1");
  client.SetPort(listener.Port());
  client.Connect();
  RawPeer peer(listener.Accept());
  TIdMessageBytes flood;
  // 32 Mi one-byte code units go out as that many bytes, far more than both socket buffers hold
  // while the peer never reads, so Write must block waiting for room.
  flood.AddString(String(32 * 1024 * 1024, u'w'));
  std::atomic<bool> failed{false};
  std::atomic<pid_t> writerThread{0};
  Clock::time_point woke;
  std::thread writer([&] {
    writerThread = CurrentThreadId();
    try {
      client.IOHandler->Write(flood);
    } catch (const EIdNotConnected&) {
      failed = true;
    }
    woke = Clock::now();
  });
  while (writerThread == 0) std::this_thread::yield();
  // The close is only taken as waking the write if the writer is really asleep in poll first.
  EXPECT_TRUE(WaitUntilAsleepIn(writerThread, kPollCalls)) << "the write never waited for room";
  auto closed = Clock::now();
  client.Disconnect();
  writer.join();
  EXPECT_TRUE(failed);
  EXPECT_LT(woke - closed, 500ms);
}

// The write-stall bound shortened, as for every test of a write but the queued one that waits
// out the real bound.
TEST(ClientWrite, ADirectWriteToAPeerThatNeverReadsFailsAndClosesAfterTheStallBound) {
  {
    constexpr auto kStall = 300ms;
    // The stall bound is shortened only while this object lives; the inner block ends its life
    // before the check that the real bound is restored.
    TIdScopedWriteStallTimeout stall(kStall.count());
    RawListener listener(false, 16 * 1024);
    TIdTCPClient client;
    client.SetHost(u"127.0.0.1");
    client.SetPort(listener.Port());
    client.Connect();
    RawPeer peer(listener.Accept());
    TIdMessageBytes message;
    // The peer never reads, so once the buffers fill Write makes no progress and must throw after
    // the stall bound.
    message.AddString(String(16 * 1024 * 1024, u'x'));  // more than both sides' buffers hold
    auto start = Clock::now();
    EXPECT_THROW(client.IOHandler->Write(message), EIdWriteTimeout);
    auto waited = Clock::now() - start;
    // The throw must not come before the stall bound has passed.
    EXPECT_GE(waited, kStall);
    EXPECT_LT(waited, 4s) << "far below the real bound";
    // A write that times out also closes the connection.
    EXPECT_FALSE(client.Connected());
  }
  // With the scoped object gone, IdWriteStallBound must be 5000 ms again.
  EXPECT_EQ(IdWriteStallBound(), 5000ms) << "the real bound is back";
}

}  // namespace
