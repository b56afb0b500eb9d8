#!/usr/bin/env bash
# ThreadSanitizer stage: builds the threaded parts' tests with -fsanitize=thread in build-tsan
# and runs them there. Only the test targets named below are built, to keep the stage short.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(sockets_tests server_unit_tests server_tests server_e2e_tests)
# The client's tests join this stage once they exist.
for client in client_tests client_e2e_tests; do
  [ -f tests/client/CMakeLists.txt ] && grep -q "add_executable($client" tests/client/CMakeLists.txt &&
    targets+=("$client")
done
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLO_SANITIZE=thread >/dev/null
cmake --build build-tsan -j4 --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
# halt_on_error: a report fails its test at once; second_deadlock_stack: readable lock reports.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# Targets not built here register as *_NOT_BUILT; they belong to the main build only.
ctest --test-dir build-tsan --output-on-failure -j4 --timeout 180 -E '_NOT_BUILT$'
