#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and screenshotting
# Orvane needs. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  libfmt-dev nlohmann-json3-dev
  # tests; rsvg-convert renders the scan's plot in its test
  librsvg2-bin
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the window's fonts, and a real X display for screenshots
  fonts-wine xvfb jwm x11-utils xdotool imagemagick
  # the Debian package and the checks of its desktop files and manual pages
  dpkg-dev lintian desktop-file-utils appstream groff-base
  # the end-to-end test of the real-drive manager: Debian's kernel under QEMU
  qemu-system-x86 qemu-system-data busybox-static xorriso cpio kmod xz-utils python3
  # hardening: libFuzzer targets (clang and its runtime), the leak check
  clang libclang-rt-dev valgrind
  # the Windows programs: cross compiler, Wine to test them, the installer
  g++-mingw-w64-x86-64-posix wine wine64 nsis zip unzip file
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
