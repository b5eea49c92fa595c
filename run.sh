#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it: ./run.sh [ARGS]
# It shares the optimised tree build/ with ./test.sh (and ./bench.sh), so after either of them
# only what changed is built again.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
# An existing tree keeps its configuration (./test.sh sets it); a fresh one gets the default.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
fi
cmake --build build -j "$(nproc)" --target morvane
exec ./build/morvane "$@"
