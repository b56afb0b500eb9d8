#include "forms/Thread.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <deque>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "forms/Application.h"
#include "forms/HandOff.h"

namespace handoff {
namespace {

struct Call {
  std::function<void()> method;
  bool wait = false;
  bool done = false;
  std::exception_ptr error;
};

// The calls wait in our own queue under our own lock; Qt only wakes the UI thread, through an
// eventfd that a socket notifier of the UI thread watches. So nothing that a thread hands over
// passes through Qt's own queues, whose synchronisation the thread sanitizer cannot see.
TMutex mutex_;
std::condition_variable changed_;  // with mutex_
std::deque<std::shared_ptr<Call>> calls_ GUARDED_BY(mutex_);
int wakeFd_ GUARDED_BY(mutex_) = -1;  // readable while a wake-up waits; never closed

int WakeFd() REQUIRES(mutex_) {
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return wakeFd_;
}

bool TakeOne(TLock& lock) REQUIRES(mutex_) {
  if (calls_.empty()) return false;
  std::shared_ptr<Call> call = calls_.front();
  calls_.pop_front();
  lock.Native().unlock();
  if (call->wait) {
    try {
      call->method();
    } catch (...) {
      call->error = std::current_exception();
    }
  } else {
    try {
      call->method();
    } catch (const std::exception& e) {
      if (Application != nullptr) Application->ShowException(e);
    } catch (...) {
      if (Application != nullptr) Application->ShowException(std::current_exception());
    }
  }
  lock.Native().lock();
  call->done = true;
  changed_.notify_all();
  return true;
}

// UI thread: the wake-up came; take it, then everything queued.
void Woken() {
  int fd;
  {
    TLock lock(mutex_);
    fd = WakeFd();
  }
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);  // EAGAIN: a spare wake-up
  Serve();
}

// Runs on the UI thread as each application object is made: its every event loop (main,
// modal, message box) serves the queue from then on. A wake-up made before it is seen at once.
void AttachToUIThread() {
  int fd;
  {
    TLock lock(mutex_);
    fd = WakeFd();
  }
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { Woken(); });
}

}  // namespace

}  // namespace handoff

namespace {
void AttachHandOffs() { handoff::AttachToUIThread(); }
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(AttachHandOffs)

namespace handoff {

TMutex& Guard() { return mutex_; }

void Post(std::function<void()> Method, bool Wait) {
  auto call = std::make_shared<Call>();
  call->method = std::move(Method);
  call->wait = Wait;
  {
    TLock lock(mutex_);
    // Only the first call of a batch wakes: the UI thread takes the whole queue when it wakes.
    const bool wake = calls_.empty();
    calls_.push_back(call);
    if (wake) {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(WakeFd(), &one, sizeof one);
    }
  }
  changed_.notify_all();
  if (!Wait) return;
  TLock lock(mutex_);
  changed_.wait(lock.Native(), [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

void Serve() {
  TLock lock(mutex_);
  while (TakeOne(lock)) {
  }
}

void ServeUntil(const std::function<bool()>& Done) {
  TLock lock(mutex_);
  while (!Done()) {
    if (TakeOne(lock)) continue;
    changed_.wait(lock.Native());
  }
}

void WaitUntil(const std::function<bool()>& Done) {
  TLock lock(mutex_);
  changed_.wait(lock.Native(), Done);
}

void Notify() {
  { TLock lock(mutex_); }
  changed_.notify_all();
}

}  // namespace handoff

struct TThread::State {
  std::thread thread;
  std::atomic<bool> terminated{false};
  std::atomic<bool> started{false};
  bool finished = false;  // guarded by handoff::Guard()
  int returnValue = 0;
};

TThread::TThread() : state_(std::make_shared<State>()) {}

TThread::~TThread() {
  if (state_->started && !Finished()) {
    Terminate();
    WaitFor();
  }
  if (state_->thread.joinable()) state_->thread.join();
}

void TThread::Start() {
  if (state_->started.exchange(true)) return;
  std::shared_ptr<State> state = state_;
  // The thread's own body (Execute of the derived class), until it returns.
  state->thread = std::thread([this, state] {
    try {
      Execute();
    } catch (...) {
      // An error that escapes the body ends the thread; nobody asks for it.
    }
    {
      TLock lock(handoff::Guard());
      state->finished = true;
    }
    handoff::Notify();
  });
}

void TThread::Terminate() {
  state_->terminated = true;
  TerminatedSet();
}

bool TThread::Terminated() const { return state_->terminated; }

bool TThread::Finished() const {
  TLock lock(handoff::Guard());
  return state_->finished;
}

int TThread::WaitFor() {
  if (!state_->started) return state_->returnValue;
  State* state = state_.get();
  if (IsUIThread())
    handoff::ServeUntil([state] { return state->finished; });
  else
    handoff::WaitUntil([state] { return state->finished; });
  if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id())
    state_->thread.join();
  return state_->returnValue;
}

void TThread::SetReturnValue(int Value) { state_->returnValue = Value; }

void TThread::Synchronize(std::function<void()> Method) {
  if (IsUIThread() || QCoreApplication::instance() == nullptr) {
    Method();
    return;
  }
  handoff::Post(std::move(Method), true);
}

void TThread::Queue(std::function<void()> Method) { handoff::Post(std::move(Method), false); }

bool TThread::IsUIThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}
