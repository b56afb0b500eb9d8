#!/usr/bin/env bash
# Builds the framing fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs it for about a minute; any crash, hang, leak or wrong read fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S tests/platform/sockets/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"
mkdir -p build-fuzz/corpus
build-fuzz/framing_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" -max_len=40000 -timeout=30 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus
