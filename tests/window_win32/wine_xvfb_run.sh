#!/usr/bin/env bash
# Runs a Windows program that shows windows under Wine on an X server of its
# own (Xvfb on a free display), at the given density: a screen of 1024 x 768
# pixels at 96 pixels per inch, 2048 x 1536 at 192, so that the window,
# twice as large there, fits it as it fits the other.
#
#   wine_xvfb_run.sh [--dpi 96|192] PREFIX PROGRAM.exe [ARGS...]
#
# PREFIX is a Wine prefix for these runs alone: Wine's desktop process and
# server stay bound to the display they started on, so the prefix's server
# is ended before and after each run. The density is Wine's (LogPixels),
# which a DPI-aware program gets from GetDeviceCaps.
# Exits 77 (skipped) when no X server can be started.
set -uo pipefail
dpi=96
if [ "${1:-}" = --dpi ]; then dpi="$2"; shift 2; fi
[ $# -ge 2 ] || { echo "usage: $0 [--dpi N] PREFIX PROGRAM.exe [ARGS...]" >&2; exit 2; }
export WINEPREFIX="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../../scripts/wine-run.sh"
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }

work="$(mktemp -d)"
xvfb=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to fd 3.
scale=$(((dpi + 95) / 96))
Xvfb -displayfd 3 -screen 0 "$((1024 * scale))x$((768 * scale))x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "skipped: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"

wineserver -k >/dev/null 2>&1 || true
# The prefix is made by the first run; the density is set before each.
"$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
# No window manager runs here: with Wine's windows unmanaged, hiding or
# destroying a shown window does not wait two seconds for a manager to
# withdraw it.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
"$run" "$@"
