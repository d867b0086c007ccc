#!/usr/bin/env bash
# Times Orvella's engine beside ImageMagick 6 and libvips on the same BMP pictures, in one run.
# Usage: bench/side_by_side.sh [CORPUS_DIR] [JOB...]
#   JOB: reduce resize rotate mirror (the engine through orv_bench_tool, on BMP files) and
#        cli_jpeg cli_folder cli_resize cli_reduce cli_filters (orvella-cli on the corpus files);
#        default all
# The corpus comes from ../shared/bench/make_corpus.sh (built when missing). Needs hyperfine,
# imagemagick and libvips-tools (scripts/install-deps.sh) and a Release build (scripts/bench.sh).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
C=${1:-/tmp/orv-corpus}; shift || true
JOBS=${*:-reduce resize rotate mirror cli_jpeg cli_folder cli_resize cli_reduce cli_filters}
RUNS=${RUNS:-5}
SHARED=${SHARED:-$ROOT/../shared/bench}
[ -f "$C/.done" ] || bash "$SHARED/make_corpus.sh" "$C"
cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build "$ROOT/build/release" --target orv_bench_tool orvella-cli >/dev/null
ORV="$ROOT/build/release/bench/orv_bench_tool"
CLI="$ROOT/build/release/src/orvella-cli"
JPG=$C/jpeg/photo_01.jpg
PNG=$C/png/img_01.png
IM=convert-im6.q16
BIG=$C/misc/photo24_4000x3000.bmp
MID=$C/misc/photo24_2000x1500.bmp
T=${TMPDIR:-/tmp}/orv-side-by-side; rm -rf "$T"; mkdir -p "$T"
"$ORV" resize "$BIG" "$T/small_1000x750.bmp" 1000 750 precise

run() { hyperfine --style basic --warmup 1 --runs "$RUNS" "$@"; }

for job in $JOBS; do case $job in
reduce)
  for f in "$MID" "$BIG"; do
    run -n orvella-reduce "$ORV reduce $f $T/r1.bmp" \
        -n im-floyd-256 "$IM $f -dither FloydSteinberg -colors 256 BMP3:$T/r2.bmp"
  done ;;
resize)
  run -n orvella-box "$ORV resize $BIG $T/s1.bmp 1000 750 precise" \
      -n im-box "$IM $BIG -filter Box -resize 1000x750! BMP3:$T/s2.bmp" \
      -n vips-resize-linear "vips resize $BIG $T/s3.v 0.25 --kernel linear"
  run -n orvella-linear "$ORV resize $BIG $T/s1.bmp 1000 750 medium" \
      -n im-triangle "$IM $BIG -filter Triangle -resize 1000x750! BMP3:$T/s2.bmp"
  run -n orvella-enlarge-linear "$ORV resize $T/small_1000x750.bmp $T/s4.bmp 4000 3000 precise" \
      -n im-triangle-enlarge "$IM $T/small_1000x750.bmp -filter Triangle -resize 4000x3000! BMP3:$T/s5.bmp" \
      -n vips-enlarge-linear "vips resize $T/small_1000x750.bmp $T/s6.v 4 --kernel linear" ;;
rotate)
  run -n orvella-rot90 "$ORV rotate $BIG $T/o1.bmp 90" \
      -n im-rot90 "$IM $BIG -rotate 90 BMP3:$T/o2.bmp" \
      -n vips-rot90 "vips rot $BIG $T/o3.v d90"
  run -n orvella-rot30 "$ORV rotate $BIG $T/o4.bmp 30" \
      -n im-rot30 "$IM $BIG -rotate 30 BMP3:$T/o5.bmp" \
      -n vips-rotate30 "vips rotate $BIG $T/o6.v 30" ;;
mirror)
  run -n orvella-flop "$ORV flop $BIG $T/m1.bmp" \
      -n im-flop "$IM $BIG -flop BMP3:$T/m2.bmp" \
      -n vips-flip-h "vips flip $BIG $T/m3.v horizontal"
  run -n orvella-flip "$ORV flip $BIG $T/m4.bmp" \
      -n im-flip "$IM $BIG -flip BMP3:$T/m5.bmp" \
      -n vips-flip-v "vips flip $BIG $T/m6.v vertical" ;;
cli_jpeg)  # decode a 4000x3000 JPEG and encode it again
  run -n orvella-jpeg-to-jpeg "$CLI convert $JPG $T/j1.jpg --quality 85" \
      -n im-jpeg-to-jpeg "$IM $JPG -quality 85 $T/j2.jpg" \
      -n vips-jpeg-to-jpeg "vips copy $JPG $T/j3.jpg[Q=85]"
  run -n orvella-jpeg-decode "$CLI convert $JPG $T/j4.bmp" \
      -n djpeg-decode "djpeg -bmp -outfile $T/j5.bmp $JPG" \
      -n im-jpeg-decode "$IM $JPG BMP3:$T/j6.bmp" ;;
cli_folder)  # 20 JPEGs to PNG and to BMP
  FILES=$(ls "$C"/jpeg/photo_0*.jpg "$C"/jpeg/photo_1*.jpg | head -20 | tr '\n' ' ')
  run -n orvella-folder-png "$CLI convert --to png --out $T/fp1 $FILES" \
      -n im-mogrify-png "mkdir -p $T/fp2 && mogrify-im6.q16 -path $T/fp2 -format png $FILES"
  run -n orvella-folder-bmp "$CLI convert --to bmp --out $T/fb1 $FILES" \
      -n im-mogrify-bmp "mkdir -p $T/fb2 && mogrify-im6.q16 -path $T/fb2 -format bmp $FILES" ;;
cli_resize)  # 4000x3000 JPEG to 1000x750 JPEG
  run -n orvella-resize-jpeg "$CLI convert $JPG $T/rz1.jpg --size 1000x750 --quality 85" \
      -n im-resize-jpeg "$IM $JPG -filter Box -resize 1000x750! -quality 85 $T/rz2.jpg" \
      -n vips-resize-jpeg "vips resize $JPG $T/rz3.jpg[Q=85] 0.25" ;;
cli_reduce)  # 24-bit PNG to 256 colours with error diffusion, saved as BMP
  run -n orvella-png-to-bmp8 "$CLI convert $PNG $T/q1.bmp --resolution 256colors" \
      -n im-png-to-bmp8 "$IM $PNG -dither FloydSteinberg -colors 256 BMP3:$T/q2.bmp" ;;
cli_filters)  # 4000x3000 JPEG through a 3x3 sharpen and a negative, saved uncompressed
  printf '3 3 1 0\n0 -1 0\n-1 5 -1\n0 -1 0\n' >"$T/sharpen.mat"
  run -n orvella-sharpen "$CLI convert $JPG $T/f1.bmp --sharpen gaussian,0.75,50,radial" \
      -n im-sharpen "$IM $JPG -sharpen 0x0.75 BMP3:$T/f2.bmp" \
      -n im-convolve "$IM $JPG -convolve 0,-1,0,-1,5,-1,0,-1,0 BMP3:$T/f3.bmp" \
      -n vips-conv "vips conv $JPG $T/f4.v $T/sharpen.mat --precision integer" \
      -n vips-sharpen "vips sharpen $JPG $T/f5.v"
  run -n orvella-negative "$CLI convert $JPG $T/f6.bmp --negative" \
      -n im-negate "$IM $JPG -negate BMP3:$T/f7.bmp" \
      -n vips-invert "vips invert $JPG $T/f8.v" ;;
esac; done
