#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format
  # libFuzzer and the sanitizer runtimes of the default clang (scripts/fuzz.sh)
  libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg-dev libpng-dev zlib1g-dev libgif-dev
  # compressed and tiled TIFF, WebP, HEIF/AVIF
  libtiff-dev libwebp-dev libheif-dev
  # the encoders the WebP and HEIF/AVIF tests make their fixtures with
  webp libheif-examples
  imagemagick netpbm libtiff-tools hyperfine libvips-tools libjpeg-turbo-progs
  qt6-base-dev libgl-dev xvfb xauth
  # a private session bus for the screen saver tests (dbus-run-session)
  dbus-daemon
  # driving the real program under Xvfb by hand (keys, clicks) for screenshots, with a window
  # manager for checks of the window frame
  xdotool openbox
  # AVI playback in the preview pane; the program builds without it.
  qt6-multimedia-dev gstreamer1.0-plugins-good
  # checking the installed desktop entry and AppStream metainfo (scripts/install-check.sh)
  desktop-file-utils appstream
  # the peer renderer (wmf2gd, wmf2svg) the metafile tests compare against
  libwmf-bin fonts-dejavu-core
  # Arial and Times New Roman as the contact sheets name them (fontconfig maps them to these)
  fonts-liberation
  # scanners through SANE; its "test" backend stands in for a device in the tests
  libsane-dev libsane1
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
