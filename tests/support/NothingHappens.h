#pragma once
// Absence is the one thing a test cannot wait for as a condition: to show that something does
// not happen, it can only watch for a while. Every such watch is this one, so each test names
// what it watches for and none picks a sleep of its own.
#include <chrono>
#include <functional>

// Many times what the thing watched for takes when it does happen on an idle machine (a key's
// event through the X server, a timer's tick, a queued call, a reply over loopback). A loaded
// machine can only make the watch miss a fault, never fail a correct program.
inline constexpr std::chrono::milliseconds kQuietSpan{500};

// True when Happened stayed false at every look for the whole span, false at the first look it
// holds. The process's Qt events are delivered meanwhile when it has a Qt application on this
// thread, so what a timer or a queued call would do gets the chance to happen.
bool NothingHappens(const std::function<bool()>& Happened,
                    std::chrono::milliseconds Span = kQuietSpan);
