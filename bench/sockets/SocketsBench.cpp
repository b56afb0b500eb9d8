// Line reads and queued writes of the socket layer against a plain recv()/send() loop over
// the same loopback connection, with the ratios printed at the end of one run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sockets/IdGlobal.h"
#include "sockets/IdTCPClient.h"
#include "sockets/IdTCPServer.h"
#include "sockets/IdSendList.h"
#include "sockets/SocketCore.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, double> g_rates;  // benchmark name -> units per second, main thread only

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int ListenLoopback(std::uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 4);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// --- Reading: a peer streams lines of one length without pause; the client reads them.
struct ReadSetup {
  explicit ReadSetup(std::size_t lineLength) {
    std::uint16_t port;
    int listener = ListenLoopback(port);
    client.SetHost(u"127.0.0.1");
    client.SetPort(port);
    client.Connect();
    peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    std::string line = std::string(lineLength - 2, 'x') + "\r\n";
    while (stream.size() < (1 << 20)) stream += line;
    // Peer thread: sends the stream again and again until the setup goes.
    sender = std::thread([this] {
      while (!stop) {
        if (send(peer, stream.data(), stream.size(), MSG_NOSIGNAL) < 0) break;
      }
    });
  }
  ~ReadSetup() {
    stop = true;
    client.Disconnect();
    shutdown(peer, SHUT_RDWR);
    sender.join();
    close(peer);
  }
  TIdTCPClient client;
  int peer = -1;
  std::string stream;
  std::atomic<bool> stop{false};
  std::thread sender;
};

// One connection per line length, shared by the two ways of reading it.
ReadSetup& Reading(std::size_t lineLength) {
  static std::map<std::size_t, std::unique_ptr<ReadSetup>> setups;
  auto& setup = setups[lineLength];
  if (!setup) setup = std::make_unique<ReadSetup>(lineLength);
  return *setup;
}

std::string Key(const char* what, std::int64_t length) {
  return std::string(what) + "/" + std::to_string(length);
}

void BM_LineRead_Handler(benchmark::State& state) {
  TIdIOHandler& io = *Reading(static_cast<std::size_t>(state.range(0))).client.IOHandler;
  std::size_t bytes = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    String line = io.ReadLn();
    bytes += line.size() + 2;
    benchmark::DoNotOptimize(line);
  }
  g_rates[Key("line read", state.range(0))] =
      static_cast<double>(bytes) / Seconds(Clock::now() - start);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_LineRead_PlainRecv(benchmark::State& state) {
  auto core = idsockets_detail::Access::Core(
      *Reading(static_cast<std::size_t>(state.range(0))).client.IOHandler);
  idsockets_detail::SocketCore::Use use(*core);
  // The same most bytes per receive as the handler; every LF is found, as a reader of lines
  // must, but no line is kept.
  char buffer[IdDefaultRecvBufferSize];
  std::size_t bytes = 0;
  std::size_t lines = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    ssize_t got = recv(use.Fd(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EAGAIN) {
      pollfd one{use.Fd(), POLLIN, 0};
      poll(&one, 1, 1000);
      continue;
    }
    if (got <= 0) {
      state.SkipWithError("connection lost");
      break;
    }
    const char* end = buffer + got;
    for (const char* from = buffer;
         (from = static_cast<const char*>(std::memchr(from, '\n', end - from))) != nullptr;
         ++from) {
      ++lines;
    }
    bytes += static_cast<std::size_t>(got);
  }
  benchmark::DoNotOptimize(lines);
  g_rates[Key("plain recv", state.range(0))] =
      static_cast<double>(bytes) / Seconds(Clock::now() - start);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// --- Writing: small relay messages to one connection whose own thread waits in its reads;
// --- a peer drains and counts. Each iteration delivers a batch and waits until it arrived.
constexpr int kBatch = 2000;

struct WriteSetup {
  WriteSetup() {
    server.OnExecute = [this](TIdContext& context) {
      {
        std::lock_guard lock(mutex);
        owner = &context;
      }
      ready.notify_all();
      try {
        for (;;) context.Connection->IOHandler->ReadLn();
      } catch (...) {
      }
      context.Connection->Disconnect();
    };
    server.SetActive(true);
    peer.SetHost(u"127.0.0.1");
    peer.SetPort(server.Bindings().at(0).Port);
    peer.Connect();
    std::unique_lock lock(mutex);
    ready.wait(lock, [this] { return owner != nullptr; });
    core = idsockets_detail::Access::Core(*owner->Connection->IOHandler);
    message.AddLine(u"M");
    message.AddLine(u"ann");
    message.AddInt32(3);
    message.AddString(u"Hej");
    plain = std::string(message.Bytes());
    // Peer thread: reads everything and counts the bytes.
    drain = std::thread([this] {
      auto reader = idsockets_detail::Access::Core(*peer.IOHandler);
      idsockets_detail::SocketCore::Use use(*reader);
      char buffer[65536];
      for (;;) {
        pollfd one{use.Fd(), POLLIN, 0};
        poll(&one, 1, 1000);
        ssize_t got = recv(use.Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN)) break;
        if (got > 0) received.fetch_add(static_cast<std::size_t>(got));
      }
    });
  }
  ~WriteSetup() {
    peer.Disconnect();
    drain.join();
    server.SetActive(false);
  }
  void WaitFor(std::size_t total) {
    while (received.load() < total) std::this_thread::yield();
  }
  TIdTCPServer server;
  TIdTCPClient peer;
  std::mutex mutex;
  std::condition_variable ready;
  TIdContext* owner = nullptr;
  std::shared_ptr<idsockets_detail::SocketCore> core;
  TIdMessageBytes message;
  std::string plain;
  std::atomic<std::size_t> received{0};
  std::thread drain;
};

WriteSetup& Writing() {
  static WriteSetup setup;
  return setup;
}

void BM_SmallMessages_SendEach(benchmark::State& state) {
  WriteSetup& w = Writing();
  idsockets_detail::SocketCore::Use use(*w.core);
  std::size_t expected = w.received.load();
  std::size_t messages = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      std::size_t sent = 0;
      while (sent < w.plain.size()) {
        ssize_t n = send(use.Fd(), w.plain.data() + sent, w.plain.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else {
          pollfd one{use.Fd(), POLLOUT, 0};
          poll(&one, 1, 1000);
        }
      }
    }
    expected += kBatch * w.plain.size();
    w.WaitFor(expected);
    messages += kBatch;
  }
  g_rates["send each"] = static_cast<double>(messages) / Seconds(Clock::now() - start);
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}

void BM_SmallMessages_Queued(benchmark::State& state) {
  WriteSetup& w = Writing();
  TIdIOHandler& io = *w.owner->Connection->IOHandler;
  std::size_t expected = w.received.load();
  std::size_t messages = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // One broadcast: built once, queued, the owner woken after the (absent) lock.
      TIdMessageBytes relay;
      relay.AddLine(u"M");
      relay.AddLine(u"ann");
      relay.AddInt32(3);
      relay.AddString(u"Hej");
      TIdSendList sends;
      if (!io.WriteQueued(relay, sends)) state.SkipWithError("queue refused");
      sends.Send();
    }
    expected += kBatch * w.plain.size();
    w.WaitFor(expected);
    messages += kBatch;
  }
  g_rates["queued"] = static_cast<double>(messages) / Seconds(Clock::now() - start);
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}

// Line lengths with CR LF: a kind or short name, a long name, a line of chat text.
// The two ways of reading alternate, so a change in the machine's load hits both alike.
BENCHMARK(BM_LineRead_PlainRecv)->UseRealTime()->MinTime(1.0)->Arg(8);
BENCHMARK(BM_LineRead_Handler)->UseRealTime()->MinTime(1.0)->Arg(8);
BENCHMARK(BM_LineRead_PlainRecv)->UseRealTime()->MinTime(1.0)->Arg(24);
BENCHMARK(BM_LineRead_Handler)->UseRealTime()->MinTime(1.0)->Arg(24);
BENCHMARK(BM_LineRead_PlainRecv)->UseRealTime()->MinTime(1.0)->Arg(80);
BENCHMARK(BM_LineRead_Handler)->UseRealTime()->MinTime(1.0)->Arg(80);
BENCHMARK(BM_SmallMessages_SendEach)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SmallMessages_Queued)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (int length : {8, 24, 80}) {
    std::string read = Key("line read", length), plain = Key("plain recv", length);
    if (g_rates.count(read) && g_rates.count(plain)) {
      std::printf("line read / plain recv loop, %2d-byte lines:  %.2f  (target >= 0.5)\n", length,
                  g_rates[read] / g_rates[plain]);
    }
  }
  if (g_rates.count("queued") && g_rates.count("send each")) {
    std::printf("queued small messages / send() each:         %.2f  (target >= 4)\n",
                g_rates["queued"] / g_rates["send each"]);
  }
  benchmark::Shutdown();
  return 0;
}
