// The TCP server: bindings, threads per connection, going inactive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "RawPeer.h"
#include "ServerHarness.h"
#include "sockets/SocketCore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Server, TwoBindingsOnOnePortServeIPv4AndIPv6Peers) {
  // Sends the peer's address, then the local address, then blocks in ReadLn so the connection
  // stays open until the peer has read both lines.
  ServerHarness harness([](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    io->WriteLn(context.Binding->PeerIP);
    io->WriteLn(context.Binding->IP);
    io->ReadLn();
  });
  auto bindings = harness.server.Bindings();
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].IPVersion, Id_IPv4);
  EXPECT_EQ(bindings[0].IP, u"0.0.0.0");
  EXPECT_EQ(bindings[1].IPVersion, Id_IPv6);
  EXPECT_EQ(bindings[1].IP, u"::");
  EXPECT_NE(bindings[0].Port, 0);
  // One shared port lets harness.Port() reach either family's binding.
  EXPECT_EQ(bindings[0].Port, bindings[1].Port);

  struct Case {
    const char* peer;
    std::string expected;
  };
  // Each peer connects over its own family's loopback, so its address and the server's local
  // address are the same text. For "::1" the reply must stay in IPv6 form.
  for (const Case& c :
       {Case{"127.0.0.1", "127.0.0.1\r\n127.0.0.1\r\n"}, Case{"::1", "::1\r\n::1\r\n"}}) {
    SCOPED_TRACE(c.peer);
    RawPeer peer = RawPeer::Connect(c.peer, harness.Port());
    EXPECT_EQ(peer.Receive(c.expected.size()), c.expected);
  }
}

TEST(Server, AnIPv4MappedPeerReadsAsDottedDecimal) {
  struct Case {
    const char* address;
    bool v6;
    String text;
  };
  for (const Case& c :
       {Case{"192.0.2.7", false, u"192.0.2.7"}, Case{"::ffff:192.0.2.7", true, u"192.0.2.7"},
        Case{"::1", true, u"::1"}, Case{"2001:db8:0:0:0:0:0:1", true, u"2001:db8::1"}}) {
    SCOPED_TRACE(c.address);
    // The port stays 0; only the address goes into the text.
    sockaddr_storage address{};
    if (c.v6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1);
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, c.address, &v4->sin_addr), 1);
    }
    // Covers a plain IPv4 address, a mapped address that must print as dotted decimal, loopback,
    // and a full form with zero groups that must come out compressed.
    EXPECT_EQ(idsockets_detail::AddressText(&address), c.text);
  }
}

// Holds a port on one family only, as another program might.
int HoldPort(int family, std::uint16_t port) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // IPV6_V6ONLY keeps the IPv6 hold off the IPv4 port, so only one of the second server's two
  // families meets the conflict.
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_storage address{};
  socklen_t length;
  // The IPv4 branch keeps the zeroed address, which is INADDR_ANY.
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  }
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning int; the
  // descriptor is returned either way.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(listen(fd, 1), 0);
  return fd;
}

TEST(Server, APortInUseFailsWithTheInUseErrorAndLeavesNothingOpen) {
  enum Holder { WholeServer, IPv4Only, IPv6Only };
  for (Holder holder : {WholeServer, IPv4Only, IPv6Only}) {
    SCOPED_TRACE(holder);
    std::uint16_t port;
    {
      // The probe is destroyed at the closing brace, which frees a port that both families just
      // accepted.
      ServerHarness probe;  // a port that is free on both families
      port = probe.Port();
    }
    auto first = std::make_unique<TIdTCPServer>();
    int held = -1;
    if (holder == WholeServer) {
      first->SetDefaultPort(port);
      first->SetActive(true);
    } else {
      held = HoldPort(holder == IPv4Only ? AF_INET : AF_INET6, port);
    }
    // Counted after the holder is set up, so any descriptor or thread the failing SetActive leaves
    // behind would show up as a difference.
    const int descriptors = OpenDescriptorCount();
    const int threads = ThreadCount();
    TIdTCPServer second;
    second.SetDefaultPort(port);
    try {
      second.SetActive(true);
      ADD_FAILURE() << "the second server went active";
    } catch (const EIdCouldNotBindSocket& error) {
      EXPECT_NE(error.Message().find(u"already in use"), String::npos) << error.what();
      EXPECT_EQ(error.ErrorCode(), EADDRINUSE);
    }
    EXPECT_FALSE(second.Active());
    EXPECT_TRUE(second.Bindings().empty());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ThreadCount(), threads);
    // Both kinds of holder release the port here, so the same second object must now bind it.
    first.reset();
    if (held >= 0) close(held);
    second.SetActive(true);  // once the port is free, the same object binds it
    EXPECT_EQ(second.Bindings().at(0).Port, port);
  }
}

TEST(Server, GoesActiveAgainOnTheSamePortAfterGoingInactive) {
  TIdTCPServer server;
  // The peer gets exactly "OK!\r\n" (5 bytes) and then an end of stream.
  server.OnExecute = [](TIdContext& context) {
    context.Connection->IOHandler->WriteLn(u"OK!");
    context.Connection->Disconnect();
  };
  server.SetActive(true);
  std::uint16_t port = server.Bindings().at(0).Port;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RawPeer peer = RawPeer::Connect("127.0.0.1", port);
    EXPECT_EQ(peer.Receive(5), "OK!\r\n");
    EXPECT_TRUE(peer.WaitForClose());
    server.SetActive(false);
    EXPECT_TRUE(server.Bindings().empty());
    // Pins the old port; the second round then connects to the same number after going active
    // again.
    server.SetDefaultPort(port);
    server.SetActive(true);
  }
}

TEST(Server, OnExecuteRunsAgainWhileTheConnectionCountsAsConnected) {
  std::atomic<int> runs{0};
  ServerHarness harness([&](TIdContext& context) {
    // One line per run; the server calls it again while connected.
    std::vector<String> lines;
    auto* io = context.Connection->IOHandler;
    do {
      ++runs;
      lines.push_back(io->ReadLn());
      io->WriteLn(lines.back());
    } while (context.Connection->Connected());
  });
  RawPeer peer = RawPeer::Connect("127.0.0.1", harness.Port());
  peer.Send("a\r\nb\r\nc\r\n");
  // Sends end of stream with three complete lines unread, so the loop's Connected check is
  // exercised both while bytes remain and after they run out.
  peer.ShutdownWrite();
  EXPECT_EQ(peer.Receive(9), "a\r\nb\r\nc\r\n");
  EXPECT_TRUE(harness.WaitForEnded(1, 5s));
  EXPECT_EQ(runs, 3) << "the lines sent before the close are all read, then the loop ends";

  std::atomic<int> serverRuns{0};
  TIdTCPServer server;
  // One line per call, so two lines should mean exactly two calls from the server's own loop.
  server.OnExecute = [&](TIdContext& context) {
    ++serverRuns;
    context.Connection->IOHandler->WriteLn(context.Connection->IOHandler->ReadLn());
  };
  server.SetActive(true);
  RawPeer second = RawPeer::Connect("127.0.0.1", server.Bindings().at(0).Port);
  // Bare LF endings still come back as CRLF lines.
  second.Send("x\ny\n");
  second.ShutdownWrite();
  EXPECT_EQ(second.Receive(6), "x\r\ny\r\n");
  EXPECT_TRUE(second.WaitForClose()) << "the server closes once nothing unread remains";
  EXPECT_EQ(serverRuns, 2);
}

TEST(Server, AnErrorInOnExecuteEndsOnlyItsConnection) {
  TIdTCPServer server;
  // The throw ends only this connection; the second peer on the same port must still get
  // "fine\r\n".
  server.OnExecute = [](TIdContext& context) {
    String line = context.Connection->IOHandler->ReadLn();
    if (line == u"fail") throw std::runtime_error("handler failed");
    context.Connection->IOHandler->WriteLn(u"fine");
    context.Connection->Disconnect();
  };
  server.SetActive(true);
  std::uint16_t port = server.Bindings().at(0).Port;
  RawPeer failing = RawPeer::Connect("127.0.0.1", port);
  failing.Send("fail\n");
  EXPECT_TRUE(failing.WaitForClose());
  RawPeer next = RawPeer::Connect("127.0.0.1", port);
  next.Send("hello\n");
  EXPECT_EQ(next.Receive(6), "fine\r\n");
}

TEST(Server, GoingInactiveWith200ConnectionsEndsEveryThreadWithinTwoSeconds) {
  constexpr int kReaders = 170;
  constexpr int kWriters = 30;
  const int threadsBefore = ThreadCount();
  // 8 Mi characters is far beyond what a peer with an 8192-byte receive buffer that never reads
  // can absorb, so every writer blocks.
  TIdMessageBytes flood;
  flood.AddString(String(8 * 1024 * 1024, u'f'));
  std::atomic<int> writing{0};
  std::atomic<int> failed{0};
  auto server = std::make_unique<ServerHarness>([&](TIdContext& context) {
    auto* io = context.Connection->IOHandler;
    String role = io->ReadLn();
    try {
      if (role == u"write") {
        ++writing;
        io->Write(flood);  // far more than a peer that never reads can take
      } else {
        for (;;) io->ReadLn();
      }
    } catch (const EIdException&) {
      ++failed;
      // Rethrown so the harness's own handler still disconnects and records the end.
      throw;
    }
  });
  std::uint16_t port = server->Port();
  std::vector<RawPeer> peers;
  for (int i = 0; i < kReaders + kWriters; ++i) {
    // One at a time: a burst would overflow the listen queue of 15 and wait for SYN retries.
    server->WaitForContexts(static_cast<std::size_t>(i));
    peers.push_back(RawPeer::Connect(i % 2 ? "127.0.0.1" : "::1", port, 8192));
    peers.back().Send(i < kWriters ? "write\n" : "read\n");
  }
  ASSERT_EQ(server->WaitForContexts(kReaders + kWriters).size(), std::size_t{kReaders + kWriters});
  while (writing < kWriters) std::this_thread::sleep_for(1ms);
  // The writers fill their buffers and block; the readers wait for lines.
  ASSERT_TRUE(server->WaitUntilAllAsleep()) << "a connection thread never blocked";

  auto start = Clock::now();
  server->server.SetActive(false);
  auto took = Clock::now() - start;
  EXPECT_LT(took, 2s);
  // Checked right after SetActive returns, so every connection thread must already have finished.
  EXPECT_EQ(server->Ended(), std::size_t{kReaders + kWriters});
  EXPECT_EQ(failed, kReaders + kWriters) << "every blocked read and write was woken";
  EXPECT_EQ(ThreadCount(), threadsBefore) << "no connection or accepting thread is left";
  for (RawPeer& peer : peers) EXPECT_TRUE(peer.WaitForClose(2s));
  // Destroys the harness; its Stop then runs on a server that is already inactive.
  server.reset();
}

}  // namespace
