# Shared by fuzz.sh and fuzz-smoke.sh (sourced, run from the repository root): builds the
# libFuzzer harnesses with clang in build/fuzz and gathers each harness's seeds in
# build/fuzz/seeds/NAME from the shared corpus (read from ORV_CORPUS_DIR, default
# ../shared/corpus), the engine's own writers, tests/fuzz/seeds/NAME and
# tests/fuzz/regressions/NAME.

FUZZ_BUILD=build/fuzz
FUZZ_SEEDS=$FUZZ_BUILD/seeds
CORPUS_DIR=${ORV_CORPUS_DIR:-$(cd .. && pwd)/shared/corpus}

# Engine images are capped at 1 GiB; anything far beyond that, or a stall, is a finding.
FUZZ_LIMITS=(-rss_limit_mb=2560 -malloc_limit_mb=2560 -timeout=25)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Leaks inside system libraries (fontconfig, which the metafile readers' text reaches) are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

declare -a FUZZ_NAMES=()
declare -A FUZZ_EXE=() FUZZ_CORPUS=() FUZZ_OFFSET=()

# fuzz_prepare [NAME...]: configures and builds the named harnesses (all without names), fills
# FUZZ_NAMES and FUZZ_EXE, and writes their seed folders.
fuzz_prepare() {
  if [ ! -f "$FUZZ_BUILD/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF >/dev/null
  else
    cmake "$FUZZ_BUILD" >/dev/null
  fi
  local list=$FUZZ_BUILD/tests/fuzz/fuzzers.tsv name exe folders offset
  while IFS=$'\t' read -r name exe folders offset; do
    FUZZ_EXE[$name]=$exe
    FUZZ_CORPUS[$name]=$folders
    FUZZ_OFFSET[$name]=$offset
    [ $# -eq 0 ] && FUZZ_NAMES+=("$name")
  done <"$list"
  for name in "$@"; do
    if [ -z "${FUZZ_EXE[$name]:-}" ]; then
      echo "no harness \"$name\"; there are: ${!FUZZ_EXE[*]}" >&2
      return 1
    fi
    FUZZ_NAMES+=("$name")
  done

  local targets=(orv_fuzz_seeds)
  for name in "${FUZZ_NAMES[@]}"; do targets+=("fuzz_$name"); done
  cmake --build "$FUZZ_BUILD" -j2 --target "${targets[@]}" >/dev/null

  [ -d "$CORPUS_DIR" ] || echo "note: no shared corpus at $CORPUS_DIR; seeds are the written ones" >&2
  local seeds folder file
  for name in "${FUZZ_NAMES[@]}"; do
    seeds=$FUZZ_SEEDS/$name
    rm -rf "$seeds"
    mkdir -p "$seeds/corpus" "$seeds/regressions"
    "$FUZZ_BUILD/tests/fuzz/orv_fuzz_seeds" "$name" "$seeds/written"
    if [ -d tests/fuzz/regressions/$name ]; then
      cp tests/fuzz/regressions/$name/* "$seeds/regressions/" 2>/dev/null || true
    fi
    # Formats the engine cannot write and the corpus lacks keep a few small seeds of their own.
    if [ -d tests/fuzz/seeds/$name ]; then
      mkdir -p "$seeds/kept"
      cp tests/fuzz/seeds/$name/* "$seeds/kept/" 2>/dev/null || true
    fi
    IFS=, read -ra folders <<<"${FUZZ_CORPUS[$name]}"
    for folder in "${folders[@]}"; do
      [ -d "$CORPUS_DIR/$folder" ] || continue
      # Copies, not links: libFuzzer lists regular files only. Names keep the corpus path.
      find "$CORPUS_DIR/$folder" -type f -print0 | while IFS= read -r -d '' file; do
        tail -c +$((FUZZ_OFFSET[$name] + 1)) "$file" \
          >"$seeds/corpus/$(echo "${file#"$CORPUS_DIR"/}" | tr / _)"
      done
    done
  done
}

# fuzz_seed_count NAME: how many seed files the harness starts from.
fuzz_seed_count() {
  find "$FUZZ_SEEDS/$1" -type f | wc -l
}
