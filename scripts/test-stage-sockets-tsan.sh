#!/usr/bin/env bash
# The socket layer's tests under ThreadSanitizer, from the same sanitizer build as the programs'
# stage (build-tsan-programs, TOLLO_SANITIZE=thread), in four parallel shards. The 200-connection
# test is left out: its 2 s bound is for real speed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan-programs -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLO_SANITIZE=thread >/dev/null
cmake --build build-tsan-programs -j"${TOLLO_STAGE_JOBS:-$(nproc)}" --target sockets_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
tests=build-tsan-programs/tests/platform/sockets/sockets_tests
shards=4
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$tests" \
    --gtest_filter='-Server.GoingInactiveWith200*' >"build-tsan-programs/sockets-shard-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "ThreadSanitizer shard $i failed:"
    tail -n 60 "build-tsan-programs/sockets-shard-$i.log"
  fi
done
exit $status
