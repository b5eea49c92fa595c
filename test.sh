#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh             the normal optimised build (build/, RelWithDebInfo), which ./run.sh and
#                         ./bench.sh use too, so the program is not built twice; CTest runs each
#                         test program (the core, the kit, the views, the App) whole, then
#                         scripts/run-whole once more in one shuffled order, as CI does
#   ./test.sh --shuffles  the same build; CTest runs one process a test (each test alone), then
#                         scripts/run-whole each program whole and in 5 shuffled orders (about
#                         three times as long)
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer, built with clang (build-asan/);
#                         CTest runs each test program there whole, one process a program
#                         (MORVANE_SANITIZE_PROGRAMS="a_tests b_tests" builds and runs only those;
#                         MORVANE_SANITIZE_GUI=OFF, CI's setting, leaves out the window's code)
#   ./test.sh --fuzz      the libFuzzer targets, built in build-asan/ beside the sanitizer's tests
#                         (only they and the core, when that build is not there yet), 60 s each
#   ./test.sh --tsan      ThreadSanitizer (build-tsan/): the core's publish, engine and store-engine
#                         tests on the scripted output device (no window, no real device)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps

# MORVANE_JOBS: how many compilers and tests run at once (default: one a core).
jobs=${MORVANE_JOBS:-$(nproc)}
werror=OFF
debug=full
# CI builds with warnings as errors and keeps line tables only (backtraces and sanitizer reports
# name files and lines; nobody steps through a CI build in a debugger).
if [ "${CI:-}" = "true" ]; then werror=ON; debug=lines; fi

whole_run=
case "${1:-}" in
  "")
    dir=build
    whole_run=1
    # CTest runs each test program whole in its own order, one process a program, as in the
    # sanitizer build (less than half the CPU time of one process a test: the App shell's start-up,
    # ~1.5 s, comes once a program); scripts/run-whole then adds one shuffled order a program.
    flags=(-DMORVANE_TESTS_WHOLE=${MORVANE_TESTS_WHOLE:-ON})
    export RUN_WHOLE_SEEDS=${RUN_WHOLE_SEEDS:-1001}
    export RUN_WHOLE_SERIAL_SEEDS=${RUN_WHOLE_SERIAL_SEEDS:-1001}
    export RUN_WHOLE_OWN_ORDER=${RUN_WHOLE_OWN_ORDER:-0}
    ;;
  --shuffles)
    dir=build
    whole_run=1
    # One process a test shows each test passing alone; the five shuffled orders and the run in
    # each program's own order show that none leans on what another left behind.
    flags=(-DMORVANE_TESTS_WHOLE=${MORVANE_TESTS_WHOLE:-OFF})
    ;;
  --sanitize)
    # The sanitizer build (clang) builds the fuzzers too, which `./test.sh --fuzz` then runs.
    dir=build-asan
    ./scripts/configure-asan
    # MORVANE_SANITIZE_PROGRAMS names the test programs built and run here (every one when unset):
    # their libraries and the fuzzers are built with them.
    only=()
    if [ -n "${MORVANE_SANITIZE_PROGRAMS:-}" ]; then
      read -r -a programs <<< "$MORVANE_SANITIZE_PROGRAMS"
      cmake --build "$dir" -j "$jobs" --target "${programs[@]}" fuzzers
      # Each program is one CTest test of its own name there; a name that matches none fails.
      only=(-R "^($(IFS='|'; echo "${programs[*]}"))\$" --no-tests=error)
    else
      cmake --build "$dir" -j "$jobs"
    fi
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    # Each CTest test there is a whole test program (the longest runs about 4 minutes here): the
    # timeout leaves room for a slower machine of two cores.
    run=(ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 1500 ${only[@]+"${only[@]}"})
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
      xvfb-run -a -s "-screen 0 1920x1440x24" "${run[@]}"
    else
      "${run[@]}"
    fi
    exit 0
    ;;
  --fuzz)
    exec ./scripts/fuzz.sh
    ;;
  --tsan)
    dir=build-tsan
    cmake -S . -B "$dir" -G Ninja -DMORVANE_WERROR=$werror -DMORVANE_DEBUG_INFO=$debug -DMORVANE_TSAN=ON \
      -DMORVANE_GUI=OFF -DMORVANE_BENCH=OFF > "$dir.configure.log" 2>&1 || {
      cat "$dir.configure.log"; exit 1; }
    # The engine's and the store's threaded tests are programs of their test files alone
    # (CMakeLists.txt), so this build compiles none of the others.
    cmake --build "$dir" -j "$jobs" --target sidcore_publish_tests sidcore_engine_threads_tests \
      sidcore_store_threads_tests
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    # Only these test programs are built here, so they run directly rather than through ctest;
    # the tests whose threads meet run here, the single-threaded chip runs in the other builds.
    "$dir/editor/sidcore/publish/sidcore_publish_tests"
    "$dir/sidcore_engine_threads_tests" \
      --gtest_filter='Supervisor*:Callback.*:LivePlayer.*:ClockStep.*:StreamError.*:ReplayThread.TheCallback*'
    "$dir/sidcore_store_threads_tests" --gtest_filter='EngineStress.*:RepublishTest.*:DefaultBackend.*:RealBackend.*:FilePreview.*'
    exit 0
    ;;
  *)
    echo "usage: ./test.sh [--shuffles|--sanitize|--fuzz|--tsan]" >&2
    exit 2
    ;;
esac

# The layer check reads every include of the tree; its own test shows it refuses both forms.
if [ -n "$whole_run" ]; then
  ./scripts/check-layers-test
  ./scripts/check-layers
fi
cmake -S . -B "$dir" -G Ninja -DMORVANE_WERROR=$werror -DMORVANE_DEBUG_INFO=$debug "${flags[@]}" > "$dir.configure.log" 2>&1 || {
  cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs"
# The window tests need a display: give ctest a virtual one when none is there.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1920x1440x24" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
else
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
fi
# Then each test program as one process, in its own order and shuffled with fixed seeds: a test
# that leans on what another left behind fails here.
if [ -n "$whole_run" ]; then
  RUN_WHOLE_JOBS=${RUN_WHOLE_JOBS:-$jobs} ./scripts/run-whole "$dir"
fi
