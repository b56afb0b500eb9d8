#pragma once
// A TIdTCPServer on a free port whose connections register themselves, so tests can reach
// their contexts from other threads while each connection's own thread reads.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "ThreadWaits.h"
#include "sockets/IdTCPServer.h"

class ServerHarness {
 public:
  // body runs in each connection's thread after it registered; by default it reads lines until
  // the connection fails, which keeps its output queue moving.
  explicit ServerHarness(std::function<void(TIdContext&)> body = {}) : body_(std::move(body)) {
    server.OnExecute = [this](TIdContext& context) {
      {
        std::lock_guard lock(mutex_);
        contexts_.push_back(&context);
        threads_.push_back(CurrentThreadId());
        ++started_;
      }
      changed_.notify_all();
      try {
        if (body_) {
          body_(context);
        } else {
          for (;;) context.Connection->IOHandler->ReadLn();
        }
      } catch (const EIdException&) {
      }
      context.Connection->Disconnect();
      {
        std::lock_guard lock(mutex_);
        const auto at = std::find(contexts_.begin(), contexts_.end(), &context) - contexts_.begin();
        contexts_.erase(contexts_.begin() + at);
        threads_.erase(threads_.begin() + at);
        ++ended_;
      }
      changed_.notify_all();
    };
    server.SetActive(true);
  }
  ~ServerHarness() { Stop(); }
  // Closes every connection and waits for their threads.
  void Stop() { server.SetActive(false); }

  std::uint16_t Port() const { return server.Bindings().at(0).Port; }

  // Waits until count connections have started; returns their contexts in start order.
  std::vector<TIdContext*> WaitForContexts(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= count; });
    return contexts_;
  }
  // The connection threads of the contexts that WaitForContexts returns, in the same order.
  std::vector<pid_t> Threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  // Waits until every connection thread sleeps in one of Calls: by default in poll(), as in
  // a read that waits for bytes or a write that waits for room.
  bool WaitUntilAllAsleep(std::span<const long> calls = kPollCalls) {
    for (pid_t thread : Threads())
      if (!WaitUntilAsleepIn(thread, calls)) return false;
    return true;
  }
  // Waits until count connections have ended; returns whether they did.
  bool WaitForEnded(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_ >= count; });
  }
  std::size_t Ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  TIdTCPServer server;

 private:
  std::function<void(TIdContext&)> body_;
  std::mutex mutex_;  // guards contexts_, threads_, started_, ended_
  std::condition_variable changed_;
  std::vector<TIdContext*> contexts_;
  std::vector<pid_t> threads_;  // of each context in contexts_
  std::size_t started_ = 0;
  std::size_t ended_ = 0;
};
