#!/usr/bin/env bash
# Runs each libFuzzer target for FUZZ_SECONDS (60) on its seed corpus. The targets are built in the
# sanitizer build (build-asan/, clang), whose core carries the fuzzers' coverage counters: after
# `./test.sh --sanitize` nothing is left to compile; without it only the fuzzers and the core are.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-asan
seconds=${FUZZ_SECONDS:-60}
./scripts/configure-asan
cmake --build "$dir" -j "${MORVANE_JOBS:-$(nproc)}" --target fuzzers
shopt -s nullglob
targets=("$dir"/fuzz/fuzz_*)
# No target built is a failure: a check that ran nothing must not read as passed.
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built in $dir/fuzz" >&2
  exit 1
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
