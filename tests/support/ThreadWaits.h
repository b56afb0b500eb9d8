#pragma once
// Where another thread of this process waits, read from /proc: for tests that must act only
// once a thread sleeps in a given system call (a read that waits for bytes, a lock that waits
// for its holder), instead of sleeping for a time and hoping it got there.
#include <sys/types.h>

#include <chrono>
#include <span>

// The calling thread's id, as /proc names it.
pid_t CurrentThreadId();

// System calls a thread sleeps in while it waits for bytes, room or a wake-up.
inline constexpr long kPollCalls[] = {7 /* poll */, 271 /* ppoll */};
// ... for a lock or a condition (a wait of a few milliseconds at a time sleeps here most).
inline constexpr long kLockCalls[] = {202 /* futex */};
// ... for a time.
inline constexpr long kSleepCalls[] = {35 /* nanosleep */, 230 /* clock_nanosleep */};

// True once thread Tid of this process sleeps in one of Calls; polled until Limit has passed.
bool WaitUntilAsleepIn(pid_t tid, std::span<const long> calls,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
