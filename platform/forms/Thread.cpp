#include "forms/Thread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <deque>
#include <thread>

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

// Everything here is guarded by mutex_.
std::mutex mutex_;
std::condition_variable changed_;
std::deque<std::shared_ptr<Call>> calls_;

bool TakeOne(std::unique_lock<std::mutex>& lock) {
  if (calls_.empty()) return false;
  std::shared_ptr<Call> call = calls_.front();
  calls_.pop_front();
  lock.unlock();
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
  lock.lock();
  call->done = true;
  changed_.notify_all();
  return true;
}

}  // namespace

std::mutex& Guard() { return mutex_; }

void Post(std::function<void()> Method, bool Wait) {
  auto call = std::make_shared<Call>();
  call->method = std::move(Method);
  call->wait = Wait;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  changed_.notify_all();
  // Wakes the UI thread's event loop, whichever loop it is in (main, modal, message box).
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { Serve(); }, Qt::QueuedConnection);
  if (!Wait) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

void Serve() {
  std::unique_lock lock(mutex_);
  while (TakeOne(lock)) {
  }
}

void ServeUntil(const std::function<bool()>& Done) {
  std::unique_lock lock(mutex_);
  while (!Done()) {
    if (TakeOne(lock)) continue;
    changed_.wait(lock);
  }
}

void WaitUntil(const std::function<bool()>& Done) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, Done);
}

void Notify() {
  { std::lock_guard lock(mutex_); }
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
      std::lock_guard lock(handoff::Guard());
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
  std::lock_guard lock(handoff::Guard());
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
