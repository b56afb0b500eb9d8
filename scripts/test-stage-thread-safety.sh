#!/usr/bin/env bash
# What each lock guards, checked: the platform and the server built with clang's
# -Wthread-safety as errors (build-clang-thread-safety), so an access outside its lock, or a
# lock taken where the annotations say it must not be, fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOLLO_STAGE_JOBS:-$(nproc)}
cmake -S . -B build-clang-thread-safety -DCMAKE_BUILD_TYPE=Debug -DTOLLO_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-Wthread-safety -Wthread-safety-beta" >/dev/null
cmake --build build-clang-thread-safety -j"$jobs" \
  --target platform_system platform_sockets platform_forms tollos_lib
