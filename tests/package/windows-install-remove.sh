#!/usr/bin/env bash
# Installs the Windows installer silently under Wine in a fresh prefix of its
# own, runs the installed orvane-report.exe on the built-in sample, removes
# it silently with its uninstaller and checks that nothing is left: not the
# folder, not the Start menu entries, not the registry keys.
#   windows-install-remove.sh orvane-<version>-win64-setup.exe
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "windows-install-remove: $*" >&2; exit 1; }

# No persistent wineserver here: `wineserver -w` then waits until every
# program of the prefix has ended, the uninstaller's copy of itself included.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
c="$WINEPREFIX/drive_c"
# Every file and folder outside Wine's own windows folder and the temporary ones.
snapshot() { find "$c" -path "$c/windows" -prune -o -path '*/Temp' -prune -o -print | sort; }
snapshot >"$work/before"

wine "$setup" /S >/dev/null 2>&1 || fail "the installer failed"
wineserver -w
dir="$c/Program Files/Orvane"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvane"
for f in orvane-report.exe README.txt LICENCE.txt sample-bus.json uninstall.exe; do
  [ -f "$dir/$f" ] || fail "$f was not installed"
done
[ -f "$menu/Uninstall Orvane.lnk" ] || fail "no Start menu entry"
if [ -f "$dir/orvane.exe" ]; then [ -f "$menu/Orvane.lnk" ] || fail "no Start menu entry for orvane.exe"; fi
grep -q 'Uninstall\\\\Orvane\]' "$WINEPREFIX/system.reg" || fail "no uninstall entry in the registry"

report="$(wine "$dir/orvane-report.exe" --sample 2>&1)" || fail "the installed orvane-report.exe failed: $report"
grep -q 'Media Manufacturer - CMC Magnetics Corp.' <<<"$report" || fail "unexpected report: $report"
wineserver -w

wine "$dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
wineserver -w
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
[ ! -e "$menu" ] || fail "Start menu entries left behind"
if grep -qi 'Orvane' "$WINEPREFIX/system.reg"; then fail "registry keys left behind"; fi
snapshot >"$work/after"
diff -u "$work/before" "$work/after" || fail "files left behind"
echo "windows-install-remove: installed, ran orvane-report.exe --sample, removed; nothing left"
