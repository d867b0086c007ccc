#!/usr/bin/env bash
# Builds Orvella with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure -j2
