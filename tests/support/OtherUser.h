#pragma once
// Another user than the tests' own (which is root here and in CI): "nobody", whose ids every
// Linux system has. Body runs in a forked child that has switched to that user for good, so
// what it makes belongs to that user and what it may do is what that user may do.
#include <sys/types.h>

#include <functional>

constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;

// True when the child switched users and Body returned true. Body must not use GoogleTest
// assertions (they would fail in the child only): it reports through its result.
bool RunAsOtherUser(const std::function<bool()>& body);

// Switches the calling process to the other user, groups included; false when it cannot.
// For a forked child before it runs anything.
bool BecomeOtherUser();
