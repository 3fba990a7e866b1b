#!/usr/bin/env bash
# Takes a screenshot of orvane-demo.exe's window under Wine on a private
# Xvfb display.
#
#   screenshot.sh BUILD_DIR OUT.png [BUS.json] [--info N | --scan N] [--dpi 96|192]
#
# Runs BUILD_DIR/src/orvane-demo.exe (the built-in sample bus, or BUS.json)
# in the prefix BUILD_DIR/wineprefix-window, with Wine drawing the window's
# frame and title bar itself as Windows does (no window manager), waits for
# the window, and with --info N selects drive entry N (0 = first) and clicks
# INFO, with the keyboard as a user would: Tab from the status log to the
# drop-down list, Home and Down to the entry, Tab to INFO, Space. With
# --scan N it selects the entry the same way and goes on with Tab past INFO
# and the report to SCAN, Space, waits for the scan window and then until
# it has stopped changing (its progress and status change while it reads),
# for at most two minutes; the picture is then of the scan window. The
# picture is the screen cut to the window, frame included. The window is
# then closed with Alt+F4.
#
# Printed: "OUT.png: WxH+X+Y on DISPLAY".
set -euo pipefail

usage() { echo "usage: $0 BUILD_DIR OUT.png [BUS.json] [--info N | --scan N] [--dpi 96|192]" >&2; exit 2; }
[ $# -ge 2 ] || usage
build="$(cd "$1" && pwd)"
out="$2"
shift 2
bus=""
info=""
scan=""
dpi=96
while [ $# -gt 0 ]; do
  case "$1" in
    --info) [ $# -ge 2 ] || usage; info="$2"; shift 2 ;;
    --scan) [ $# -ge 2 ] || usage; scan="$2"; shift 2 ;;
    --dpi) [ $# -ge 2 ] || usage; dpi="$2"; shift 2 ;;
    -*) usage ;;
    *) [ -z "$bus" ] || usage; bus="$1"; shift ;;
  esac
done
demo="$build/src/orvane-demo.exe"
[ -f "$demo" ] || { echo "$0: $demo not found; build first" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../../scripts/wine-run.sh"
export WINEPREFIX="$build/wineprefix-window"

work="$(mktemp -d)"
pids=()
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

scale=$(((dpi + 95) / 96))
Xvfb -displayfd 3 -screen 0 "$((1024 * scale))x$((768 * scale))x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$0: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

wineserver -k >/dev/null 2>&1 || true
"$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
# Managed, as on a desktop: the keys typed below reach the window (the
# tests' runs in this prefix leave their windows unmanaged).
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d Y /f >/dev/null

args=()
[ -n "$bus" ] && args+=("$(winepath -w "$bus" 2>/dev/null || echo "$bus")")
"$run" "$demo" "${args[@]}" >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!
pids+=($demo_pid)

wid="$(timeout 60 xdotool search --sync --onlyvisible --name " Orvane v1.3" | head -n1)" || {
  echo "$0: the window did not appear" >&2
  cat "$work/demo.err" >&2
  exit 1
}
sleep 1

entry="${info:-$scan}"
if [ -n "$entry" ]; then
  # A click into the status log (client 100,340; Wine's frame is 5 pixels
  # wide and its title bar ends 23 pixels down) gives the window the focus
  # and the log the keyboard.
  xdotool mousemove --window "$wid" $((5 + 100 * scale)) $((23 * scale + 340 * scale)) click 1
  sleep 0.5
  xdotool key --delay 100 Tab Home
  for ((i = 0; i < entry; i++)); do xdotool key Down; done
  if [ -n "$info" ]; then
    xdotool key --delay 100 Tab space
  else
    # INFO, the report, then SCAN in the group box.
    xdotool key --delay 100 Tab Tab Tab space
  fi
  sleep 1
fi
if [ -n "$scan" ]; then
  wid="$(timeout 60 xdotool search --sync --onlyvisible --name "^Read Scan - " | head -n1)" || {
    echo "$0: the scan window did not appear" >&2
    exit 1
  }
  # The window is drawn anew at most ten times a second while it reads:
  # two pictures alike a second and a half apart mean the scan has ended.
  before=""
  for _ in $(seq 80); do
    sleep 1.5
    now="$(import -window "$wid" rgb:- 2>/dev/null | md5sum)"
    [ "$now" = "$before" ] && break
    before="$now"
  done
fi

eval "$(xwininfo -id "$wid" | awk '
  /Absolute upper-left X/ {print "x=" $NF}
  /Absolute upper-left Y/ {print "y=" $NF}
  /^ *Width:/ {print "w=" $NF}
  /^ *Height:/ {print "h=" $NF}')"
geometry="${w}x${h}+${x}+${y}"
import -window root -crop "$geometry" +repage "$out"
echo "$out: $geometry on $DISPLAY"

xdotool mousemove 0 0
xdotool key alt+F4 || true
for _ in $(seq 50); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
