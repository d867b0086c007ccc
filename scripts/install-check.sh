#!/usr/bin/env bash
# scripts/install-check.sh [BUILD-DIR]: installs a build (default build/release) into a scratch
# prefix and checks what a desktop needs: both programs, help pages and samples under
# share/orvella, the desktop entry and AppStream metainfo (validated), the theme's icons and the
# CLI's manual page; then starts the installed CLI once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

missing=0
for f in bin/orvella bin/orvella-cli share/orvella/help/index.html share/orvella/samples/sunset.jpg \
    share/applications/orvella.desktop share/metainfo/org.marrowfield.Orvella.metainfo.xml \
    share/icons/hicolor/scalable/apps/orvella.svg share/man/man1/orvella-cli.1; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; missing=1; }
done
for size in 16 22 24 32 48 64 128 256; do
  f=share/icons/hicolor/${size}x${size}/apps/orvella.png
  [ -s "$prefix/$f" ] || { echo "not installed: $f"; missing=1; }
done
((missing == 0))

desktop-file-validate "$prefix/share/applications/orvella.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.marrowfield.Orvella.metainfo.xml"
"$prefix/bin/orvella-cli" info "$prefix/share/orvella/samples/sunset.jpg" >/dev/null
echo "install check passed ($prefix)"
