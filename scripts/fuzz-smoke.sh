#!/usr/bin/env bash
# CI's fuzzing step: builds every harness (or the named ones) and runs each once over its seeds,
# without mutating anything. A crash, leak, sanitizer report, stall or runaway allocation on any
# seed fails the step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

fuzz_prepare "$@"
mkdir -p build/fuzz-logs
failed=()
for name in "${FUZZ_NAMES[@]}"; do
  log=build/fuzz-logs/smoke-$name.log
  # Seeds run whole (the corpus holds files of up to 2 MB).
  if "${FUZZ_EXE[$name]}" -runs=0 -max_len=4194304 "${FUZZ_LIMITS[@]}" \
      -artifact_prefix="build/fuzz-logs/smoke-$name-" "$FUZZ_SEEDS/$name" >"$log" 2>&1; then
    echo "$name: $(fuzz_seed_count "$name") seeds, clean"
  else
    echo "$name: FAILED (log: $log)"
    grep -E "^SUMMARY|ERROR|Test unit written" "$log" | head -5 || tail -20 "$log"
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz smoke test failed: ${failed[*]}"
  exit 1
fi
