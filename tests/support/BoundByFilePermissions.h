#pragma once
// Runs Body on a thread of its own that file permissions bind even when the tests run as
// root: the thread drops the capabilities that override them (only that thread, since
// capabilities belong to threads). For tests of read-only folders and unreadable files.
#include <functional>

void RunBoundByFilePermissions(const std::function<void()>& body);

// Runs Body on a thread of its own without the one capability Cap (a CAP_ value), the same way.
void RunWithoutCapability(int cap, const std::function<void()>& body);
