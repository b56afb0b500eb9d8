#!/usr/bin/env bash
# Builds the socket layer and its tests with ThreadSanitizer in build-tsan/ and runs them in
# four parallel shards. The 200-connection test is left out: its 2 s bound is for real speed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S tests/platform/sockets/sanitized -B build-tsan -DSANITIZER=thread \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tsan -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
shards=4
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i build-tsan/sockets_tests_sanitized \
    --gtest_filter='-Server.GoingInactiveWith200*' >"build-tsan/shard-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "ThreadSanitizer shard $i failed:"
    tail -n 60 "build-tsan/shard-$i.log"
  fi
done
exit $status
