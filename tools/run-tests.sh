#!/usr/bin/env bash
# Builds everything and runs every test, three times over:
#   1. Release (gcc): the plug-in, every test suite, the benchmarks (built, not run) and tools;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer (clang): every test suite and the fuzzers,
#      each fuzzer for a bounded number of runs; long tests shorten themselves;
#   3. ThreadSanitizer (clang): the thread-stress test.
# The suites that open windows (ctest label "gui": the editor tests and the editor host test) run
# under their own virtual X server (xvfb-run -a); every other suite runs without a display.
# Ends with one line "N passed, N failed" over all three.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/apt-dependencies.sh --with-sanitizers

jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

passed=0
failed=0
status=0

# A 24-bit screen: xvfb-run's default is 8-bit.
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")

run_ctest() {
    local name=$1; shift
    local log="$logs/$name.log"
    set +e
    "${launcher[@]}" ctest "$@" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
    local result=${PIPESTATUS[0]}
    set -e
    local total failures
    total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -n 1)
    failures=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    total=${total:-0}
    failures=${failures:-0}
    if [[ $result -ne 0 && $failures -eq 0 ]]; then failures=1; fi
    passed=$((passed + total - failures))
    failed=$((failed + failures))
    if [[ $result -ne 0 ]]; then status=1; fi
}

# Runs a configuration's suites: the display-free ones with no display at all, the GUI ones
# under Xvfb.
run_suites() {
    local name=$1; shift
    launcher=(env -u DISPLAY -u WAYLAND_DISPLAY)
    run_ctest "$name" "$@" -LE '^gui$'
    launcher=("${xvfb[@]}")
    run_ctest "$name-gui" "$@" -L '^gui$'
}

echo "== Release"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSELVANE_BUILD_TESTS=ON -DSELVANE_BUILD_BENCH=ON -DSELVANE_SANITIZE= -DSELVANE_BUILD_FUZZERS=OFF
cmake --build build/release -j "$jobs"
run_suites release --test-dir build/release

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSELVANE_SANITIZE=address,undefined -DSELVANE_BUILD_FUZZERS=ON -DSELVANE_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suites asan --test-dir build/asan

echo "== ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSELVANE_SANITIZE=thread -DSELVANE_BUILD_PLUGIN=OFF -DSELVANE_BUILD_BENCH=OFF -DSELVANE_BUILD_FUZZERS=OFF
cmake --build build/tsan -j "$jobs" --target selvane_tests_threads
launcher=(env -u DISPLAY -u WAYLAND_DISPLAY)
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/threads/tsan.supp" \
    run_ctest tsan --test-dir build/tsan -R '^threads$'

echo
echo "$passed passed, $failed failed"
exit $status
