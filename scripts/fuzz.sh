#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS [HARNESS...]: builds the harnesses (all without names) and fuzzes each
# in turn for SECONDS, one process at a time. Inputs that add coverage accumulate in
# build/fuzz-corpus/HARNESS between runs; findings land in build/fuzz-findings/HARNESS and the
# logs in build/fuzz-logs/HARNESS. A run that finds something is restarted for the rest of the
# time, so one fault does not end the session. Inputs slower than 10 s are findings too
# (libFuzzer keeps them as slow-unit-* and goes on).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [HARNESS...]" >&2
  exit 2
fi
seconds=$1
shift
fuzz_prepare "$@"

# Inputs longer than this come only from the seeds; short inputs make for many more executions.
max_len=65536
slow_seconds=10
status=0
for name in "${FUZZ_NAMES[@]}"; do
  corpus=build/fuzz-corpus/$name
  findings=build/fuzz-findings/$name
  logs=build/fuzz-logs/$name
  mkdir -p "$corpus" "$findings" "$logs"
  deadline=$((SECONDS + seconds))
  execs=0
  run=0
  summaries=()
  while ((SECONDS < deadline)); do
    run=$((run + 1))
    log=$logs/run-$run.log
    before=$(find "$findings" -type f | wc -l)
    rc=0
    "${FUZZ_EXE[$name]}" "$corpus" "$FUZZ_SEEDS/$name" -max_total_time=$((deadline - SECONDS)) \
      -max_len=$max_len -report_slow_units=$slow_seconds "${FUZZ_LIMITS[@]}" -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    execs=$((execs + ${n:-0}))
    while read -r slow; do
      summaries+=("$slow")
    done < <(awk '/^Slowest unit:/ { t = $3 } /Test unit written to .*slow-unit/ {
      print "slow input (" t " s) (" $NF ")" }' "$log")
    ((rc == 0)) && break
    # The same input failing again (a seed that crashes) would only repeat itself.
    (($(find "$findings" -type f | wc -l) > before)) || break
    summary=$(grep -m1 -E "^SUMMARY: " "$log" || echo "exit status $rc, see $log")
    artifact=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
    summaries+=("$summary ${artifact:+($artifact)}")
  done
  echo "$name: $execs executions in $run run(s), corpus $(find "$corpus" -type f | wc -l) files," \
    "${#summaries[@]} finding(s)"
  for s in "${summaries[@]}"; do echo "  $s"; done
  ((${#summaries[@]} == 0)) || status=1
done
exit $status
