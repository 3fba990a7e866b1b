#!/usr/bin/env bash
# Builds Orvane's Debian package: a Release build in build-pkg/ (or
# $ORVANE_PKG_BUILD_DIR), cpack -G DEB, and the package's checks with lintian.
#   scripts/package.sh            build and check orvane_<version>_<arch>.deb
#   scripts/package.sh --install  also install it with apt-get, run the
#                                 installed orvane-report on the example bus
#                                 file and remove it again (as root)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_PKG_BUILD_DIR:-$root/build-pkg}"
install=0
case "${1:-}" in
  "") ;;
  --install) install=1 ;;
  *) echo "usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_SANITIZE= >/dev/null
cmake --build "$build"
rm -f "$build"/orvane_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/orvane_*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: cpack made no single orvane .deb" >&2; exit 1; }
echo "package: ${debs[0]}"

"$root/tests/package/check-deb.sh" "${debs[0]}"
if [ "$install" = 1 ]; then
  "$root/tests/package/install-remove.sh" "${debs[0]}"
fi
