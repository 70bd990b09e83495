#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent and quiet: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # platform stand-ins
  qt6-base-dev libqt6opengl6-dev libgl-dev libplist-dev libpulse-dev libburn-dev libudev-dev libicu-dev
  libfontconfig-dev
  # media engine
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev libavdevice-dev
  libdvdread-dev
  # photo formats: Qt's TIFF/WebP readers, HEIF/AVIF, EXIF blocks of WebP and HEIF, libtiff's messages
  qt6-image-formats-plugins libheif-dev libwebp-dev libexif-dev libtiff-dev
  # capture
  libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev
  # tools the program runs
  ffmpeg dvdauthor genisoimage xdg-utils
  # fonts for titles and menus
  # (Noto covers the common scripts: Arabic, Hebrew, Indic, Thai, ...; Noto CJK Chinese, Japanese, Korean)
  fontconfig fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev pulseaudio pulseaudio-utils sox xvfb
  # user-road tests: a window manager, the session and accessibility buses, pointer and keys
  # through XTest, the accessibility tree from Debian's python, X properties
  openbox dbus at-spi2-core xdotool python3-pyatspi x11-utils
  # photo fixtures in tests: TIFF variants, WebP, HEIC, EXIF orientation
  libtiff-tools webp libheif-examples libimage-exiftool-perl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
