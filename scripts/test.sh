#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: once as a normal build and,
# in CI (or with --sanitize), once more with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
sanitize=0
if [ "${CI:-}" = "true" ] || [ "${1:-}" = "--sanitize" ]; then sanitize=1; fi

run_suite() {  # build-dir, target, extra cmake args...
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
  # Tests that draw need an X server; Xvfb with Mesa's software renderer stands in for one.
  local runner=()
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    runner=(xvfb-run -a -s "-screen 0 1920x1080x24")
  fi
  ALSOFT_DRIVERS=null "${runner[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

release_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${CI:-}" = "true" ]; then
  # CI keeps line tables only: backtraces and profiles need no more, and full debug information
  # is about a third of an optimised compile.
  release_args+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
run_suite build/release all "${release_args[@]}"
if [ "$sanitize" = 1 ]; then
  # The sanitizer tree builds only what the tests need (the tools and benchmarks are built and
  # tested in the normal tree above), which takes a fifth less time. Its simulation libraries are
  # optimised (MQ_SANITIZE_OPTIMISED in cmake/Mirquenta.cmake), which more than halves the time
  # its tests take.
  # Leak checking is on: a block our code loses fails its test. scripts/lsan.supp lists the only
  # exceptions, system libraries (libdbus, Mesa) that keep blocks for the life of the process.
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build/sanitize mq_tests -DCMAKE_BUILD_TYPE=Debug -DMQ_SANITIZE=ON -DMQ_BUILD_BENCH=OFF
fi

# Decoder fuzzing: a short libFuzzer run of every target, built with clang in its own tree.
if [ "$sanitize" = 1 ] && [ -f fuzz/run.sh ]; then
  bash fuzz/run.sh 20 build/fuzz
fi
