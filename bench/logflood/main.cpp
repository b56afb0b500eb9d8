// logflood: floods the log windows of the real TolloS and Tollo (each started from a copy in
// a folder of its own, in a network namespace of its own) and measures whether they keep up:
// the time from SIGTERM to the end, the exit code and the settings written, the lines in the
// log at the stop, resident memory, and for the client how long its event loop takes to
// answer while replies pour in. Exits 1 when a figure misses its bar.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <linux/sockios.h>
#include <mutex>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "Report.h"
#include "Flood.h"
#include "Ping.h"
#include "PrivateNetwork.h"
#include "RawPeer.h"
#include "XvfbSession.h"

using namespace logflood;
using Clock = std::chrono::steady_clock;
using bench::Fixed;
using bench::WaitFor;

namespace {

constexpr int kPort = 4080;
const std::string kPassword = "flood";

void Figure(const std::string& Scenario, const std::string& What, const std::string& Value,
            bool Pass) {
  bench::Figure({16, 44, 28}, Scenario, What, Value, Pass);
}

bool StartServer(Program& Server) {
  if (!Server.Start(TOLLOS_COUNTED, "TolloS", "[Main]\nState=Normal\nPassword=" + kPassword + "\n",
                    {"QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"}))
    return false;
  return WaitFor(
      [] {
        int fd = Connect(kPort);
        if (fd < 0) return false;
        close(fd);
        return true;
      },
      15);
}

int Join(const std::string& Name) {
  int fd = Connect(kPort);
  if (fd >= 0 && LogIn(fd, Name, kPassword)) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Reads everything that comes until the socket closes or Stop is set.
class Reader {
 public:
  explicit Reader(int Socket) : socket_(Socket), thread_([this] { Run(); }) {}  // "reader"
  ~Reader() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t Bytes() const { return bytes_; }
  bool Closed() const { return closed_; }

 private:
  void Run() {
    std::vector<char> buffer(1 << 20);
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(socket_, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        closed_ = true;
        return;
      }
      bytes_ += static_cast<std::uint64_t>(n);
    }
  }
  int socket_;
  std::atomic<bool> stop_{false}, closed_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::thread thread_;
};

// The settings a stop writes: the window's state and size and the password, protected.
void CheckSettings(const std::string& Scenario, const Program& Server) {
  const std::string settings = Server.Settings();
  const bool window = settings.find("State=") != std::string::npos &&
                      settings.find("Width=") != std::string::npos &&
                      settings.find("Height=") != std::string::npos;
  const size_t at = settings.find("Password=");
  const std::string password =
      at == std::string::npos ? "" : settings.substr(at + 9, settings.find('\n', at) - at - 9);
  const bool protectedPassword = !password.empty() && password != kPassword;
  Figure(Scenario, "settings written (State, Width, Height)", window ? "yes" : "no", window);
  Figure(Scenario, "password written protected", protectedPassword ? "yes" : "no",
         protectedPassword);
}

// With AtLeast, a log of more lines than that may have dropped its oldest: it then holds at
// least AtLeast of them.
void StopAndCheck(const std::string& Scenario, Program& Server, long ExpectedLines,
                  long AtLeast = -1) {
  double seconds;
  int code;
  const bool ended = Server.Stop(seconds, code);
  Figure(Scenario, "SIGTERM to exit (bar 2 s)", ended ? Fixed(seconds, 3) + " s" : "did not end",
         ended && seconds <= 2);
  Figure(Scenario, "exit code", std::to_string(code), code == 0);
  const long lines = Server.LogLines();
  if (AtLeast >= 0 && ExpectedLines > AtLeast)
    Figure(Scenario, "log lines at the stop (at least " + std::to_string(AtLeast) + ")",
           std::to_string(lines), lines >= AtLeast && lines < ExpectedLines);
  else if (ExpectedLines >= 0)
    Figure(Scenario, "log lines at the stop (expected " + std::to_string(ExpectedLines) + ")",
           std::to_string(lines), lines == ExpectedLines);
  else
    Figure(Scenario, "log lines at the stop", std::to_string(lines), true);
  CheckSettings(Scenario, Server);
}

std::string Text(const std::string& Kind) {
  std::string text(4096, 'x');
  if (Kind == "control")
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(1 + i % 31);
  if (Kind == "nul") text.assign(4096, '\0');
  return text;
}

// The lines a text makes in a log: a line break inside it (CR LF, a lone CR or LF) starts
// a further one.
long LinesOf(const std::string& Text) {
  long lines = 1;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    ++lines;
  }
  return lines;
}

// One user posts 2,000 texts of 4,096 bytes as fast as TCP takes them, another reads. With
// Settle the server is let finish first (every line must be in the log); without, SIGTERM
// comes right after the last byte, while the window is still behind.
void Posts(const std::string& Kind, bool Settle) {
  const std::string scenario = "posts-" + Kind + (Settle ? "" : "-busy");
  Program server;
  if (!StartServer(server)) return Figure(scenario, "server started", "no", false);
  int reader = Join("reader"), sender = Join("sender");
  if (reader < 0 || sender < 0) return Figure(scenario, "log-ins", "failed", false);
  // The sender reads its own relays too: a sender that did not would be slowed, then cut.
  Reader reading(reader), echo(sender);
  std::string burst;
  const std::string post = Post(Text(Kind));
  for (int i = 0; i < 2000; ++i) burst += post;
  const auto start = Clock::now();
  SendAll(sender, burst);
  const double sent = std::chrono::duration<double>(Clock::now() - start).count();
  Figure(scenario, "2,000 posts sent in", Fixed(sent, 3) + " s", true);
  if (Settle) {
    const bool idle = server.WaitIdle(60);
    Figure(scenario, "server idle after the last byte",
           idle
               ? Fixed(std::chrono::duration<double>(Clock::now() - start).count() - sent, 2) + " s"
               : "not within 60 s",
           idle);
  }
  Figure(scenario, "reader got (MiB), not cut",
         Fixed(reading.Bytes() / 1048576.0, 1) + (reading.Closed() ? " cut" : ""),
         !reading.Closed());
  StopAndCheck(scenario, server, Settle ? 2000 * LinesOf(Text(Kind)) + 2 : -1);
  close(reader);
  close(sender);
}

// Users each posting 8-byte texts as fast as TCP takes them and reading all that comes.
void Chatter(int Users, int Seconds, bool TermUnderLoad) {
  const std::string scenario = TermUnderLoad ? "chatter-busy" : "chatter";
  Program server;
  if (!StartServer(server)) return Figure(scenario, "server started", "no", false);
  std::vector<int> sockets;
  for (int u = 0; u < Users; ++u) {
    int fd = Join("user" + std::to_string(u));
    if (fd < 0) return Figure(scenario, "log-ins", "failed", false);
    sockets.push_back(fd);
  }
  server.WaitIdle(10);
  const long before = server.ResidentKiB();
  std::atomic<bool> stop{false};
  std::atomic<long> peak{before};
  std::vector<std::uint64_t> posts(Users, 0);
  std::vector<std::thread> threads;
  std::string batch;
  const std::string post = Post("8 bytes!");
  for (int i = 0; i < 512; ++i) batch += post;
  for (int u = 0; u < Users; ++u)
    threads.emplace_back([&, u] {  // "user u": posts and reads
      const int fd = sockets[u];
      std::vector<char> buffer(1 << 20);
      size_t offset = 0;
      std::uint64_t sentBytes = 0;
      for (;;) {
        const bool stopping = stop && offset % post.size() == 0;
        if (stopping) break;
        pollfd p{fd, static_cast<short>(POLLIN | POLLOUT), 0};
        if (poll(&p, 1, 50) <= 0) continue;
        if (p.revents & POLLIN) {
          if (recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) == 0) break;
        }
        if (p.revents & POLLOUT) {
          // While stopping, only the rest of the post begun.
          size_t want = batch.size() - offset;
          if (stop) want = post.size() - offset % post.size();
          ssize_t n = send(fd, batch.data() + offset, want, MSG_DONTWAIT | MSG_NOSIGNAL);
          if (n > 0) {
            sentBytes += static_cast<std::uint64_t>(n);
            offset = (offset + static_cast<size_t>(n)) % batch.size();
          }
        }
      }
      posts[u] = sentBytes / post.size();
      // Then the relays still on their way, until a second passes without any: closing with
      // unread input would reset the connection and lose the posts the server has not read.
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        if (recv(fd, buffer.data(), buffer.size(), 0) <= 0) break;
      }
    });
  const auto start = Clock::now();
  long atHalf = 0, atEnd = 0;  // resident memory half-way and at the end of the load
  while (Clock::now() - start < std::chrono::seconds(Seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const long now = server.ResidentKiB();
    peak = std::max<long>(peak, now);
    if (atHalf == 0 && Clock::now() - start >= std::chrono::seconds(Seconds) / 2) atHalf = now;
    atEnd = now;
  }
  if (TermUnderLoad) {
    double seconds;
    int code;
    const bool ended = server.Stop(seconds, code);
    stop = true;
    for (auto& t : threads) t.join();
    Figure(scenario, "SIGTERM under load to exit (bar 2 s)",
           ended ? Fixed(seconds, 3) + " s" : "did not end", ended && seconds <= 2);
    Figure(scenario, "exit code", std::to_string(code), code == 0);
    Figure(scenario, "log lines at the stop", std::to_string(server.LogLines()), true);
    CheckSettings(scenario, server);
    for (int fd : sockets) close(fd);
    return;
  }
  stop = true;
  for (auto& t : threads) t.join();
  std::uint64_t total = 0;
  for (std::uint64_t p : posts) total += p;
  for (int fd : sockets) close(fd);
  const bool idle = server.WaitIdle(120, 4);
  const double settled = std::chrono::duration<double>(Clock::now() - start).count() - Seconds;
  const long after = server.ResidentKiB();
  peak = std::max<long>(peak, after);
  const long lines = static_cast<long>(total) + 2 * Users;
  Figure(scenario, std::to_string(Users) + " users posted for " + std::to_string(Seconds) + " s",
         std::to_string(total) + " posts", total > 0);
  Figure(scenario, "server idle after the load",
         idle ? Fixed(settled, 2) + " s" : "not within 120 s", idle);
  const double grown = (after - before) * 1024.0;
  const double bar = 150.0 * lines + 64.0 * 1048576;
  Figure(
      scenario, "RSS before, after, peak (MB)",
      Fixed(before / 1024.0, 0) + ", " + Fixed(after / 1024.0, 0) + ", " + Fixed(peak / 1024.0, 0),
      true);
  Figure(scenario, "RSS growth per logged line (bar 150 B + 64 MB)",
         Fixed(grown / lines, 1) + " B (" + Fixed(grown / 1048576, 0) + " MB)", grown <= bar);
  // Past its bound the log drops its oldest lines: memory stays flat, under a fixed bar.
  Figure(scenario, "peak RSS (bar 512 MB)", Fixed(peak / 1024.0, 0) + " MB", peak <= 512 * 1000);
  Figure(scenario, "RSS growth over the second half (bar 64 MB)",
         Fixed((atEnd - atHalf) / 1024.0, 0) + " MB", atEnd - atHalf <= 64 * 1024);
  // A log line here is at most 41 bytes with its break: the log keeps every line, or at least
  // the newest 256 MiB of them.
  const long boundLines = (256L << 20) / 41;
  StopAndCheck(scenario, server, lines, boundLines);
}

// Whether some window owns the X selection (CLIPBOARD or PRIMARY) on the display.
bool SelectionOwned(const std::string& Display, const char* Selection) {
  xcb_connection_t* c = xcb_connect(Display.c_str(), nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(Selection)), Selection),
        nullptr);
    if (atom) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      owned = owner && owner->owner != XCB_NONE;
      free(owner);
      free(atom);
    }
  }
  xcb_disconnect(c);
  return owned;
}

// The real client under Xvfb, logged in to a server of this tool's, gets Relays relays of
// 4,096 unbroken bytes; its event loop is pinged all the while. With Copy the user then
// clicks into the log and presses Ctrl+A and Ctrl+C, the event loop pinged meanwhile.
void Client(const std::string& scenario, int Relays, bool Copy) {
  xtest::XvfbSession x;
  if (!x.Ok()) return Figure(scenario, "Xvfb started", "no", false);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0)
    return Figure(scenario, "scripted server listens", "no", false);
  Program client;
  client.Start(TOLLO_COUNTED, "Tollo",
               "[Main]\nRemoteHost=127.0.0.1\nUserName=ann\nPassword=secret\nState=Normal\n",
               {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8"});
  std::string window;
  WaitFor(
      [&] {
        for (const std::string& w : x.WindowsOf(client.Pid()))
          if (auto g = x.GeometryOf(w); g && g->width >= 577 && g->height >= 337) window = w;
        return !window.empty();
      },
      15);
  if (window.empty()) return Figure(scenario, "client window", "not found", false);
  // The log-in button's glyph: its pure green pixels in the window's left part.
  bool clicked = WaitFor(
      [&] {
        auto g = x.GeometryOf(window);
        auto screen = x.Grab();
        if (!g || !screen) return false;
        long sx = 0, sy = 0, n = 0;
        for (int yy = g->y; yy < g->y + g->height && yy < screen->Height(); ++yy)
          for (int xx = g->x; xx < g->x + 232 && xx < screen->Width(); ++xx)
            if (auto p = screen->At(xx, yy); p.r == 0 && p.g == 255 && p.b == 0)
              sx += xx, sy += yy, ++n;
        if (n < 10) return false;
        return x
            .Xdotool({"mousemove", std::to_string(sx / n), std::to_string(sy / n), "click", "1"})
            .has_value();
      },
      10);
  if (!clicked) return Figure(scenario, "log-in clicked", "no", false);
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return Figure(scenario, "client connected", "no", false);
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  SendAll(fd, "OK!\r\n");
  auto name = ReadLine(fd);
  SendAll(fd, "OK!\r\n");
  auto password = ReadLine(fd);
  SendAll(fd, "OK!\r\n");
  auto ready = ReadLine(fd);
  if (ready != "OK!") return Figure(scenario, "client logged in", "no", false);
  SendAll(fd, "LF\r\nann\r\nann\r\n@\r\n");
  WindowPinger pinger(x.Display(), static_cast<std::uint32_t>(std::stoul(window)));
  if (!pinger.Ok() || pinger.Ping(5000) < 0)
    return Figure(scenario, "window answers pings", "no", false);
  pinger.Start(10);
  std::string relay = "M\r\nbob\r\n" + CountBytes(4096) + std::string(4096, 'x');
  std::string all;
  for (int i = 0; i < Relays; ++i) all += relay;
  const auto start = Clock::now();
  SendAll(fd, all);
  // Everything taken by the client, then its window idle.
  WaitFor(
      [&] {
        int queued = 0;
        return ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
      },
      120);
  const double taken = std::chrono::duration<double>(Clock::now() - start).count();
  client.WaitIdle(60);
  const double busy = std::chrono::duration<double>(Clock::now() - start).count();
  const double longest = pinger.Stop();
  Figure(scenario, std::to_string(Relays) + " relays of 4,096 bytes taken in",
         Fixed(taken, 2) + " s", true);
  Figure(scenario, "longest event-loop answer (bar 100 ms)",
         Fixed(longest, 1) + " ms in " + std::to_string(pinger.Pings()) + " pings", longest <= 100);
  if (Copy) {
    auto g = x.GeometryOf(window);
    const bool clickedLog = g && x.Xdotool({"mousemove", std::to_string(g->x + 232 + 100),
                                            std::to_string(g->y + 40 + 100), "click", "1"});
    pinger.Start(5);
    const auto pressed = Clock::now();
    const bool keys = clickedLog && x.Xdotool({"key", "ctrl+a", "ctrl+c"});
    const bool owned =
        keys && WaitFor([&] { return SelectionOwned(x.Display(), "CLIPBOARD"); }, 10);
    const double ownedAfter = std::chrono::duration<double>(Clock::now() - pressed).count();
    client.WaitIdle(10);
    const double copyLongest = pinger.Stop();
    Figure(scenario, "Select All + Copy: clipboard owned after",
           owned ? Fixed(ownedAfter * 1000, 1) + " ms" : "not owned", owned);
    Figure(scenario, "Select All + Copy: longest answer (bar 100 ms)",
           Fixed(copyLongest, 1) + " ms in " + std::to_string(pinger.Pings()) + " pings",
           copyLongest <= 100);
    Figure(scenario, "primary selection owned after Select All",
           SelectionOwned(x.Display(), "PRIMARY") ? "yes" : "no",
           SelectionOwned(x.Display(), "PRIMARY"));
  }
  double seconds;
  int code;
  const bool ended = client.Stop(seconds, code);
  Figure(scenario, "SIGTERM to exit (bar 2 s)", ended ? Fixed(seconds, 3) + " s" : "did not end",
         ended && seconds <= 2);
  Figure(scenario, "exit code", std::to_string(code), code == 0);
  Figure(scenario, "log lines at the stop (expected " + std::to_string(Relays + 1) + ")",
         std::to_string(client.LogLines()), client.LogLines() == Relays + 1);
  // At most one paint a frame (16 ms) from the first relay until the client is idle (the
  // window's first paints, before, counted in).
  const long paints = client.LogPaints();
  Figure(scenario, "log paints, per 1,000 lines",
         std::to_string(paints) + ", " + Fixed(paints * 1000.0 / (Relays + 1), 1), paints >= 0);
  Figure(scenario, "log paints per second until idle (bar 63)", Fixed(paints / busy, 1),
         paints >= 0 && paints / busy <= 63);
  close(fd);
  close(listener);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  int seconds = 30, copyRelays = 20000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--copy-relays") == 0 && i + 1 < argc)
      copyRelays = std::atoi(argv[++i]);
  }
  if (!EnterPrivateNetwork()) return 1;
  auto want = [&](const std::string& name) { return only.empty() || only == name; };
  for (const char* kind : {"word", "control", "nul"}) {
    if (want(std::string("posts-") + kind)) Posts(kind, true);
    if (want(std::string("posts-") + kind + "-busy")) Posts(kind, false);
  }
  if (want("chatter")) Chatter(20, seconds, false);
  if (want("chatter-busy")) Chatter(20, 10, true);
  if (want("client")) Client("client", 2000, false);
  // About 80 MiB in the log, then Select All + Copy.
  if (want("client-copy")) Client("client-copy", copyRelays, true);
  return bench::AnyMissed() ? 1 : 0;
}
