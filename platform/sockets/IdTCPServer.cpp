#include "sockets/IdTCPServer.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "sockets/AcceptCall.h"
#include "sockets/SocketCore.h"

static_assert(std::is_same_v<pthread_t, unsigned long>, "finished_ holds pthread_t values");

namespace {

// Connection threads run the chat handler only (no window code): a small stack lets a server
// hold thousands of them. Sanitizers need more room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kConnectionStack = 2 * 1024 * 1024;
#else
constexpr std::size_t kConnectionStack = 512 * 1024;
#endif

// Every connection costs two descriptors (socket and wake-up); the soft limit of 1024 would
// cap the server near 500 users, so it is raised to the hard limit once.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // Ignore failure: the old limit still works.
  }
}

struct BoundSocket {
  int fd = -1;
  int error = 0;
};

BoundSocket BindAny(int family, std::uint16_t port) {
  BoundSocket result;
  result.fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (result.fd < 0) {
    result.error = errno;
    return result;
  }
  int on = 1;
  ::setsockopt(result.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int rc;
  if (family == AF_INET6) {
    // Its own family only, so the IPv4 binding can hold the same port.
    ::setsockopt(result.fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(port);
    rc = ::bind(result.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    rc = ::bind(result.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (rc != 0) {
    result.error = errno;
    ::close(result.fd);
    result.fd = -1;
  }
  return result;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return idsockets_detail::AddressPort(&address);
}

bool NoIPv6(int error) {
  return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

}  // namespace

struct TIdTCPServer::Listener {
  int fd = -1;
  std::atomic<bool> stopping{false};  // set before the shutdown() that ends its thread
  TIdSocketHandle handle;
  std::thread thread;
};

struct TIdTCPServer::Connection {
  TIdTCPServer* server = nullptr;
  TIdContext context;
  std::list<Connection*>::iterator position;
};

TIdTCPServer::TIdTCPServer() = default;

TIdTCPServer::~TIdTCPServer() { SetActive(false); }

void TIdTCPServer::SetDefaultPort(std::uint16_t port) {
  if (Active()) throw std::logic_error("DefaultPort changed while active");
  defaultPort_ = port;
}

void TIdTCPServer::SetListenQueue(int connections) {
  if (Active()) throw std::logic_error("ListenQueue changed while active");
  if (connections < 1) throw std::invalid_argument("ListenQueue");
  listenQueue_ = connections;
}

bool TIdTCPServer::Active() const noexcept {
  TLock lock(stateMutex_);
  return active_;
}

std::vector<TIdSocketHandle> TIdTCPServer::Bindings() const {
  TLock lock(stateMutex_);
  return bindings_;
}

void TIdTCPServer::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    Start();
  } else {
    Stop();
  }
}

void TIdTCPServer::Start() {
  RaiseDescriptorLimit();
  BoundSocket v4;
  BoundSocket v6;
  // With port 0 the IPv6 binding takes the port the IPv4 one got; should another program hold
  // that port on IPv6, a new free port is tried.
  for (int attempt = 0;; ++attempt) {
    v4 = BindAny(AF_INET, defaultPort_);
    if (v4.fd < 0) throw EIdCouldNotBindSocket(v4.error, u"0.0.0.0", defaultPort_);
    std::uint16_t port = LocalPort(v4.fd);
    v6 = BindAny(AF_INET6, port);
    if (v6.fd >= 0 || NoIPv6(v6.error)) break;
    ::close(v4.fd);
    if (defaultPort_ != 0 || v6.error != EADDRINUSE || attempt == 20) {
      throw EIdCouldNotBindSocket(v6.error, u"::", port);
    }
  }
  std::vector<std::unique_ptr<Listener>> listeners;
  for (BoundSocket* bound : {&v4, &v6}) {
    if (bound->fd < 0) continue;
    auto listener = std::make_unique<Listener>();
    listener->fd = bound->fd;
    listener->handle.IPVersion = bound == &v4 ? Id_IPv4 : Id_IPv6;
    listener->handle.IP = bound == &v4 ? u"0.0.0.0" : u"::";
    listener->handle.Port = LocalPort(bound->fd);
    listeners.push_back(std::move(listener));
  }
  for (auto& listener : listeners) {
    if (::listen(listener->fd, listenQueue_) != 0) {
      int error = errno;
      for (auto& opened : listeners) ::close(opened->fd);
      throw EIdCouldNotBindSocket(error, listener->handle.IP, listener->handle.Port);
    }
  }
  {
    TLock lock(stateMutex_);
    active_ = true;
    bindings_.clear();
    for (auto& listener : listeners) bindings_.push_back(listener->handle);
  }
  listeners_ = std::move(listeners);
  // Reaping thread: joins the connection threads that have ended, until the server stops.
  reaper_ = std::thread([this] { ReapLoop(); });
  for (auto& listener : listeners_) {
    Listener* raw = listener.get();
    // Accepting thread: one per binding, until the listening socket is shut down.
    listener->thread = std::thread([this, raw] { AcceptLoop(raw); });
  }
}

void TIdTCPServer::Stop() {
  // shutdown() wakes the blocked accept(); the descriptor is closed after its thread ended.
  for (auto& listener : listeners_) {
    listener->stopping.store(true, std::memory_order_release);
    ::shutdown(listener->fd, SHUT_RDWR);
  }
  for (auto& listener : listeners_) {
    if (listener->thread.joinable()) listener->thread.join();
    ::close(listener->fd);
  }
  listeners_.clear();
  {
    TLock lock(connectionsMutex_);
    for (Connection* connection : connections_) connection->context.Connection->Disconnect();
    while (!connections_.empty()) connectionsEnded_.wait(lock.Native());
    reaperStop_ = true;
  }
  reapable_.notify_all();
  if (reaper_.joinable()) reaper_.join();
  {
    TLock lock(connectionsMutex_);
    reaperStop_ = false;
  }
  TLock lock(stateMutex_);
  active_ = false;
  bindings_.clear();
}

void TIdTCPServer::ReapLoop() {
  ::pthread_setname_np(::pthread_self(), "tollo-reap");
  std::vector<unsigned long> ended;
  for (;;) {
    {
      TLock lock(connectionsMutex_);
      while (finished_.empty() && !reaperStop_) reapable_.wait(lock.Native());
      if (finished_.empty()) return;  // stopping, and nothing is left to join
      ended.swap(finished_);
    }
    // Joining frees each thread's stack (an munmap with its TLB shoot-downs once the stack
    // cache is full): thousands after a mass disconnect, which the accepting thread must not
    // wait for before it serves the next connection.
    for (unsigned long thread : ended) ::pthread_join(thread, nullptr);
    ended.clear();
  }
}

void TIdTCPServer::AcceptLoop(Listener* listener) {
  ::pthread_setname_np(::pthread_self(), "tollo-accept");
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    int fd = idsockets_detail::CallAccept(listener->fd, reinterpret_cast<sockaddr*>(&peer),
                                          &peerLength, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      int error = errno;
      // After the shutdown() of going inactive accept() fails (EINVAL); nothing else ends
      // listening while the server counts as active.
      if (listener->stopping.load(std::memory_order_acquire)) return;
      if (idsockets_detail::RetryAfterAcceptError(error) == idsockets_detail::AcceptRetry::Later)
        ::usleep(20000);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->server = this;
    TIdSocketHandle handle;
    handle.IPVersion = listener->handle.IPVersion;
    handle.PeerIP = idsockets_detail::AddressText(&peer);
    handle.PeerPort = idsockets_detail::AddressPort(&peer);
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
      handle.IP = idsockets_detail::AddressText(&local);
      handle.Port = idsockets_detail::AddressPort(&local);
    }
    try {
      auto core = std::make_shared<idsockets_detail::SocketCore>(fd);
      idsockets_detail::Access::Attach(*connection->context.Connection->IOHandler, std::move(core),
                                       handle);
    } catch (...) {
      continue;  // The core closed the descriptor; the peer sees a reset.
    }
    Connection* raw = connection.get();
    {
      TLock lock(connectionsMutex_);
      raw->position = connections_.insert(connections_.end(), raw);
      pthread_attr_t attributes;
      ::pthread_attr_init(&attributes);
      ::pthread_attr_setstacksize(&attributes, kConnectionStack);
      pthread_t thread;
      int rc = ::pthread_create(&thread, &attributes, &TIdTCPServer::ConnectionMain, raw);
      ::pthread_attr_destroy(&attributes);
      if (rc != 0) {
        connections_.erase(raw->position);
        continue;  // No thread for it: the connection is dropped (closed by its destructor).
      }
    }
    connection.release();  // Owned by its thread from here on.
  }
}

void* TIdTCPServer::ConnectionMain(void* argument) {
  // Connection thread: runs the handler for one accepted connection, then ends.
  ::pthread_setname_np(::pthread_self(), "tollo-conn");
  Connection* connection = static_cast<Connection*>(argument);
  connection->server->RunConnection(connection);
  return nullptr;
}

void TIdTCPServer::RunConnection(Connection* connection) {
  TIdContext& context = connection->context;
  try {
    do {
      if (!OnExecute) break;
      OnExecute(context);
    } while (context.Connection->Connected());
  } catch (...) {
    // Ignore: a handler's error ends its connection and nothing else.
  }
  context.Connection->Disconnect();
  std::unique_ptr<Connection> owned(connection);
  TLock lock(connectionsMutex_);
  connections_.erase(connection->position);
  finished_.push_back(::pthread_self());
  owned.reset();  // Before the server learns that this thread is done with it.
  connectionsEnded_.notify_all();
  reapable_.notify_one();
}
