#!/usr/bin/env bash
# Builds Orvella (Release) and starts it on the bundled sample pictures; arguments replace the
# sample file.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target orvella
if [ "$#" -eq 0 ]; then set -- data/samples/sunset.jpg; fi
exec build/release/src/orvella "$@"
