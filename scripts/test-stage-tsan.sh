#!/usr/bin/env bash
# ThreadSanitizer stage of the form layer and the programs: one build with -fsanitize=thread in
# build-tsan-programs, only the test targets named below. The socket layer's tests run from the
# same build in a stage of their own (test-stage-sockets-tsan.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# The end-to-end test of the real server binary stays in the main build: its 2 s bound with 200
# users is for real speed, not for the sanitizer's.
targets=(forms_tests server_unit_tests server_tests client_text_tests client_window_tests)
cmake -S . -B build-tsan-programs -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLO_SANITIZE=thread >/dev/null
cmake --build build-tsan-programs -j"$(nproc)" --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
# halt_on_error: a report fails its test at once; second_deadlock_stack: readable lock reports.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
status=0
# The form layer's hand-offs between threads and the UI thread.
QT_QPA_PLATFORM=offscreen build-tsan-programs/tests/platform/forms/forms_tests \
  --gtest_filter='HandOff.*:Signals/*' || status=1
ctest --test-dir build-tsan-programs/tests/server --output-on-failure -j"$(nproc)" --timeout 180 \
  -E '_NOT_BUILT$|^RealServer\.' || status=1
# The client's tests against the real server wait on 5 s protocol time-outs that the
# sanitizer's slowdown can pass, so they run in the main build only.
ctest --test-dir build-tsan-programs/tests/client --output-on-failure -j"$(nproc)" --timeout 180 \
  -E '_NOT_BUILT$|^RealServerTest\.' || status=1
exit $status
