#!/usr/bin/env bash
# Builds everything (plug-in, tests, benchmarks, tools) in Release and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/apt-dependencies.sh

jobs=$(nproc)

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELVANE_BUILD_TESTS=ON -DSELVANE_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
