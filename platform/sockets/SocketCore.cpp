#include "sockets/SocketCore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sockets/IdException.h"
#include "sockets/IdGlobal.h"

namespace idsockets_detail {

namespace {

constexpr std::size_t kMaxIov = 256;
constexpr auto kLook = std::chrono::milliseconds(IdAcknowledgedLook);

int MakeWakeFd(int fd) {
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    int error = errno;
    ::close(fd);
    ThrowSystemError(error, "eventfd");
  }
  return wake;
}

// Milliseconds for poll() until deadline, rounded up so a wait never ends early.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

}  // namespace

void ReleaseShared(SharedBytes* shared, std::int64_t count) noexcept {
  if (shared->refs.fetch_sub(count, std::memory_order_acq_rel) == count) delete shared;
}

void ThrowSystemError(int errorCode, const char* doing) {
  char text[256];
  const char* reason = strerror_r(errorCode, text, sizeof text);
  throw EIdSocketError(errorCode, FromUtf8(std::string(doing) + ": " + reason));
}

SocketCore::SocketCore(int fd) : fd_(fd), wakeFd_(MakeWakeFd(fd)) {
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // Ignore failure: not TCP.
}

SocketCore::~SocketCore() {
  {
    TLock lock(guardMutex_);
    if (fdOpen_) ::close(fd_);
  }
  ::close(wakeFd_);
  DropAll();
}

int SocketCore::Acquire() noexcept {
  TLock lock(guardMutex_);
  if (closed_.load(std::memory_order_relaxed) || !fdOpen_) return -1;
  ++users_;
  return fd_;
}

void SocketCore::Release() noexcept {
  TLock lock(guardMutex_);
  if (--users_ == 0 && closed_.load(std::memory_order_relaxed) && fdOpen_) {
    ::close(fd_);
    fdOpen_ = false;
  }
}

void SocketCore::Close() noexcept {
  {
    TLock lock(guardMutex_);
    if (closed_.load(std::memory_order_relaxed)) return;
    closed_.store(true, std::memory_order_release);
    if (fdOpen_) {
      ::shutdown(fd_, SHUT_RDWR);  // Wakes every call blocked on it; sends no data.
      if (users_ == 0) {
        ::close(fd_);
        fdOpen_ = false;
      }
    }
  }
  // Nobody waits for a queue that will never drain.
  WakeHeldBack();
}

SocketCore::QueueResult SocketCore::Enqueue(SharedBytes* shared) {
  const std::size_t size = shared->bytes.size();
  {
    TLock lock(queueMutex_);
    if (IsClosed()) return QueueResult::Refused;
    const std::size_t pending = pending_.load(std::memory_order_relaxed);
    if (pending + size <= IdOutputQueueLimit) {
      queue_.push_back(shared);
      pending_.store(pending + size, std::memory_order_release);
      if (pending != 0) return QueueResult::Queued;
      lastProgress_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      return QueueResult::QueuedWakeOwner;
    }
  }
  Close();  // The recipient has failed: it takes less than the senders are held back for.
  return QueueResult::Refused;
}

void SocketCore::Wake() noexcept {
  std::uint64_t one = 1;
  ssize_t ignored = ::write(wakeFd_, &one, sizeof one);  // Ignore EAGAIN: already signalled.
  (void)ignored;
}

void SocketCore::ClearWake() noexcept {
  std::uint64_t value;
  ssize_t ignored = ::read(wakeFd_, &value, sizeof value);  // Ignore EAGAIN: nothing signalled.
  (void)ignored;
}

std::uint64_t SocketCore::AcknowledgedBytes() noexcept {
  Use use(*this);
  const std::uint64_t sent = sentTotal_.load(std::memory_order_acquire);
  int unacknowledged = 0;
  if (use.Fd() < 0 || ::ioctl(use.Fd(), SIOCOUTQ, &unacknowledged) != 0) return 0;
  const auto held = static_cast<std::uint64_t>(unacknowledged < 0 ? 0 : unacknowledged);
  return held < sent ? sent - held : 0;
}

bool SocketCore::NoteAcknowledged(Clock::time_point now) noexcept {
  const std::uint64_t acknowledged = AcknowledgedBytes();
  TLock lock(paceMutex_);
  if (acknowledged <= acknowledged_) return false;
  acknowledged_ = acknowledged;
  lastProgress_.store(now.time_since_epoch().count(), std::memory_order_release);
  return true;
}

bool SocketCore::CheckStall(Clock::time_point now) noexcept {
  if (pending_.load(std::memory_order_acquire) == 0) return false;
  if (now - LastProgress() < IdWriteStallBound()) return false;
  // A full socket whose peer still acknowledges bytes is a slow reader, not a stalled one.
  if (NoteAcknowledged(now)) return false;
  Close();
  return true;
}

bool SocketCore::KeepsPace(Clock::time_point now) noexcept {
  if (IsClosed()) return false;
  NoteAcknowledged(now);
  TLock lock(paceMutex_);
  if (caughtUp_.exchange(false, std::memory_order_acq_rel)) {
    // It emptied its queue meanwhile: whatever it was measured at, it kept up.
    marked_ = false;
    slow_.store(false, std::memory_order_release);
  }
  constexpr auto kWindow = std::chrono::milliseconds(IdReaderPaceWindow);
  if (marked_ && now - markTime_ >= kWindow) {
    const double seconds = std::chrono::duration<double>(now - markTime_).count();
    const double rate = static_cast<double>(acknowledged_ - markAcknowledged_) / seconds;
    slow_.store(rate < static_cast<double>(IdReaderFloorRate), std::memory_order_release);
    marked_ = false;
  }
  if (!marked_) {
    marked_ = true;
    markTime_ = now;
    markAcknowledged_ = acknowledged_;
    verdictDue_.store((now + kWindow).time_since_epoch().count(), std::memory_order_release);
  }
  return !IsClosed() && !slow_.load(std::memory_order_acquire) &&
         now - LastProgress() < std::chrono::milliseconds(IdLiveReaderWindow);
}

Clock::time_point SocketCore::PaceVerdictDue() noexcept {
  const auto live = LastProgress() + std::chrono::milliseconds(IdLiveReaderWindow);
  TLock lock(paceMutex_);
  const auto measured = markTime_ + std::chrono::milliseconds(IdReaderPaceWindow);
  return marked_ && measured < live ? measured : live;
}

bool SocketCore::MayKeepPace(Clock::time_point now) const noexcept {
  if (IsClosed() || now - LastProgress() >= std::chrono::milliseconds(IdLiveReaderWindow))
    return false;
  return !slow_.load(std::memory_order_acquire) ||
         now.time_since_epoch().count() >= verdictDue_.load(std::memory_order_acquire);
}

void SocketCore::HoldReadsFor(std::shared_ptr<SocketCore> behind) noexcept {
  if (!behind || behind.get() == this || IsClosed()) return;
  if (!behind->KeepsPace(Clock::now())) return;
  try {
    TLock lock(behind->queueMutex_);
    if (behind->IsClosed() || behind->Pending() <= IdResumeBytes) return;
    bool listed = false;
    for (const auto& held : behind->heldBack_) listed = listed || held.get() == this;
    if (!listed) behind->heldBack_.push_back(shared_from_this());
  } catch (...) {
    return;  // Out of memory: this sender is not held back.
  }
  readsHeldFor_ = behind;
}

bool SocketCore::ReadsHeld(Clock::time_point now, Clock::time_point& until) noexcept {
  std::shared_ptr<SocketCore> locked = readsHeldFor_.lock();
  if (!locked) return false;
  SocketCore& behind = *locked;
  if (behind.Pending() > IdResumeBytes && !IsClosed()) {
    const auto due = behind.PaceVerdictDue();
    if (now < due) {
      until = due;
      return true;
    }
    if (behind.KeepsPace(now)) {
      until = behind.PaceVerdictDue();
      if (until <= now) until = now + std::chrono::milliseconds(IdReaderPaceWindow);
      return true;
    }
  }
  readsHeldFor_.reset();
  return false;
}

bool SocketCore::OwnQueueLong() noexcept {
  // A short queue needs no wake-up: the owner reads on (no write on every receive).
  if (pending_.load(std::memory_order_acquire) <= IdOwnQueueReadPause) return false;
  ownerPaused_.store(true, std::memory_order_seq_cst);
  if (pending_.load(std::memory_order_seq_cst) > IdOwnQueueReadPause) return true;
  ownerPaused_.store(false, std::memory_order_relaxed);
  return false;
}

void SocketCore::WakeHeldBack() noexcept {
  std::vector<std::shared_ptr<SocketCore>> held;
  {
    TLock lock(queueMutex_);
    held.swap(heldBack_);
  }
  for (const auto& sender : held) sender->Wake();
}

SocketCore::SendState SocketCore::Pump() noexcept {
  if (pending_.load(std::memory_order_acquire) == 0) return SendState::Done;
  Use use(*this);
  if (use.Fd() < 0) return SendState::Done;
  // Another thread is sending the queue: it sends what comes meanwhile and wakes the owner
  // if it leaves bytes, so the caller sleeps on its wake-up alone.
  if (!sendMutex_.try_lock()) return SendState::Busy;
  const bool full = PumpLocked(use.Fd());
  sendMutex_.unlock();
  if (!full) return SendState::Done;
  // What the peer has acknowledged so far: the stall bound then counts only bytes it
  // acknowledges from now on as progress.
  const auto now = Clock::now();
  if (!NoteAcknowledged(now) && CheckStall(now)) return SendState::Done;
  return SendState::Full;
}

void SocketCore::SendForOwner() noexcept {
  if (pending_.load(std::memory_order_acquire) == 0) return;
  {
    Use use(*this);
    if (use.Fd() < 0) return;  // Closed: the owner's reads fail without a wake-up.
    if (sendMutex_.try_lock()) {
      const bool full = PumpLocked(use.Fd());
      sendMutex_.unlock();
      // Bytes queued after this send's last look, whose queuer found the send busy and woke
      // an owner that found it busy too: nobody else sends them, so the owner is woken again.
      if (!full && Pending() == 0) return;
    }
  }
  // Full: the owner waits for room and keeps the stall bound. Busy: the other sender may be a
  // direct write that has taken the queue already, so the owner looks once more.
  Wake();
}

bool SocketCore::PumpLocked(int fd) noexcept {
  iovec iov[kMaxIov];
  for (;;) {
    {
      TLock lock(queueMutex_);
      if (!queue_.empty()) {
        sending_.insert(sending_.end(), queue_.begin(), queue_.end());
        queue_.clear();
      }
    }
    if (sendingHead_ == sending_.size()) {
      sending_.clear();
      sendingHead_ = 0;
      return false;
    }
    std::size_t count = 0;
    for (std::size_t i = sendingHead_; i < sending_.size() && count < kMaxIov; ++i, ++count) {
      const std::string& bytes = sending_[i]->bytes;
      std::size_t skip = i == sendingHead_ ? sentOffset_ : 0;
      iov[count].iov_base = const_cast<char*>(bytes.data() + skip);
      iov[count].iov_len = bytes.size() - skip;
    }
    msghdr message{};
    message.msg_iov = iov;
    message.msg_iovlen = count;
    ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      Close();  // Broken connection: its reads fail from now on.
      return false;
    }
    sentTotal_.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_acq_rel);
    std::size_t left = static_cast<std::size_t>(sent);
    while (left > 0) {
      SharedBytes* front = sending_[sendingHead_];
      std::size_t rest = front->bytes.size() - sentOffset_;
      if (left < rest) {
        sentOffset_ += left;
        break;
      }
      left -= rest;
      sentOffset_ = 0;
      ++sendingHead_;
      ReleaseShared(front, 1);
    }
    if (sendingHead_ > 1024 && sendingHead_ * 2 > sending_.size()) {
      sending_.erase(sending_.begin(),
                     sending_.begin() + static_cast<std::ptrdiff_t>(sendingHead_));
      sendingHead_ = 0;
    }
    std::vector<std::shared_ptr<SocketCore>> resumed;
    bool wakeOwner = false;
    {
      TLock lock(queueMutex_);
      const std::size_t pending =
          pending_.load(std::memory_order_relaxed) - static_cast<std::size_t>(sent);
      // Sequentially consistent with OwnQueueLong: the owner sees the shorter queue or is woken.
      pending_.store(pending, std::memory_order_seq_cst);
      lastProgress_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      if (pending == 0) caughtUp_.store(true, std::memory_order_release);
      wakeOwner = pending <= IdOwnQueueReadPause && ownerPaused_.load(std::memory_order_seq_cst) &&
                  ownerPaused_.exchange(false, std::memory_order_seq_cst);
      // Swapping costs nothing while nobody is held back; never allocates.
      if (pending <= IdResumeBytes && !heldBack_.empty()) resumed.swap(heldBack_);
    }
    if (wakeOwner) Wake();
    for (const auto& sender : resumed) sender->Wake();
  }
}

void SocketCore::SendDirect(std::string_view bytes, std::size_t chunk) {
  Use use(*this);
  const int fd = use.Fd();
  if (fd < 0) throw EIdNotConnected();
  TLock send(sendMutex_);
  auto progress = Clock::now();
  // Waits for room; what the peer acknowledges meanwhile is progress too, looked at every
  // IdAcknowledgedLook ms while the socket stays full.
  auto waitWritable = [&]() REQUIRES(sendMutex_) {
    for (;;) {
      auto now = Clock::now();
      if (NoteAcknowledged(now)) progress = now;
      if (now - progress >= IdWriteStallBound()) {
        Close();  // Part of the bytes may have left: the stream is no longer whole.
        throw EIdWriteTimeout();
      }
      pollfd one{fd, POLLOUT, 0};
      const auto until = std::min(progress + IdWriteStallBound(), now + kLook);
      int ready = ::poll(&one, 1, MillisecondsUntil(until));
      if (IsClosed()) throw EIdNotConnected();
      if (ready != 0) return;
    }
  };
  // Whatever was queued goes first, so bytes leave in the order they were written.
  while (PumpLocked(fd)) {
    if (LastProgress() > progress) progress = LastProgress();
    waitWritable();
  }
  if (IsClosed()) throw EIdNotConnected();
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    std::size_t piece = std::min(chunk, bytes.size() - offset);
    ssize_t sent = ::send(fd, bytes.data() + offset, piece, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      sentTotal_.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_acq_rel);
      offset += static_cast<std::size_t>(sent);
      progress = Clock::now();
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitWritable();
      continue;
    }
    int error = errno;
    if (IsClosed()) throw EIdNotConnected();
    ThrowSystemError(error, "send");
  }
}

void SocketCore::DropAll() noexcept {
  TLock send(sendMutex_);
  TLock lock(queueMutex_);
  for (std::size_t i = sendingHead_; i < sending_.size(); ++i) ReleaseShared(sending_[i], 1);
  for (SharedBytes* shared : queue_) ReleaseShared(shared, 1);
  sending_.clear();
  queue_.clear();
  sendingHead_ = 0;
  sentOffset_ = 0;
  heldBack_.clear();
  pending_.store(0, std::memory_order_release);
}

String AddressText(const void* sockaddrBytes) {
  sockaddr_storage address;
  std::memcpy(&address, sockaddrBytes, sizeof(sockaddr));
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, sockaddrBytes, sizeof v4);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, sockaddrBytes, sizeof v6);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
  }
  return FromUtf8(text);
}

std::uint16_t AddressPort(const void* sockaddrBytes) {
  sockaddr address;
  std::memcpy(&address, sockaddrBytes, sizeof address);
  if (address.sa_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, sockaddrBytes, sizeof v4);
    return ntohs(v4.sin_port);
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, sockaddrBytes, sizeof v6);
    return ntohs(v6.sin6_port);
  }
  return 0;
}

}  // namespace idsockets_detail
