#!/usr/bin/env bash
# Builds and runs the benchmarks in Release: ./bench.sh [--benchmark_filter=REGEX ...]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release > build-release.configure.log 2>&1 || {
  cat build-release.configure.log; exit 1; }
cmake --build build-release -j "$(nproc)" --target morvane_bench
exec ./build-release/morvane_bench "$@"
