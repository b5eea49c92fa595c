#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it: ./run.sh [ARGS]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release > build-release.configure.log 2>&1 || {
  cat build-release.configure.log; exit 1; }
cmake --build build-release -j "$(nproc)" --target morvane
exec ./build-release/morvane "$@"
