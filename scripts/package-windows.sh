#!/usr/bin/env bash
# Makes the Windows packages from the cross build (scripts/build-windows.sh;
# build-win/ or $ORVANE_WIN_BUILD_DIR, built here when needed):
#   orvane-<version>-win64.zip      the programs, README.txt, LICENCE.txt and
#                                   the sample bus, in one folder
#   orvane-<version>-win64-setup.exe  the installer (Debian's NSIS): Start
#                                   menu entries and an uninstaller
# both in build-win/packages/.
#   scripts/package-windows.sh          make them and check the zip
#   scripts/package-windows.sh --check  also install the installer silently
#                                       under Wine, run the installed
#                                       orvane-report.exe, uninstall it and
#                                       check that nothing is left
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_WIN_BUILD_DIR:-$root/build-win}"
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: scripts/package-windows.sh [--check]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
ORVANE_WIN_BUILD_DIR="$build" "$root/scripts/build-windows.sh"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="orvane-$version-win64"
out="$build/packages"
stage="$out/$name"
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$stage" --strip >/dev/null

(cd "$out" && zip -qr9X "$name.zip" "$name")

# The installer installs and removes exactly the staged files.
files="$out/files.nsh"
{
  echo '!macro OrvaneInstallFiles'
  for f in "$stage"/*; do echo "  File \"$f\""; done
  echo '!macroend'
  echo '!macro OrvaneRemoveFiles'
  for f in "$stage"/*; do echo "  Delete \"\$INSTDIR\\$(basename "$f")\""; done
  echo '!macroend'
} >"$files"
window=()
[ -f "$stage/orvane.exe" ] && window=(-DWINDOW)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" \
  -DFILES="$files" "${window[@]}" "$root/packaging/windows/orvane.nsi"

echo "package: $out/$name.zip"
echo "package: $out/$name-setup.exe"
"$root/tests/package/check-windows-zip.sh" "$out/$name.zip"
if [ "$check" = 1 ]; then
  "$root/tests/package/windows-install-remove.sh" "$out/$name-setup.exe"
fi
