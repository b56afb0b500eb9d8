#include "Relay.h"

#include "Wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace chatload {
namespace {

using Bytes = std::shared_ptr<const std::string>;
constexpr size_t kQueueLimit = 4u << 20;
constexpr size_t kReadPause = 256u << 10;

struct Peer {
  Peer() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Peer() { close(wake); }
  int fd = -1;
  int wake;
  std::string name;
  std::mutex queueLock;  // guards queue, queued
  std::deque<Bytes> queue;
  size_t queued = 0;
  size_t sentOfFront = 0;  // owner thread only
};

std::mutex usersLock;  // guards users and the order of every broadcast
// A waker may still hold a peer after it has left, so peers are shared.
using PeerPtr = std::shared_ptr<Peer>;
std::vector<PeerPtr> users;
std::string serverPassword;

// Called under usersLock; returns whether the owner must be woken after the lock is gone.
bool Queue(Peer* peer, const Bytes& bytes) {
  std::lock_guard guard(peer->queueLock);
  if (peer->queued > kQueueLimit) return false;
  bool wasEmpty = peer->queue.empty();
  peer->queue.push_back(bytes);
  peer->queued += bytes->size();
  if (peer->queued > kQueueLimit) shutdown(peer->fd, SHUT_RDWR);
  return wasEmpty;
}

void Wake(const std::vector<PeerPtr>& peers) {
  uint64_t one = 1;
  for (const PeerPtr& peer : peers)
    if (write(peer->wake, &one, sizeof one) < 0) {
    }  // A full counter still wakes the owner.
}

// Under usersLock: queues one message per recipient and collects who must be woken.
void Broadcast(const Bytes& bytes, std::vector<PeerPtr>& toWake, Peer* skip = nullptr) {
  for (const PeerPtr& peer : users)
    if (peer.get() != skip && Queue(peer.get(), bytes)) toWake.push_back(peer);
}

Bytes NameListMessage(std::string_view kind, std::string_view name) {
  auto bytes = std::make_shared<std::string>();
  AppendLine(*bytes, kind);
  AppendLine(*bytes, name);
  for (const PeerPtr& peer : users) AppendLine(*bytes, peer->name);
  AppendLine(*bytes, "@");
  return bytes;
}

// Sends what is queued, many messages per sendmsg(); false when the socket has failed.
bool Flush(Peer* peer) {
  for (;;) {
    iovec parts[64];
    int count = 0;
    {
      std::lock_guard guard(peer->queueLock);
      size_t skip = peer->sentOfFront;
      for (const Bytes& bytes : peer->queue) {
        if (count == 64) break;
        parts[count].iov_base = const_cast<char*>(bytes->data()) + skip;
        parts[count].iov_len = bytes->size() - skip;
        skip = 0;
        ++count;
      }
    }
    if (count == 0) return true;
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = count;
    ssize_t sent = sendmsg(peer->fd, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    std::lock_guard guard(peer->queueLock);
    size_t left = static_cast<size_t>(sent);
    while (left > 0) {
      size_t rest = peer->queue.front()->size() - peer->sentOfFront;
      if (left < rest) {
        peer->sentOfFront += left;
        break;
      }
      left -= rest;
      peer->queued -= peer->queue.front()->size();
      peer->queue.pop_front();
      peer->sentOfFront = 0;
    }
    if (!peer->queue.empty() && static_cast<size_t>(sent) == 0) return true;
  }
}

size_t Queued(Peer* peer) {
  std::lock_guard guard(peer->queueLock);
  return peer->queued;
}

// Reads with poll(), sending the own queue whenever the wake-up counter or the socket allows.
class Reader {
 public:
  explicit Reader(Peer* peer) : peer_(peer) {}

  // The next line; false when the connection has failed.
  bool Line(std::string& line) {
    for (;;) {
      std::string_view view;
      size_t used = ParseLine(Pending(), view);
      if (used == kBad) return false;
      if (used) {
        line.assign(view);
        start_ += used;
        return true;
      }
      if (!Fill()) return false;
    }
  }

  // A connection whose own queue is long takes no more of its own input until the queue
  // drains: fast senders are slowed instead of healthy readers being cut.
  bool Pause() {
    while (Queued(peer_) > kReadPause) {
      pollfd fds[2] = {{peer_->fd, POLLOUT, 0}, {peer_->wake, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents & POLLIN) {
        uint64_t count;
        if (read(peer_->wake, &count, sizeof count) < 0) {
        }  // Only the wake-up matters.
      }
      if (fds[0].revents & (POLLHUP | POLLERR) || !Flush(peer_)) return false;
    }
    return true;
  }

  bool Text(std::string& text) {
    for (;;) {
      std::string_view view;
      size_t used = ParseCountedText(Pending(), view);
      if (used == kBad) return false;
      if (used) {
        text.assign(view);
        start_ += used;
        return true;
      }
      if (!Fill()) return false;
    }
  }

 private:
  std::string_view Pending() const { return std::string_view(buffer_).substr(start_); }

  bool Fill() {
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    for (;;) {
      size_t queued = Queued(peer_);
      pollfd fds[2] = {{peer_->fd, queued > kReadPause ? short(0) : short(POLLIN), 0},
                       {peer_->wake, POLLIN, 0}};
      if (queued) fds[0].events |= POLLOUT;
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[1].revents & POLLIN) {
        uint64_t count;
        if (read(peer_->wake, &count, sizeof count) < 0) {
        }  // Only the wake-up matters.
      }
      if ((fds[0].revents & (POLLOUT | POLLERR)) || (fds[1].revents & POLLIN))
        if (!Flush(peer_)) return false;
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && queued <= kReadPause) {
        char chunk[65536];
        ssize_t got = recv(peer_->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(got));
        return true;
      }
    }
  }

  Peer* peer_;
  std::string buffer_;
  size_t start_ = 0;
};

bool SendDirect(int fd, std::string_view line) {
  std::string bytes;
  AppendLine(bytes, line);
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool NameTaken(const std::string& name) {
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  std::string wanted = upper(name);
  for (const PeerPtr& peer : users)
    if (upper(peer->name) == wanted) return true;
  return false;
}

// Connection thread: handshake, join, relay loop, leave.
void Serve(int fd) {
  auto shared = std::make_shared<Peer>();
  Peer& peer = *shared;
  peer.fd = fd;
  Reader reader(&peer);
  std::string line;
  std::vector<PeerPtr> toWake;
  bool joined = false;
  if (SendDirect(fd, "OK!") && reader.Line(line) && !line.empty() && line != "@") {
    peer.name = line;
    bool taken;
    {
      std::lock_guard guard(usersLock);
      taken = NameTaken(peer.name);
    }
    if (!taken && SendDirect(fd, "OK!") && reader.Line(line) && line == serverPassword &&
        SendDirect(fd, "OK!") && reader.Line(line) && line == "OK!") {
      std::lock_guard guard(usersLock);
      if (!NameTaken(peer.name)) {
        users.push_back(shared);
        Broadcast(NameListMessage("LA", peer.name), toWake, &peer);
        if (Queue(&peer, NameListMessage("LF", peer.name))) toWake.push_back(shared);
        joined = true;
      }
    }
  }
  Wake(toWake);
  std::string text;
  while (joined && reader.Pause() && reader.Line(line)) {
    if (line != "MSG") continue;
    if (!reader.Text(text)) break;
    auto bytes = std::make_shared<std::string>();
    AppendLine(*bytes, "M");
    AppendLine(*bytes, peer.name);
    AppendCountedText(*bytes, text);
    toWake.clear();
    {
      std::lock_guard guard(usersLock);
      Broadcast(bytes, toWake);
    }
    Wake(toWake);
  }
  if (joined) {
    toWake.clear();
    {
      std::lock_guard guard(usersLock);
      users.erase(std::find(users.begin(), users.end(), shared));
      Broadcast(NameListMessage("LD", peer.name), toWake);
    }
    Wake(toWake);
  }
  // The descriptor is closed now; a late waker only touches the eventfd, which lives with
  // the peer. A late queue append cannot happen: the peer left the list under usersLock.
  close(fd);
}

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
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::perror("relay: accept");
      return 1;
    }
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Connection thread of the relay.
    pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
          Serve(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
          return nullptr;
        },
        reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    pthread_attr_destroy(&attributes);
  }
}

}  // namespace chatload
