#!/usr/bin/env bash
# ThreadSanitizer stage of the programs: builds the server's and the client's tests with
# -fsanitize=thread in build-tsan-programs and runs them there. Only the test targets named
# below are built, to keep the stage short. The socket layer's own tests have a stage of their
# own (test-stage-sockets-tsan.sh, in build-tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(server_unit_tests server_tests server_e2e_tests)
# The client's tests that run in-process (those that need an X server of their own stay in
# the main build).
for client in client_text_tests client_window_tests; do
  grep -q "add_executable($client" tests/client/CMakeLists.txt 2>/dev/null && targets+=("$client")
done
cmake -S . -B build-tsan-programs -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLO_SANITIZE=thread >/dev/null
cmake --build build-tsan-programs -j4 --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
# halt_on_error: a report fails its test at once; second_deadlock_stack: readable lock reports.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# Only the tests of the folders built here; the client's tests against the real server wait on
# 5 s protocol time-outs that the sanitizer's slowdown on a loaded machine can pass, so they
# run in the main build only.
status=0
ctest --test-dir build-tsan-programs/tests/server --output-on-failure -j4 --timeout 180 || status=1
if [ -d build-tsan-programs/tests/client ]; then
  ctest --test-dir build-tsan-programs/tests/client --output-on-failure -j4 --timeout 180 \
    -E '_NOT_BUILT$|^RealServerTest\.' || status=1
fi
exit $status
