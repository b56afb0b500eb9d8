#!/usr/bin/env bash
# The whole CTest suite built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# (TOLLO_SANITIZE="address;undefined"), warnings as errors as in the plain build: a memory
# error, a leak or undefined behaviour ends the process with a report, so its test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLO_WERROR=ON \
  "-DTOLLO_SANITIZE=address;undefined" >/dev/null
cmake --build build-asan -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
# Left out, each for a bound that is about real speed or real memory, not correctness:
# - the 200-connection and 200-user tests: all threads end within 2 s;
# - the burst of the longest posts: every reader keeps up within the server's 5 s stall bound;
# - the endless name list: the client's peak resident memory, which the sanitizer's quarantine of
#   freed blocks (256 MiB) alone passes, and its prompt end.
# The sanitizer build's test time-outs are four times the plain ones (tests/CMakeLists.txt).
excluded=(
  '^Server\.GoingInactiveWith200'
  '^RealServer\.AnswersClientsAndEndsQuicklyOnSigtermWith200Users$'
  '^RealServer\.ABurstOfTheLongestPostsFromEveryoneCutsNoReader$'
  'EndlessNameList\.')
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 240 \
  -E "$(IFS='|'; echo "${excluded[*]}")"
