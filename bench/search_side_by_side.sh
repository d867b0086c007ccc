#!/usr/bin/env bash
# Times the file search's walk beside `find DIR -iname PATTERN` on one generated tree of 200,000
# files, the two taking turns so a change in the machine's speed hits both alike, then runs the
# search window on the same tree and reports its longest event-loop stall.
# Usage: bench/search_side_by_side.sh [TREE_DIR] [RUNS] [PATTERN]
#   TREE_DIR defaults to /tmp/orv-search-tree (made when missing; never inside the checkout),
#   RUNS to 7, PATTERN to '*.jpg'. BUILD names the Release build folder (build/release).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
TREE=${1:-/tmp/orv-search-tree}
RUNS=${2:-7}
PATTERN=${3:-*.jpg}
BUILD=${BUILD:-$ROOT/build/release}
case "$(realpath -m "$TREE")/" in "$ROOT"/*) echo "the tree must live outside the checkout" >&2; exit 2 ;; esac

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target search_bench_tool >/dev/null
TOOL="$BUILD/bench/search_bench_tool"
if [ ! -f "$TREE/.done" ]; then
  rm -rf "$TREE"
  "$TOOL" make-tree "$TREE" 200000
  touch "$TREE/.done"
fi

# Wall time of one run in milliseconds, output thrown away.
ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ms "$TOOL" walk "$TREE" "$PATTERN" >/dev/null  # warm the page cache for both
ms find "$TREE" -iname "$PATTERN" >/dev/null
OURS=() FIND=() RATIOS=()
for ((i = 0; i < RUNS; ++i)); do
  if ((i % 2 == 0)); then
    a=$(ms "$TOOL" walk "$TREE" "$PATTERN"); b=$(ms find "$TREE" -iname "$PATTERN")
  else
    b=$(ms find "$TREE" -iname "$PATTERN"); a=$(ms "$TOOL" walk "$TREE" "$PATTERN")
  fi
  OURS+=("$a") FIND+=("$b") RATIOS+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / (b ? b : 1) }')")
  echo "run $((i + 1)): search ${a} ms, find ${b} ms"
done
echo "found: search $("$TOOL" walk "$TREE" "$PATTERN" | wc -l), find $(find "$TREE" -iname "$PATTERN" | wc -l)" \
  "(the search also lists .jpeg files for *.jpg and skips hidden ones)"
echo "median: search $(printf '%s\n' "${OURS[@]}" | median) ms, find $(printf '%s\n' "${FIND[@]}" | median) ms," \
  "ratio $(printf '%s\n' "${RATIOS[@]}" | median) (pairwise median)"
"$TOOL" window "$TREE" "$PATTERN"
