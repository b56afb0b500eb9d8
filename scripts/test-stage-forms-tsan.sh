#!/usr/bin/env bash
# Builds the form layer's tests with ThreadSanitizer in build-tsan-forms/ and runs the tests of
# the hand-offs between threads and the UI thread; any data race fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan-forms -DTOLLO_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tsan-forms -j"$(nproc)" --target forms_tests
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan-forms/tests/platform/forms/forms_tests --gtest_filter='HandOff.*:Signals/*'
