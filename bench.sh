#!/usr/bin/env bash
# Builds and runs the benchmarks from the optimised tree build/ (the one ./test.sh and ./run.sh
# use): ./bench.sh [--benchmark_filter=REGEX ...]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
fi
cmake --build build -j "$(nproc)" --target morvane_bench
# The window benchmarks need a display: give them a virtual one when none is there.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1920x1440x24" ./build/morvane_bench "$@"
fi
exec ./build/morvane_bench "$@"
