#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with mingw-w64 into
# build-win/ (or $ORVANE_WIN_BUILD_DIR). The tests run under Wine:
#   ctest --test-dir build-win
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_WIN_BUILD_DIR:-$root/build-win}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="${ORVANE_BUILD_TYPE:-RelWithDebInfo}" -DORVANE_WERROR=ON "$@" >/dev/null
cmake --build "$build"
