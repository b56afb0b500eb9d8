/*
 * Drives many non-blocking chat clients against a server on loopback from a few epoll worker
 * threads, then checks and measures what comes back. The constructor deals the connections
 * round-robin to workers. LogIn starts the worker threads, which open at most four connections per
 * worker at a time and walk each one through the OK!/name/password/OK! handshake up to its LF
 * welcome list, while the calling thread polls shared atomic counters. Chat sets phase 1 so the
 * workers send stamped MSG texts (all at once, or paced by a 250 µs timer) and check every relay
 * for per-sender order. It then sets phase 2, joins the workers and merges their latency
 * histograms. Finish, also run by the destructor, stops the workers and closes the sockets.
 */
#include "LoadClient.h"

#include "Wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace chatload {
namespace {

// The product is truncated to whole nanoseconds. For example, 60e9 ns at scale 2.5 gives 150e9 ns.
uint64_t Scaled(uint64_t ns, double scale) { return static_cast<uint64_t>(ns * scale); }

// Steady clock, so a send stamp taken in one worker and a receive time taken in another are
// directly comparable.
uint64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The sender, the number and the send time ride in the text as hexadecimal digits: a chat
// text is printable, and the server's log lays out what it receives.
constexpr int kStampDigits = 8 + 8 + 16;

// Fills the digits right to left and keeps only the low 4*digits bits. For example, v=0x1a2 with 8
// digits gives "000001a2".
void PutHex(char* p, uint64_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i, v >>= 4) p[i] = "0123456789abcdef"[v & 15];
}

// Accepts only the lowercase digits PutHex writes, and fails on the first other character.
bool ReadHex(const char* p, int digits, uint64_t& v) {
  v = 0;
  for (int i = 0; i < digits; ++i) {
    char c = p[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    v = v << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

// Waiting means not yet connected. Ok1..Ok3 each await one OK! from the server, Welcome awaits the
// LF list, and In means logged in.
enum class Step { Waiting, Connecting, Ok1, Ok2, Ok3, Welcome, In, Closed };
// Latency histogram: microseconds below 100 ms, milliseconds from there up to 100 s.
constexpr size_t kFineBuckets = 100000;
// Twice kFineBuckets: the first half holds one bucket per microsecond, the second half one bucket
// per millisecond.
constexpr size_t kLatencyBuckets = 2 * kFineBuckets;
// For example, 250000 µs maps to 100000 + 250 = 100250. Anything from about 100 s up is capped at
// the last bucket, and buckets 100000..100099 are never hit because micros/1000 is at least 100
// there.
size_t BucketOf(uint64_t micros) {
  if (micros < kFineBuckets) return micros;
  return std::min<uint64_t>(kFineBuckets + micros / 1000, kLatencyBuckets - 1);
}
// Returns the lower edge of a bucket. For example, bucket 100250 gives 250 * 1000 = 250000 µs.
double MicrosOf(size_t bucket) {
  return bucket < kFineBuckets ? double(bucket) : double(bucket - kFineBuckets) * 1000;
}

// One simulated client, touched only by the worker that owns it.
struct Conn {
  int fd = -1;
  int index = 0;
  bool stalled = false;
  std::string name;
  Step step = Step::Waiting;
  std::unique_ptr<char[]> in;
  // Unread input lies in in[inBegin, inEnd), and inCap is the allocated size.
  size_t inCap = 0, inBegin = 0, inEnd = 0;
  std::string out;
  size_t outAt = 0;
  // Mirrors whether EPOLLOUT is currently registered, so SetInterest runs only on a change.
  bool wantOut = false;
  int sent = 0;
  // Next expected sequence number from each healthy sender, indexed by sender index.
  std::vector<uint32_t> next;
  uint64_t relays = 0;
  // FNV-style offset basis. Each relay folds (sender, seq) in, so two clients with different
  // hashes saw the messages in different orders.
  uint64_t orderHash = 1469598103934665603ull;
  size_t listSize = 0;
  bool sawFullList = false;
};

}  // namespace

// State shared by the control thread (LogIn, Chat, Finish) and the worker threads.
struct LoadRun::Impl {
  LoadOptions options;
  int total = 0;  // users including the stalled reader
  std::vector<std::unique_ptr<Conn>> conns;

  // Workers read this each loop turn. Chat and Finish advance it.
  std::atomic<int> phase{0};  // 0 log-in, 1 chat, 2 stop
  std::atomic<int> loggedIn{0}, fullList{0}, done{0}, cut{0};
  std::atomic<bool> failed{false}, stalledOut{false};
  // Latest time any connection received its final expected relay. It is raised only, by a
  // compare-exchange loop.
  std::atomic<uint64_t> lastDelivery{0};
  uint64_t chatStart = 0;  // written before phase 1, read after
  std::mutex errorLock;    // guards error
  std::string error;

  // The kick eventfd and the timerfd sit in the epoll set, tagged by the addresses of these
  // fields. Each worker keeps its own histogram, so recording a latency needs no lock.
  struct Worker {
    int epoll = -1, kick = -1, timer = -1;
    std::vector<Conn*> conns;
    size_t nextConnect = 0;
    // Connections opened but not yet logged in. It caps StartConnects at four.
    int inFlight = 0;
    std::vector<uint32_t> histogram;
    uint64_t maxNs = 0;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Worker>> workers;

  // Only the first reason is kept. The flag flips inside the lock, so error is written exactly
  // once.
  void Fail(const std::string& why) {
    std::lock_guard guard(errorLock);
    if (!failed.exchange(true)) error = why;
  }

  // Uses EPOLL_CTL_MOD, so the descriptor must already be in the epoll set.
  void SetInterest(Worker& w, Conn& c, bool out) {
    epoll_event event{};
    event.events = out ? uint32_t(EPOLLIN | EPOLLOUT) : uint32_t(EPOLLIN);
    event.data.ptr = &c;
    epoll_ctl(w.epoll, EPOLL_CTL_MOD, c.fd, &event);
    c.wantOut = out;
  }

  // The descriptor leaves epoll but stays open until Finish closes it.
  void CloseConn(Worker& w, Conn& c, bool byPeer) {
    if (c.step == Step::Closed) return;
    // Peer closes of healthy clients before the stop phase count as cut. A cut during the log-in
    // also fails the run.
    if (byPeer && !c.stalled && phase.load() < 2) {
      ++cut;
      if (c.step != Step::In) Fail("a connection closed during the log-in of " + c.name);
    }
    // Connections in Connecting, Ok1..Ok3 or Welcome were counted by StartConnects, and only those
    // give their slot back.
    if (c.step != Step::In && c.step != Step::Waiting) --w.inFlight;
    epoll_ctl(w.epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    c.step = Step::Closed;
  }

  // Runs at worker start and after each welcome, so a finished log-in lets the next connection
  // open. Connection completion is learned from EPOLLOUT.
  void StartConnects(Worker& w) {
    while (w.inFlight < 4 && w.nextConnect < w.conns.size()) {
      Conn& c = *w.conns[w.nextConnect++];
      c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      int on = 1;
      setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(options.port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
          errno != EINPROGRESS) {
        Fail("cannot connect: " + std::string(std::strerror(errno)));
        return;
      }
      c.step = Step::Connecting;
      ++w.inFlight;
      epoll_event event{};
      event.events = EPOLLOUT;
      event.data.ptr = &c;
      epoll_ctl(w.epoll, EPOLL_CTL_ADD, c.fd, &event);
    }
  }

  // The handshake lines are short and sent in one call. Any short or failed write fails the whole
  // run.
  void SendLine(Conn& c, std::string_view line) {
    std::string bytes;
    AppendLine(bytes, line);
    if (send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      Fail("handshake write failed for " + c.name);
  }

  // Builds messages up to target and sends as much as the socket takes.
  void Pump(Worker& w, Conn& c, int target) {
    // Each pass refills the buffer once it is fully sent, then writes until the socket refuses or
    // nothing is left.
    for (;;) {
      if (c.outAt == c.out.size()) {
        c.out.clear();
        c.outAt = 0;
      }
      // Batches up to about 32 KiB. The size check comes before each append, so a batch can run
      // one message over.
      while (c.sent < target && c.out.size() < 32768) {
        AppendLine(c.out, "MSG");
        AppendCount(c.out, options.size);
        size_t at = c.out.size();
        c.out.resize(at + options.size, 'x');
        // The text is options.size bytes of 'x'. The first 32 are overwritten with the sender
        // index, the sequence number and the build time, so time spent queued here counts toward
        // latency.
        PutHex(&c.out[at], static_cast<uint32_t>(c.index), 8);
        PutHex(&c.out[at + 8], static_cast<uint32_t>(c.sent), 8);
        PutHex(&c.out[at + 16], NowNs(), 16);
        ++c.sent;
      }
      // Reaching here means everything is sent, either because target was reached or the batch is
      // flushed.
      if (c.outAt == c.out.size()) break;
      ssize_t n =
          send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_DONTWAIT | MSG_NOSIGNAL);
      // On EAGAIN the rest waits for EPOLLOUT. Any other error is treated as a close by the peer.
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          if (!c.wantOut) SetInterest(w, c, true);
          return;
        }
        CloseConn(w, c, true);
        return;
      }
      c.outAt += static_cast<size_t>(n);
    }
    // All pending output is written, so stop watching for room.
    if (c.wantOut) SetInterest(w, c, false);
  }

  // Checks and records one relayed text, using only the stamp inside it.
  void OnRelay(Worker& w, Conn& c, std::string_view text) {
    uint64_t sender, seq, stamp;
    if (text.size() < kStampDigits || !ReadHex(text.data(), 8, sender) ||
        !ReadHex(text.data() + 8, 8, seq) || !ReadHex(text.data() + 16, 16, stamp))
      return Fail("a relayed text came back damaged");
    if (sender >= c.next.size()) return Fail("a relay from an unknown sender");
    // Each sender's messages must arrive exactly in sequence, so loss, duplication and reordering
    // all fail the run.
    if (c.next[sender] != seq)
      return Fail("message " + std::to_string(seq) + " of u" + std::to_string(sender) +
                  " reached " + c.name + " when " + std::to_string(c.next[sender]) + " was due");
    ++c.next[sender];
    uint64_t now = NowNs();
    // Clamped to zero in case of clock skew.
    uint64_t latency = now > stamp ? now - stamp : 0;
    w.maxNs = std::max(w.maxNs, latency);
    // The histogram is in microseconds. For example, 1,500,000 ns goes to bucket 1500.
    ++w.histogram[BucketOf(latency / 1000)];
    c.orderHash = (c.orderHash ^ (uint64_t(sender) << 32 | seq)) * 1099511628211ull;
    // The final relay for this connection is the users*messages-th one, counting its own echoed
    // messages.
    if (++c.relays == uint64_t(options.users) * options.messages) {
      uint64_t last = lastDelivery.load();
      while (last < now && !lastDelivery.compare_exchange_weak(last, now)) {
      }
      ++done;
    }
  }

  // Full means every client, the stalled reader included, is in the list. Each connection counts
  // once toward fullList.
  void OnList(Conn& c, size_t size) {
    c.listSize = size;
    if (!c.sawFullList && size == static_cast<size_t>(total)) {
      c.sawFullList = true;
      ++fullList;
    }
  }

  // Takes every complete line or message from the input buffer.
  void Consume(Worker& w, Conn& c) {
    // Stops as soon as the run has failed, leaving the unread bytes in place.
    while (c.step != Step::Closed && !failed) {
      std::string_view pending(c.in.get() + c.inBegin, c.inEnd - c.inBegin);
      // Each of the three OK! lines is answered in turn: the name after the first, the password
      // after the second, OK! after the third.
      if (c.step == Step::Ok1 || c.step == Step::Ok2 || c.step == Step::Ok3) {
        std::string_view line;
        size_t used = ParseLine(pending, line);
        if (used == 0) return;
        if (used == kBad || line != "OK!") return Fail(c.name + " was refused in the log-in");
        c.inBegin += used;
        if (c.step == Step::Ok1) {
          SendLine(c, c.name);
          c.step = Step::Ok2;
        } else if (c.step == Step::Ok2) {
          SendLine(c, options.password);
          c.step = Step::Ok3;
        } else {
          SendLine(c, "OK!");
          c.step = Step::Welcome;
        }
        continue;
      }
      // Parsing returns 0 for an incomplete message, so the remaining bytes wait for the next
      // read.
      ServerMessage message;
      size_t used = ParseServerMessage(pending, message);
      if (used == 0) return;
      if (used == kBad) return Fail(c.name + " received a malformed message");
      c.inBegin += used;
      // The first message after the handshake must be the LF list carrying the client's own name.
      if (c.step == Step::Welcome) {
        if (message.kind != "LF" || message.name != c.name)
          return Fail(c.name + " did not get its welcome list first");
        c.step = Step::In;
        // The log-in is over, so this frees a slot that StartConnects refills right away.
        --w.inFlight;
        ++loggedIn;
        OnList(c, message.listSize);
        if (c.stalled) {
          // Removed from epoll so the server's queue for this client fills. It still counts as
          // logged in.
          epoll_ctl(w.epoll, EPOLL_CTL_DEL, c.fd, nullptr);  // never reads again
          return;
        }
        StartConnects(w);
      } else if (message.kind == "M") {
        OnRelay(w, c, message.text);
      } else if (message.kind == "LA") {
        OnList(c, message.listSize);
      } else if (message.kind == "LD") {
        // The server dropping the stalled reader is what Chat waits for.
        if (message.name == "stall") stalledOut = true;
        c.listSize = message.listSize;
      } else {
        return Fail(c.name + " received an unknown kind of message");
      }
    }
  }

  // Reads at most four times per event so that one busy connection cannot starve the others. Epoll
  // is level-triggered here, so leftover data is reported again.
  void OnReadable(Worker& w, Conn& c) {
    for (int rounds = 0; rounds < 4; ++rounds) {
      // An empty buffer restarts at offset zero.
      if (c.inBegin == c.inEnd) c.inBegin = c.inEnd = 0;
      // When the buffer is full, it first compacts. Only when no consumed space is left does it
      // double, with a minimum of 64 KiB.
      if (c.inEnd == c.inCap) {
        if (c.inBegin > 0) {
          std::memmove(c.in.get(), c.in.get() + c.inBegin, c.inEnd - c.inBegin);
          c.inEnd -= c.inBegin;
          c.inBegin = 0;
        } else {
          size_t cap = std::max<size_t>(c.inCap * 2, 65536);
          auto bigger = std::make_unique<char[]>(cap);
          std::memcpy(bigger.get(), c.in.get(), c.inEnd);
          c.in = std::move(bigger);
          c.inCap = cap;
        }
      }
      ssize_t n = recv(c.fd, c.in.get() + c.inEnd, c.inCap - c.inEnd, MSG_DONTWAIT);
      // EINTR is treated like EAGAIN: the next epoll round retries.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      // A zero return means the peer closed.
      if (n <= 0) return CloseConn(w, c, true);
      c.inEnd += static_cast<size_t>(n);
      Consume(w, c);
      // The stalled reader stops reading right after its welcome.
      if (c.step == Step::Closed || (c.stalled && c.step == Step::In)) return;
    }
  }

  // In paced mode, a 250 µs periodic timer drives Paced. Otherwise every logged-in healthy client
  // is pumped toward all of its messages at once.
  void StartChat(Worker& w) {
    if (options.offered > 0) {
      itimerspec every{{0, 250000}, {0, 250000}};
      timerfd_settime(w.timer, 0, &every, nullptr);
      return;
    }
    for (Conn* c : w.conns)
      if (!c->stalled && c->step == Step::In) Pump(w, *c, options.messages);
  }

  // Each message reaches every user, so the per-user send rate is offered/users². For example,
  // offered=1e6 and users=200 gives 25 messages per second per user.
  void Paced(Worker& w) {
    double perUserPerNs = options.offered / options.users / options.users / 1e9;
    double elapsed = static_cast<double>(NowNs() - chatStart);
    for (Conn* c : w.conns) {
      if (c->stalled || c->step != Step::In) continue;
      // Staggers the users across one send period. User i's first message is due once elapsed*rate
      // reaches 1 - i/users.
      double phaseOffset = static_cast<double>(c->index) / options.users;
      int due = std::min(options.messages, static_cast<int>(elapsed * perUserPerNs + phaseOffset));
      // Also pumps when earlier output is still pending.
      if (due > c->sent || c->outAt < c->out.size()) Pump(w, *c, due);
    }
  }

  // Worker loop. The 100 ms timeout lets it notice a phase change even without a kick.
  void Run(Worker& w) {
    int seenPhase = 0;
    StartConnects(w);
    epoll_event events[64];
    while (phase.load() < 2) {
      int n = epoll_wait(w.epoll, events, 64, 100);
      // StartChat runs once, on the first turn that sees phase 1.
      if (phase.load() != seenPhase) {
        seenPhase = phase.load();
        if (seenPhase == 1) StartChat(w);
      }
      for (int i = 0; i < n; ++i) {
        void* tag = events[i].data.ptr;
        // Reading the counter clears it. Otherwise the level-triggered descriptor would keep
        // reporting.
        if (tag == &w.kick || tag == &w.timer) {
          uint64_t count;
          if (read(tag == &w.kick ? w.kick : w.timer, &count, sizeof count) < 0) {
          }  // Only the wake-up matters.
          if (tag == &w.timer && seenPhase == 1) Paced(w);
          continue;
        }
        Conn& c = *static_cast<Conn*>(tag);
        if (c.step == Step::Closed) continue;
        // SO_ERROR gives the result of the non-blocking connect.
        if (c.step == Step::Connecting) {
          int problem = 0;
          socklen_t length = sizeof problem;
          getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &problem, &length);
          if (problem) {
            Fail("connect failed: " + std::string(std::strerror(problem)));
            continue;
          }
          // Connected: from here on it waits for the server's first OK! and watches input only.
          c.step = Step::Ok1;
          SetInterest(w, c, false);
          continue;
        }
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) OnReadable(w, c);
        // In paced mode, EPOLLOUT only flushes what is already built (target c.sent). In blast
        // mode it keeps building toward all messages.
        if (c.step == Step::In && (events[i].events & EPOLLOUT))
          Pump(w, c, options.offered > 0 ? c.sent : options.messages);
      }
    }
  }
};

// Workers and their tag fields live on the heap through unique_ptr, so the epoll tags stay valid.
LoadRun::LoadRun(const LoadOptions& options) : impl_(new Impl) {
  Impl& m = *impl_;
  m.options = options;
  // Raised to at least 32 bytes so the stamp fits in every text.
  m.options.size = std::max(options.size, kStampDigits);
  m.total = options.users + (options.stalledReader ? 1 : 0);
  // Between 1 thread and one thread per client.
  int threads = std::max(1, std::min(options.threads, m.total));
  for (int i = 0; i < threads; ++i) {
    auto w = std::make_unique<Impl::Worker>();
    w->epoll = epoll_create1(EPOLL_CLOEXEC);
    w->kick = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    w->timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    w->histogram.assign(kLatencyBuckets, 0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &w->kick;
    epoll_ctl(w->epoll, EPOLL_CTL_ADD, w->kick, &event);
    event.data.ptr = &w->timer;
    epoll_ctl(w->epoll, EPOLL_CTL_ADD, w->timer, &event);
    m.workers.push_back(std::move(w));
  }
  for (int i = 0; i < m.total; ++i) {
    auto c = std::make_unique<Conn>();
    c->index = i;
    // The stalled reader, if there is one, is the last connection, at index users.
    c->stalled = i == options.users;
    c->name = c->stalled ? "stall" : "u" + std::to_string(i);
    c->next.assign(options.users, 0);
    // Round-robin by index. For example, with 3 threads, u4 goes to worker 1.
    m.workers[i % threads]->conns.push_back(c.get());
    m.conns.push_back(std::move(c));
  }
}

// Finish joins the workers before their descriptors close and Impl is freed.
LoadRun::~LoadRun() {
  Finish();
  for (auto& w : impl_->workers) {
    close(w->epoll);
    close(w->kick);
    close(w->timer);
  }
  delete impl_;
}

// The worker threads start here, so this must run before Chat.
bool LoadRun::LogIn(LoadResult& result) {
  Impl& m = *impl_;
  uint64_t start = NowNs();
  // Load generator threads: each drives its share of the connections.
  for (auto& w : m.workers) w->thread = std::thread([&m, w = w.get()] { m.Run(*w); });
  // Both waits below share one 60 s deadline, times timeScale.
  uint64_t deadline = start + Scaled(60'000'000'000ull, m.options.timeScale);
  while (m.loggedIn.load() < m.total && !m.failed && NowNs() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // Log-in time counts only until every client, the stalled reader included, has its welcome.
  result.logInSeconds = (NowNs() - start) / 1e9;
  // The stalled reader is left out here: it never reads, so it never sees the later LA lists.
  while (m.fullList.load() < m.total - (m.options.stalledReader ? 1 : 0) && !m.failed &&
         NowNs() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (!m.failed && NowNs() >= deadline) m.Fail("the log-in did not finish within 60 s");
  result.cut = m.cut;
  result.ok = !m.failed;
  if (m.failed) result.error = m.error;
  return result.ok;
}

// Requires LogIn first, since that starts the workers.
void LoadRun::Chat(LoadResult& result) {
  Impl& m = *impl_;
  // Set before the phase store so that workers seeing phase 1 also see this value.
  m.chatStart = NowNs();
  m.phase = 1;
  uint64_t one = 1;
  for (auto& w : m.workers)
    if (write(w->kick, &one, sizeof one) < 0) {
    }  // The worker also wakes on its own every 100 ms.
  // Once a client is cut its unsent messages never come: wait a while for the rest, then stop.
  uint64_t deadline = m.chatStart + Scaled(300'000'000'000ull, m.options.timeScale), cutSeen = 0;
  // The loop ends when every healthy user is done or cut. After the first cut, the rest get 5 s
  // more (times timeScale) before it stops.
  while (m.done.load() + m.cut.load() < m.options.users && !m.failed && NowNs() < deadline) {
    if (m.cut.load() > 0 && cutSeen == 0) cutSeen = NowNs();
    if (cutSeen && NowNs() - cutSeen > Scaled(5'000'000'000ull, m.options.timeScale)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Gives the server up to 15 s to log out the stalled reader.
  if (m.options.stalledReader) {
    uint64_t until = NowNs() + Scaled(15'000'000'000ull, m.options.timeScale);
    while (!m.stalledOut && NowNs() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The workers are joined before their counters, histograms and connections are read below.
  m.phase = 2;
  for (auto& w : m.workers) {
    if (write(w->kick, &one, sizeof one) < 0) {
    }
    if (w->thread.joinable()) w->thread.join();
  }
  // A run with cut clients fails even if every remaining delivery arrived.
  if (!m.failed && m.done.load() < m.options.users - m.cut.load())
    m.Fail("not every message was delivered (" + std::to_string(m.cut.load()) +
           " healthy clients cut)");
  result.cut = m.cut;
  if (!m.failed && result.cut > 0) m.Fail(std::to_string(result.cut) + " healthy clients were cut");
  uint64_t hash = 0;
  bool first = true;
  for (auto& c : m.conns) {
    // The stalled reader and clients that never logged in or were closed are skipped.
    if (c->stalled || c->step != Step::In) continue;
    result.deliveries += c->relays;
    if (first)
      hash = c->orderHash, first = false;
    else if (c->orderHash != hash && !m.failed)
      m.Fail("clients saw the messages in different orders");
  }
  // Stays 0 when no connection received all of its relays.
  if (m.lastDelivery.load() > m.chatStart)
    result.sendSeconds = (m.lastDelivery.load() - m.chatStart) / 1e9;
  if (result.sendSeconds > 0) result.deliveriesPerSecond = result.deliveries / result.sendSeconds;
  std::vector<uint64_t> merged(kLatencyBuckets, 0);
  uint64_t samples = 0, maxNs = 0;
  for (auto& w : m.workers) {
    for (size_t i = 0; i < kLatencyBuckets; ++i) merged[i] += w->histogram[i];
    maxNs = std::max(maxNs, w->maxNs);
  }
  for (uint64_t count : merged) samples += count;
  auto percentile = [&](double p) {
    // Returns the first bucket where the running count exceeds p*samples. For example, with 1000
    // samples, p99 is the bucket holding the 991st sample.
    uint64_t want = static_cast<uint64_t>(p * samples), seen = 0;
    for (size_t i = 0; i < kLatencyBuckets; ++i)
      if ((seen += merged[i]) > want) return MicrosOf(i);
    return MicrosOf(kLatencyBuckets - 1);
  };
  if (samples) {
    result.p50us = percentile(0.50);
    result.p99us = percentile(0.99);
    // The maximum comes from the exact nanosecond value, not from a bucket.
    result.maxus = maxNs / 1000.0;
  }
  result.stalledLoggedOut = m.stalledOut;
  result.ok = !m.failed;
  result.error = m.error;
}

// Can be called more than once: joined threads are no longer joinable, and closed descriptors are
// set to -1.
void LoadRun::Finish() {
  Impl& m = *impl_;
  m.phase = 2;
  uint64_t one = 1;
  for (auto& w : m.workers) {
    if (write(w->kick, &one, sizeof one) < 0) {
    }
    if (w->thread.joinable()) w->thread.join();
  }
  for (auto& c : m.conns)
    if (c->fd >= 0) {
      close(c->fd);
      c->fd = -1;
    }
}

}  // namespace chatload
