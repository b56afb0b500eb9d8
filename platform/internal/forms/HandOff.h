#pragma once
// Platform-internal: the one queue of calls from other threads to the UI thread, in the
// order they were made. The queue is ours, under Guard(); Qt only wakes the UI thread, whose
// every event loop then serves it.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "system/ThreadSafety.h"

namespace handoff {

// Queues Method; with Wait, returns once the UI thread has run it (its exception rethrown).
void Post(std::function<void()> Method, bool Wait);
// UI thread: runs every queued call, oldest first.
void Serve();
// UI thread: serves calls until Done() holds; Done is checked under the queue's guard, and
// whoever makes it true must call Notify() afterwards.
void ServeUntil(const std::function<bool()>& Done);
// Wakes every wait for a condition (ServeUntil, WaitUntil).
void Notify();
// Any other thread: waits until Done() holds, checked under the queue's guard.
void WaitUntil(const std::function<bool()>& Done);
// Guards state that ServeUntil and WaitUntil read.
TMutex& Guard();

}  // namespace handoff
