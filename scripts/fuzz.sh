#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (60) on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
seconds=${FUZZ_SECONDS:-60}
# CI keeps line tables only: a crash's backtrace still names files and lines.
debug=full
if [ "${CI:-}" = "true" ]; then debug=lines; fi
CC=clang-16 CXX=clang++-16 cmake -S . -B "$dir" -G Ninja -DMORVANE_FUZZ=ON -DMORVANE_GUI=OFF \
  -DMORVANE_BENCH=OFF -DMORVANE_DEBUG_INFO=$debug -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$dir.configure.log" 2>&1 || {
  cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "${MORVANE_JOBS:-$(nproc)}"
shopt -s nullglob
targets=("$dir"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built"
  exit 0
fi
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t"); name=${name#fuzz_}
  seeds=fuzz/corpus/$name
  work=$dir/corpus-$name
  mkdir -p "$work"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  if ! "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 \
       "$work" > "$dir/$name.log" 2>&1; then
    tail -60 "$dir/$name.log"
    failed=1
  fi
done
if [ $failed -eq 0 ]; then echo "fuzz: ${#targets[@]} passed, 0 failed"; fi
exit $failed
