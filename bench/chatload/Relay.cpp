#include "Relay.h"

#include "Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace chatload {
namespace {

constexpr size_t kQueueLimit = 4u << 20;
constexpr size_t kReadPause = 256u << 10;
constexpr int kMaxIov = 512;

// One event users see, in its place in the total order: sent to every active connection, to
// all but one, or to one only.
struct Event {
  enum Kind { All, AllBut, Only } kind = All;
  int target = -1;
  std::string bytes;
};
using EventPtr = std::shared_ptr<const Event>;

struct Conn {
  int fd = -1;
  int id = 0;
  enum Step { Name, Password, Ok, In } step = Name;
  bool active = false;  // receives broadcasts: from its own welcome list on
  bool closing = false;
  std::string name;
  std::string in;
  size_t inStart = 0;
  std::deque<EventPtr> out;  // shared event bytes, no copies
  size_t outOffset = 0;      // bytes of out.front() already sent
  size_t outBytes = 0;
  bool touched = false;         // has bytes to send since the last flush
  uint32_t interest = EPOLLIN;  // what epoll watches for it now
};

struct Worker {
  int epoll = -1;
  int wake = -1;
  std::mutex inboxLock;  // guards inbox, added
  std::vector<EventPtr> inbox;
  std::vector<int> added;  // descriptors accepted for this worker
  std::vector<Conn*> conns;
};

std::string serverPassword;
std::vector<std::unique_ptr<Worker>> workers;
std::atomic<int> lastId{0};

// The total order: every event is appended to every worker's inbox under this lock, so each
// worker, and each of its connections, sees the events in one order.
std::mutex orderLock;            // guards names
std::vector<std::string> names;  // logged-in users, in join order

void Signal(Worker& worker) {
  uint64_t one = 1;
  if (write(worker.wake, &one, sizeof one) < 0) {
  }  // A full counter still wakes the worker.
}

// orderLock held. Events are handed over in groups: a sender's whole read costs each worker
// one inbox lock, not one per message, which under a burst is what the workers contend for.
void Publish(const std::vector<EventPtr>& events, std::vector<Worker*>& toSignal) {
  if (events.empty()) return;
  for (auto& worker : workers) {
    std::lock_guard guard(worker->inboxLock);
    if (worker->inbox.empty() && worker->added.empty()) toSignal.push_back(worker.get());
    worker->inbox.insert(worker->inbox.end(), events.begin(), events.end());
  }
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Taken(const std::string& name) {
  std::string wanted = Upper(name);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& other) { return Upper(other) == wanted; });
}

EventPtr NameList(std::string_view kind, std::string_view name, Event::Kind to, int target) {
  auto event = std::make_shared<Event>();
  event->kind = to;
  event->target = target;
  AppendLine(event->bytes, kind);
  AppendLine(event->bytes, name);
  for (const std::string& user : names) AppendLine(event->bytes, user);
  AppendLine(event->bytes, "@");
  return event;
}

class Loop {
 public:
  explicit Loop(Worker& worker) : w_(worker) {}

  void Run() {
    epoll_event events[256];
    for (;;) {
      int ready = epoll_wait(w_.epoll, events, 256, -1);
      if (ready < 0 && errno != EINTR) return;
      for (int i = 0; i < ready; ++i) {
        if (events[i].data.ptr == nullptr) {
          uint64_t count;
          if (read(w_.wake, &count, sizeof count) < 0) {
          }  // Only the wake-up matters.
          continue;
        }
        Conn& c = *static_cast<Conn*>(events[i].data.ptr);
        if (events[i].events & EPOLLOUT) Flush(c);
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Receive(c);
      }
      // What the connections of this worker published, and everything else, in one drain.
      Drain();
      Reap();
    }
  }

 private:
  void Drain() {
    std::vector<int> added;
    {
      std::lock_guard guard(w_.inboxLock);
      events_.swap(w_.inbox);
      added.swap(w_.added);
    }
    for (int fd : added) Add(fd);
    // In slices of what one send takes: a burst of many thousand events then never sits in
    // every connection's queue at once, so the queues stay small and their memory warm.
    for (size_t from = 0; from < events_.size(); from += kMaxIov) {
      size_t to = std::min(events_.size(), from + kMaxIov);
      for (size_t i = from; i < to; ++i) Deliver(events_[i]);
      for (Conn* c : touched_) {
        c->touched = false;
        // A socket that was full last time is written when epoll says it has room.
        if (!(c->interest & EPOLLOUT)) Flush(*c);
      }
      touched_.clear();
    }
    events_.clear();
  }

  void Deliver(const EventPtr& event) {
    for (Conn* c : w_.conns) {
      if (c->closing) continue;
      bool to = event->kind == Event::Only
                    ? c->id == event->target
                    : c->active && !(event->kind == Event::AllBut && c->id == event->target);
      if (!to) continue;
      if (event->kind == Event::Only) c->active = true;
      if (c->outBytes + event->bytes.size() > kQueueLimit) {
        Close(*c);  // It cannot keep up: the others must not wait for it.
        continue;
      }
      c->out.push_back(event);
      c->outBytes += event->bytes.size();
      if (!c->touched) {
        c->touched = true;
        touched_.push_back(c);
      }
    }
  }

  void Add(int fd) {
    auto* c = new Conn;
    c->fd = fd;
    c->id = ++lastId;  // never reused, unlike descriptors: old events may still name an id
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = c;
    epoll_ctl(w_.epoll, EPOLL_CTL_ADD, fd, &event);
    w_.conns.push_back(c);
    SendLine(*c, "OK!");
  }

  void SendLine(Conn& c, std::string_view line) {
    auto event = std::make_shared<Event>();
    AppendLine(event->bytes, line);
    c.out.push_back(event);
    c.outBytes += event->bytes.size();
    Flush(c);
  }

  void Flush(Conn& c) {
    while (!c.out.empty() && !c.closing) {
      iovec parts[kMaxIov];
      int count = 0;
      size_t skip = c.outOffset;
      for (const EventPtr& event : c.out) {
        if (count == kMaxIov) break;
        parts[count].iov_base = const_cast<char*>(event->bytes.data()) + skip;
        parts[count].iov_len = event->bytes.size() - skip;
        skip = 0;
        ++count;
      }
      msghdr header{};
      header.msg_iov = parts;
      header.msg_iovlen = static_cast<size_t>(count);
      ssize_t sent = sendmsg(c.fd, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Close(c);
        break;
      }
      size_t left = static_cast<size_t>(sent);
      while (left > 0) {
        size_t rest = c.out.front()->bytes.size() - c.outOffset;
        if (left < rest) {
          c.outOffset += left;
          break;
        }
        left -= rest;
        c.outBytes -= c.out.front()->bytes.size();
        c.out.pop_front();
        c.outOffset = 0;
      }
    }
    Interest(c);
  }

  // Input is paused while the own queue is long: fast senders are slowed, readers not cut.
  void Interest(Conn& c) {
    if (c.closing) return;
    uint32_t wanted = (c.outBytes > kReadPause ? 0u : uint32_t(EPOLLIN)) |
                      (c.out.empty() ? 0u : uint32_t(EPOLLOUT));
    if (wanted == c.interest) return;
    epoll_event event{};
    event.events = wanted;
    event.data.ptr = &c;
    epoll_ctl(w_.epoll, EPOLL_CTL_MOD, c.fd, &event);
    c.interest = wanted;
  }

  void Receive(Conn& c) {
    if (c.closing) return;
    char chunk[65536];
    ssize_t got = recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) return Close(c);
    c.in.append(chunk, static_cast<size_t>(got));
    std::vector<Worker*> toSignal;
    std::vector<EventPtr> posts;  // this read's posts, published together
    while (!c.closing) {
      std::string_view pending = std::string_view(c.in).substr(c.inStart);
      std::string_view line;
      size_t used = ParseLine(pending, line);
      if (used == kBad) {
        Close(c);
        break;
      }
      if (used == 0) break;
      if (c.step == Conn::In) {
        if (line != "MSG") {
          c.inStart += used;
          continue;
        }
        std::string_view text;
        size_t counted = ParseCountedText(pending.substr(used), text);
        if (counted == kBad) {
          Close(c);
          break;
        }
        if (counted == 0) break;
        auto event = std::make_shared<Event>();
        AppendLine(event->bytes, "M");
        AppendLine(event->bytes, c.name);
        AppendCountedText(event->bytes, text);
        c.inStart += used + counted;
        posts.push_back(std::move(event));
        continue;
      }
      c.inStart += used;
      Handshake(c, std::string(line), toSignal);
    }
    // Whatever ended the read, the posts taken before it still go out, in their order.
    if (!posts.empty()) {
      std::lock_guard guard(orderLock);
      Publish(posts, toSignal);
    }
    c.in.erase(0, c.inStart);
    c.inStart = 0;
    for (Worker* worker : toSignal)
      if (worker != &w_) Signal(*worker);
  }

  void Handshake(Conn& c, const std::string& line, std::vector<Worker*>& toSignal) {
    if (c.step == Conn::Name) {
      bool taken;
      {
        std::lock_guard guard(orderLock);
        taken = Taken(line);
      }
      if (line.empty() || line == "@" || taken) return Close(c);
      c.name = line;
      c.step = Conn::Password;
      SendLine(c, "OK!");
    } else if (c.step == Conn::Password) {
      if (line != serverPassword) return Close(c);
      c.step = Conn::Ok;
      SendLine(c, "OK!");
    } else if (c.step == Conn::Ok) {
      if (line != "OK!") return Close(c);
      std::lock_guard guard(orderLock);
      if (Taken(c.name)) return Close(c);
      names.push_back(c.name);
      c.step = Conn::In;
      Publish(
          {NameList("LA", c.name, Event::AllBut, c.id), NameList("LF", c.name, Event::Only, c.id)},
          toSignal);
    }
  }

  // Marks the connection; it leaves (and is freed) after this round.
  void Close(Conn& c) {
    if (c.closing) return;
    c.closing = true;
    epoll_ctl(w_.epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    shutdown(c.fd, SHUT_RDWR);
  }

  void Reap() {
    std::vector<Worker*> toSignal;
    auto end = std::remove_if(w_.conns.begin(), w_.conns.end(), [&](Conn* c) {
      if (!c->closing) return false;
      if (c->step == Conn::In) {
        std::lock_guard guard(orderLock);
        names.erase(std::find(names.begin(), names.end(), c->name));
        Publish({NameList("LD", c->name, Event::All, -1)}, toSignal);
      }
      close(c->fd);
      delete c;
      return true;
    });
    w_.conns.erase(end, w_.conns.end());
    for (Worker* worker : toSignal)
      if (worker != &w_) Signal(*worker);
    if (!toSignal.empty()) Signal(w_);  // its own leave events wait in its inbox
  }

  Worker& w_;
  std::vector<EventPtr> events_;
  std::vector<Conn*> touched_;
};

}  // namespace

int RunRelay(int port, const char* password) {
  serverPassword = password;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 128) != 0) {
    std::perror("relay: listen");
    return 1;
  }
  unsigned count = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->epoll = epoll_create1(EPOLL_CLOEXEC);
    worker->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    epoll_ctl(worker->epoll, EPOLL_CTL_ADD, worker->wake, &event);
    workers.push_back(std::move(worker));
  }
  for (auto& worker : workers) {
    Worker* raw = worker.get();
    // Relay worker thread: serves its share of the connections until the process ends.
    std::thread([raw] { Loop(*raw).Run(); }).detach();
  }
  for (size_t next = 0;; ++next) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::perror("relay: accept");
      return 1;
    }
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Worker& worker = *workers[next % workers.size()];
    bool idle;
    {
      std::lock_guard guard(worker.inboxLock);
      idle = worker.inbox.empty() && worker.added.empty();
      worker.added.push_back(fd);
    }
    if (idle) Signal(worker);
  }
}

}  // namespace chatload
