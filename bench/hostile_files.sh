#!/usr/bin/env bash
# bench/hostile_files.sh [ORVELLA-CLI]: time and peak memory of orvella-cli converting files
# whose headers lie (huge sizes in tiny files, zero sizes, sizes just above the storage cap) and
# files cut short. Each should end within a second and without reserving storage its bytes
# cannot back. Default program: build/release/src/orvella-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/release/src/orvella-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, os
d = sys.argv[1]
def bmp(w, h, bits, pixels, comp=0, pal=0):
    head = b"BM" + struct.pack("<IHHI", 0, 0, 0, 54 + 4 * pal)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, comp, 0, 2835, 2835, pal, 0)
    return head + info + b"\0" * (4 * pal) + b"\x5a" * pixels
def tga(w, h, kind, depth, data):
    return bytes([0, 0, kind]) + b"\0" * 5 + struct.pack("<HHHHBB", 0, 0, w, h, depth, 0) + b"\1" * data
def tiff(w, h, data):
    entries = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 1), (262, 3, 1),
               (273, 4, 8 + 2 + 8 * 12 + 4), (277, 3, 1), (279, 4, data)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", t, k, 1, v) for t, k, v in entries)
    return b"II*\0" + struct.pack("<I", 8) + ifd + b"\0" * 4 + b"\x33" * data
def pcx(w, h, data):
    bpl = (w * 8 + 15) // 16 * 2
    head = bytes([10, 5, 1, 8]) + struct.pack("<HHHHHH", 1, 1, w, h, 72, 72) + b"\0" * 48
    head += bytes([0, 3]) + struct.pack("<HH", bpl, 1) + b"\0" * 58
    return head + b"\xc1" * data
files = {
    "bmp-18000x18000-in-54-bytes.bmp": bmp(18000, 18000, 24, 0),
    "bmp-65535x65535-1bit-in-62-bytes.bmp": bmp(65535, -65535, 1, 0, 0, 2),
    "bmp-65535x65535-1bit-one-row.bmp": bmp(65535, -65535, 1, 8192, 0, 2),
    "bmp-rle8-30000x30000-in-1k.bmp": bmp(30000, 30000, 8, 1024, 1, 256),
    "bmp-0x0.bmp": bmp(0, 0, 24, 0),
    "bmp-above-cap.bmp": bmp(32768, 32769, 8, 40000, 0, 256),
    "bmp-8200x8200-sixteenth.bmp": bmp(8200, 8200, 8, 8200 * 8200 // 16, 0, 256),
    "tga-rle-65535x65535.tga": tga(65535, 65535, 10, 24, 1024),
    "tga-0x100.tga": tga(0, 100, 2, 24, 64),
    "tif-60000x1000-in-1k.tif": tiff(60000, 1000, 1024),
    "tif-above-cap.tif": tiff(32768, 32769, 40000),
    "pcx-65534x65534.pcx": pcx(65534, 65534, 1024),
    "ppm-65535x65535.ppm": b"P6 65535 65535 255\n" + b"@" * 1024,
    "pbm-2147483647x1.pbm": b"P4 2147483647 1\n" + b"@" * 1024,
}
for name, data in files.items():
    open(os.path.join(d, name), "wb").write(data)
PY

printf '%-40s %8s %10s %6s  %s\n' file bytes "peak RSS" "s" outcome
for f in "$work"/*; do
  name=$(basename "$f")
  out=$work/out-$name.bmp
  status=0
  /usr/bin/time -f "%M %e" -o "$work/time" "$cli" convert "$f" "$out" >/dev/null 2>"$work/err" || status=$?
  read -r rss secs < <(tail -1 "$work/time")
  if ((status == 0)); then outcome="converted"; else outcome=$(head -1 "$work/err" | sed "s|^$work/[^:]*: ||"); fi
  printf '%-40s %8s %7s MB %6s  %s\n' "$name" "$(stat -c %s "$f")" "$((rss / 1024))" "$secs" "$outcome"
done
