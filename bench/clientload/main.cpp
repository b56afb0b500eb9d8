// clientload: the real Tollo reads a chat of the real TolloS under Xvfb, each started from a
// copy in a folder of its own, in a network namespace of this tool's own. Users of this tool
// post 64-byte texts; the client (a build that reports its log's line count every 100 ms)
// shows them, while a pinger measures how long its event loop takes to answer.
//   rate-visible, rate-hidden  the relays a second the client shows, its window in sight or
//                              minimised to the tray; the posters stay a window of relays
//                              ahead of it, so the server's queue to it never fills
//   flood                      20 users post at full speed for --seconds (60): the client is
//                              never logged out and its log ends with every sender's last post
// Exits 1 when a figure misses its bar.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Report.h"
#include "Flood.h"
#include "Ping.h"
#include "PrivateNetwork.h"
#include "XvfbSession.h"

using namespace logflood;
using Clock = std::chrono::steady_clock;
using bench::Fixed;
using bench::WaitFor;

namespace {

constexpr int kPort = 4080;
constexpr size_t kTextBytes = 64;
const std::string kPassword = "load";
const std::string kViewer = "viewer";

void Figure(const std::string& Scenario, const std::string& What, const std::string& Value,
            bool Pass) {
  bench::Figure({13, 50, 30}, Scenario, What, Value, Pass);
}

double Since(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The text of a user's post number Seq: 64 bytes, unique.
std::string PostText(const std::string& Name, std::uint64_t Seq) {
  std::string text = Name + " #" + std::to_string(Seq) + " ";
  text.resize(kTextBytes, '.');
  return text;
}

// One user of this tool: logged in, posting on demand, reading everything that comes on a
// thread of its own ("reader of user N"), which also watches for the viewer's log-out.
class User {
 public:
  User(const std::string& Name, int Socket)
      : name_(Name), socket_(Socket), thread_([this] { Read(); }) {}
  ~User() {
    stop_ = true;
    thread_.join();
    close(socket_);
  }
  const std::string& Name() const { return name_; }
  int Socket() const { return socket_; }
  bool SawViewerLeave() const { return viewerLeft_; }
  // Bytes came within the last Quiet seconds.
  bool Quiet(double Seconds) const { return Since(lastByte_.load()) > Seconds; }

 private:
  void Read() {
    const std::string leave = "LD\r\n" + kViewer + "\r\n";
    std::vector<char> buffer(1 << 20);
    std::string tail;  // the last bytes of the previous receive, for a mark across two
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n == 0) return;
      if (n < 0) continue;
      lastByte_ = Clock::now();
      std::string_view got(buffer.data(), static_cast<size_t>(n));
      std::string look = tail + std::string(got.substr(0, std::min<size_t>(got.size(), 64)));
      if (look.find(leave) != std::string::npos || got.find(leave) != std::string_view::npos)
        viewerLeft_ = true;
      tail = std::string(got.substr(got.size() > leave.size() ? got.size() - leave.size() : 0));
    }
  }

  std::string name_;
  int socket_;
  std::atomic<bool> stop_{false}, viewerLeft_{false};
  std::atomic<Clock::time_point> lastByte_{Clock::now()};
  std::thread thread_;
};

// The server, the users and the viewer's window, set up for one scenario.
class Chat {
 public:
  bool Start(const std::string& Scenario, int Users, bool Hidden) {
    scenario_ = Scenario;
    if (!x_.Ok()) return Fail("Xvfb started");
    if (Hidden && !x_.StartWindowManager()) return Fail("window manager with a tray");
    if (!server_.Start(TOLLOS_BINARY, "TolloS",
                       "[Main]\nState=Normal\nPassword=" + kPassword + "\n",
                       {"QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"}))
      return Fail("server started");
    if (!WaitFor(
            [] {
              int fd = Connect(kPort);
              if (fd >= 0) close(fd);
              return fd >= 0;
            },
            15))
      return Fail("server listens");
    std::string senders;
    for (int u = 0; u < Users; ++u) {
      const std::string name = "u" + std::to_string(u);
      const int fd = Connect(kPort);
      if (fd < 0 || !LogIn(fd, name, kPassword)) return Fail("users logged in");
      users_.push_back(std::make_unique<User>(name, fd));
      senders += (u > 0 ? "," : "") + name;
    }
    client_.Start(TOLLO_PROGRESS, "Tollo",
                  "[Main]\nRemoteHost=127.0.0.1\nUserName=" + kViewer + "\nPassword=" + kPassword +
                      "\nState=Normal\n",
                  {"DISPLAY=" + x_.Display(), "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8",
                   "CLIENTLOAD_SENDERS=" + senders});
    WaitFor(
        [&] {
          for (const std::string& w : x_.WindowsOf(client_.Pid()))
            if (auto g = x_.GeometryOf(w); g && g->width >= 577 && g->height >= 337) window_ = w;
          return !window_.empty();
        },
        15);
    if (window_.empty()) return Fail("client window");
    // The log-in button's glyph: its pure green pixels in the window's left part.
    const bool loggedIn = WaitFor(
        [&] {
          if (client_.LogLines() >= 1) return true;
          auto g = x_.GeometryOf(window_);
          auto screen = x_.Grab();
          if (!g || !screen) return false;
          long sx = 0, sy = 0, n = 0;
          for (int yy = g->y; yy < g->y + g->height && yy < screen->Height(); ++yy)
            for (int xx = g->x; xx < g->x + 232 && xx < screen->Width(); ++xx)
              if (auto p = screen->At(xx, yy); p.r == 0 && p.g == 255 && p.b == 0)
                sx += xx, sy += yy, ++n;
          if (n >= 10)
            x_.Xdotool({"mousemove", std::to_string(sx / n), std::to_string(sy / n), "click", "1"});
          return WaitFor([&] { return client_.LogLines() >= 1; }, 2);
        },
        20);
    if (!loggedIn) return Fail("client logged in (welcome shown)");
    const auto id = static_cast<xtest::WindowId>(std::stoul(window_));
    if (Hidden) {
      x_.Xdotool({"windowminimize", window_});
      if (!WaitFor([&] { return !x_.Viewable(id); }, 10)) return Fail("minimised to the tray");
    }
    pinger_ = std::make_unique<WindowPinger>(x_.Display(), id);
    if (!pinger_->Ok() || pinger_->Ping(5000) < 0) return Fail("window answers pings");
    pinger_->Start(10);
    return true;
  }

  std::vector<std::unique_ptr<User>>& Users() { return users_; }
  Program& Client() { return client_; }
  bool ViewerLoggedOut() const {
    for (const auto& user : users_)
      if (user->SawViewerLeave()) return true;
    return false;
  }
  // The pinger's longest answer so far, then no more pings.
  double StopPinging() { return pinger_ ? pinger_->Stop() : -1; }
  int Pings() const { return pinger_ ? pinger_->Pings() : 0; }
  // Waits until the client's log stops growing for Quiet seconds; its line count.
  long Settle(double Quiet, double Limit) {
    const auto until = Clock::now() + std::chrono::duration<double>(Limit);
    long lines = client_.LogLines();
    auto changed = Clock::now();
    while (Clock::now() < until && Since(changed) < Quiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long now = client_.LogLines();
      if (now != lines) lines = now, changed = Clock::now();
    }
    return lines;
  }
  void StopClient() {
    double seconds;
    int code;
    const bool ended = client_.Stop(seconds, code);
    Figure(scenario_, "client: SIGTERM to exit (bar 2 s)",
           ended ? Fixed(seconds, 3) + " s" : "did not end", ended && seconds <= 2);
    Figure(scenario_, "client: exit code", std::to_string(code), code == 0);
  }

 private:
  bool Fail(const std::string& What) {
    Figure(scenario_, What, "no", false);
    return false;
  }

  std::string scenario_;
  xtest::XvfbSession x_;
  Program server_, client_;
  std::vector<std::unique_ptr<User>> users_;
  std::string window_;
  std::unique_ptr<WindowPinger> pinger_;
};

// Sends all of Bytes, waiting for room; false when the server has gone.
bool SendAllOf(int Socket, const std::string& Bytes) { return SendAll(Socket, Bytes); }

// The relays a second the client shows. Posters keep at most Ahead relays beyond what the
// client has shown, so its queue at the server stays far below the 4 MiB limit; when the
// client keeps up, the posters' own pace is what is measured.
void Rate(bool Hidden, int Seconds) {
  const std::string scenario = Hidden ? "rate-hidden" : "rate-visible";
  constexpr int kPosters = 4;
  constexpr long kAhead = 30000;  // relays of 78 bytes: about 2.2 MiB
  constexpr int kBurst = 256;
  Chat chat;
  if (!chat.Start(scenario, kPosters, Hidden)) return;
  const long base = chat.Client().LogLines();
  std::atomic<long> shown{base};
  std::atomic<long> posted{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int u = 0; u < kPosters; ++u)
    posters.emplace_back([&, u] {  // "poster u": sends bursts while the client keeps up
      User& user = *chat.Users()[static_cast<size_t>(u)];
      std::uint64_t seq = 0;
      while (!stop) {
        if (posted - (shown - base) > kAhead) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        std::string burst;
        for (int i = 0; i < kBurst; ++i) burst += Post(PostText(user.Name(), seq++));
        posted += kBurst;
        if (!SendAllOf(user.Socket(), burst)) return;
      }
    });
  const auto start = Clock::now();
  long startLines = 0;
  double startAt = 0;
  const double warmUp = 3;
  while (Since(start) < warmUp + Seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = chat.Client().LogLines();
    if (startAt == 0 && Since(start) >= warmUp) startLines = shown, startAt = Since(start);
  }
  const long endLines = shown;
  const double rate = (endLines - startLines) / (Since(start) - startAt);
  stop = true;
  for (auto& t : posters) t.join();
  const long total = posted;
  const long lines = chat.Settle(2, 60);
  const double longest = chat.StopPinging();
  Figure(scenario, "relays of 64 bytes shown a second (bar 100,000)",
         Fixed(rate, 0) + " over " + std::to_string(Seconds) + " s", rate >= 100000);
  Figure(scenario, "longest event-loop answer (bar 100 ms)",
         Fixed(longest, 1) + " ms in " + std::to_string(chat.Pings()) + " pings", longest <= 100);
  Figure(scenario, "every relay shown (" + std::to_string(total) + " posted)",
         std::to_string(lines - base), lines - base == total);
  Figure(scenario, "client never logged out", chat.ViewerLoggedOut() ? "logged out" : "yes",
         !chat.ViewerLoggedOut());
  chat.StopClient();
}

// Users post 64-byte texts as fast as TCP takes them for Seconds, and read all that comes.
void Flood(int Users, int Seconds) {
  const std::string scenario = "flood";
  Chat chat;
  if (!chat.Start(scenario, Users, false)) return;
  std::atomic<bool> stop{false};
  std::vector<std::uint64_t> sent(static_cast<size_t>(Users), 0);
  std::vector<std::thread> threads;
  const size_t postSize = Post(PostText("u0", 0)).size();
  for (int u = 0; u < Users; ++u)
    threads.emplace_back([&, u] {  // "user u": posts as fast as TCP takes them
      User& user = *chat.Users()[static_cast<size_t>(u)];
      std::uint64_t seq = 0;
      std::string batch;
      size_t offset = 0;
      for (;;) {
        if (offset == batch.size()) {
          if (stop) break;
          batch.clear();
          for (int i = 0; i < 512; ++i) batch += Post(PostText(user.Name(), seq++));
          offset = 0;
        }
        pollfd p{user.Socket(), POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) break;
        // While stopping, only the rest of the post begun.
        size_t want = batch.size() - offset;
        if (stop) want = (postSize - offset % postSize) % postSize;
        if (want == 0) break;
        ssize_t n = send(user.Socket(), batch.data() + offset, want, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) offset += static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      }
      sent[static_cast<size_t>(u)] = seq - (batch.size() - offset) / postSize;
    });
  const auto start = Clock::now();
  bool cut = false;
  double cutAt = 0;
  while (Since(start) < Seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!cut && chat.ViewerLoggedOut()) cut = true, cutAt = Since(start);
  }
  stop = true;
  for (auto& t : threads) t.join();
  std::uint64_t total = 0;
  for (std::uint64_t s : sent) total += s;
  const long lines = chat.Settle(3, 180);
  if (!cut && chat.ViewerLoggedOut()) cut = true, cutAt = Since(start);
  const double longest = chat.StopPinging();
  Figure(scenario, std::to_string(Users) + " users posted for " + std::to_string(Seconds) + " s",
         std::to_string(total) + " posts, " + Fixed(total / double(Seconds), 0) + "/s", total > 0);
  Figure(scenario, "client never logged out",
         cut ? "logged out after " + Fixed(cutAt, 1) + " s" : "yes", !cut);
  Figure(scenario, "client's log lines after the flood", std::to_string(lines), true);
  Figure(scenario, "longest event-loop answer (bar 100 ms)",
         Fixed(longest, 1) + " ms in " + std::to_string(chat.Pings()) + " pings", longest <= 100);
  chat.StopClient();
  // The last chat line of each sender, as the client's log holds it.
  std::map<std::string, std::string> last;
  const std::string errors = chat.Client().Errors();
  for (size_t at = errors.find("last: "); at != std::string::npos;
       at = errors.find("last: ", at + 1)) {
    const std::string line = errors.substr(at + 6, errors.find('\n', at) - at - 6);
    const size_t open = line.find(" <"), close = line.find("> ");
    if (open != std::string::npos && close != std::string::npos)
      last[line.substr(open + 2, close - open - 2)] = line.substr(close + 2);
  }
  int ending = 0;
  for (int u = 0; u < Users; ++u) {
    const std::string name = "u" + std::to_string(u);
    if (sent[static_cast<size_t>(u)] > 0 &&
        last[name] == PostText(name, sent[static_cast<size_t>(u)] - 1))
      ++ending;
  }
  Figure(scenario, "senders whose last post the log shows last",
         std::to_string(ending) + " of " + std::to_string(Users), ending == Users);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  int seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
  }
  if (!EnterPrivateNetwork()) return 1;
  auto want = [&](const std::string& name) { return only.empty() || only == name; };
  if (want("rate-visible")) Rate(false, 10);
  if (want("rate-hidden")) Rate(true, 10);
  if (want("flood")) Flood(20, seconds);
  return bench::AnyMissed() ? 1 : 0;
}
