#!/usr/bin/env bash
# Builds the Google Benchmark programs in Release and runs them (arguments go to each program).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON -DORV_BUILD_TESTS=OFF
cmake --build build/release
for b in build/release/bench/*_bench; do "$b" "$@"; done
