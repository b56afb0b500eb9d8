#!/usr/bin/env bash
# Installs what is missing, builds a release build into build/ and starts the server and one client.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
started=()
if [ -x build/server/TolloS ]; then
  build/server/TolloS "$@" &
  started+=($!)
  sleep 1
fi
if [ -x build/client/Tollo ]; then
  build/client/Tollo "$@" &
  started+=($!)
fi
[ ${#started[@]} -gt 0 ] && wait "${started[@]}"
