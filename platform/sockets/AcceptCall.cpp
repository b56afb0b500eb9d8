#include "sockets/AcceptCall.h"

#include <cerrno>
#include <atomic>

namespace idsockets_detail {

namespace {

int RealAccept(int listenFd, sockaddr* peer, socklen_t* peerLength, int flags) {
  return ::accept4(listenFd, peer, peerLength, flags);
}

std::atomic<AcceptFunction> current{&RealAccept};

}  // namespace

int CallAccept(int listenFd, sockaddr* peer, socklen_t* peerLength, int flags) {
  return current.load(std::memory_order_acquire)(listenFd, peer, peerLength, flags);
}

AcceptFunction ReplaceAcceptFunction(AcceptFunction function) noexcept {
  return current.exchange(function ? function : &RealAccept, std::memory_order_acq_rel);
}

AcceptRetry RetryAfterAcceptError(int error) noexcept {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    // Linux passes the new connection's pending network errors on to accept(); each belongs
    // to that one connection, never to the listening socket.
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP:
    case EPERM:  // a firewall refused the connection
    case ETIMEDOUT:
    case ECONNRESET: return AcceptRetry::Now;
    default:
      // EMFILE, ENFILE, ENOBUFS, ENOMEM: the connection waits in the backlog until
      // something is freed. Anything else would be retried at once in a busy loop.
      return AcceptRetry::Later;
  }
}

}  // namespace idsockets_detail
