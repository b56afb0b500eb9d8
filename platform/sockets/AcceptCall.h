#pragma once
// Inside the socket components: the accept() of the accepting threads, behind a seam so that
// tests can inject the errors a real network seldom produces, and what each error means.
#include <sys/socket.h>

namespace idsockets_detail {

// The shape of accept4(); returns the new descriptor, or -1 with errno set.
using AcceptFunction = int (*)(int listenFd, sockaddr* peer, socklen_t* peerLength, int flags);

// Calls the current accept function (accept4() unless a test replaced it). Any thread.
int CallAccept(int listenFd, sockaddr* peer, socklen_t* peerLength, int flags);
// Replaces the accept function for every server of the process (nullptr: accept4() again) and
// returns the previous one. For tests, while no server is active.
AcceptFunction ReplaceAcceptFunction(AcceptFunction function) noexcept;

// What an accepting thread does after a failed accept(). It never gives up by itself: only
// going inactive ends it, so a server that counts as active always listens.
enum class AcceptRetry {
  Now,    // the pending connection failed or a signal came (accept(2) passes network errors on)
  Later,  // out of descriptors or memory, or an error nobody expects: wait a little, then retry
};
AcceptRetry RetryAfterAcceptError(int error) noexcept;

}  // namespace idsockets_detail
