#!/usr/bin/env bash
# Takes a screenshot of the Orvane window as a window manager frames it.
#
#   screenshot.sh BUILD_DIR OUT.png [BUS.json] [--info N | --scan N] [--dpi 96|192]
#
# Runs BUILD_DIR/src/orvane-demo (the built-in sample bus, or BUS.json) on a
# private Xvfb display under jwm, waits for the window, and with --info N
# selects drive entry N (0 = first) and clicks INFO. The picture is the
# screen cut to the window's frame. With --scan N it clicks SCAN instead,
# waits until the scan window has stopped changing (the scan has ended),
# and the picture is of the scan window. The main window is then closed
# through the window manager (Alt+F4), so the program ends as when a user
# closes it.
#
# --dpi 192 makes a screen of twice the density, announced as an X desktop
# announces it (Xft.dpi in the root window's resources, as xrdb sets it), on
# which Qt draws every logical pixel as 2 x 2 device pixels. The screen is
# then 2048 x 1536, that is 1024 x 768 logical pixels as at 96.
#
# Printed: "OUT.png: WxH+X+Y on DISPLAY", the frame in device pixels; then
# "frame: LEFT RIGHT TOP BOTTOM" (the window manager's frame extents),
# "allowed: ..." (_NET_WM_ALLOWED_ACTIONS) and "mwm: ..." (_MOTIF_WM_HINTS).
set -euo pipefail

usage() { echo "usage: $0 BUILD_DIR OUT.png [BUS.json] [--info N | --scan N] [--dpi 96|192]" >&2; exit 2; }
[ $# -ge 2 ] || usage
build="$1"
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
demo="$build/src/orvane-demo"
[ -x "$demo" ] || { echo "$0: $demo not found; build first" >&2; exit 2; }
case "$dpi" in
  96) ratio=1 ;;
  192) ratio=2 ;;
  *) usage ;;
esac
[ -z "$info" ] || [ -z "$scan" ] || usage
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -dpi "$dpi" -screen 0 "$((1024 * ratio))x$((768 * ratio))x24" -nolisten tcp \
  3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$0: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# A private display has no session bus; without this Qt would have libdbus
# autolaunch one for it.
export DBUS_SESSION_BUS_ADDRESS=disabled:

jwm -f "$here/jwmrc" 2>"$work/jwm.log" &
pids+=($!)
# jwm is up once it owns the root window's _NET_SUPPORTING_WM_CHECK.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
# The desktop's density, where X programs look for it. Set while jwm holds a
# connection: the server forgets the root window's properties when its last
# client leaves.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t'"$dpi"$'\n'

args=()
[ -n "$bus" ] && args+=("$bus")
"$demo" "${args[@]}" >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!
pids+=($demo_pid)

wid="$(timeout 30 xdotool search --sync --name " Orvane v1.3" | head -n1)" || {
  echo "$0: the window did not appear" >&2
  cat "$work/demo.err" >&2
  exit 1
}

# The client area and the frame the window manager put around it, of the
# main window or the window given.
frame_of() {
  local id="${1:-$wid}" x y w h l r t b
  eval "$(xwininfo -id "$id" | awk '
    /Absolute upper-left X/ {print "x=" $NF}
    /Absolute upper-left Y/ {print "y=" $NF}
    /^ *Width:/ {print "w=" $NF}
    /^ *Height:/ {print "h=" $NF}')"
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
  echo "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))"
}
# The window settles once it has been framed and has fitted its outer size;
# wait until two looks a moment apart agree.
previous=""
for _ in $(seq 50); do
  sleep 0.2
  current="$(frame_of 2>/dev/null || true)"
  [ -n "$current" ] && [ "$current" = "$previous" ] && break
  previous="$current"
done

entry="${info:-$scan}"
shot="$wid"
if [ -n "$entry" ]; then
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  # Pick the entry with the keyboard on the drop-down list, then click INFO
  # (Button1 at 258,6, 96 x 21 in the client area) or SCAN (Button2 at
  # 286,16, 64 x 21 in GroupBox1 at 7,278).
  # The places are logical pixels; xdotool counts device pixels.
  xdotool mousemove --window "$wid" $((120 * ratio)) $((16 * ratio)) click 1
  sleep 0.3
  xdotool key Escape Home
  for ((i = 0; i < entry; i++)); do xdotool key Down; done
  if [ -n "$info" ]; then
    xdotool mousemove --window "$wid" $((306 * ratio)) $((16 * ratio)) click 1
  else
    xdotool mousemove --window "$wid" $((325 * ratio)) $((304 * ratio)) click 1
  fi
  xdotool mousemove --window "$wid" $((200 * ratio)) $((200 * ratio))
  sleep 0.5
fi
if [ -n "$scan" ]; then
  shot="$(timeout 30 xdotool search --sync --name "^Read Scan - " | head -n1)" || {
    echo "$0: the scan window did not appear" >&2
    cat "$work/demo.err" >&2
    exit 1
  }
  # While it reads, the window changes ten times a second: the scan has
  # ended once three looks a moment apart show the same pixels.
  previous=""
  same=0
  for _ in $(seq 600); do
    sleep 0.3
    current="$(import -window "$shot" rgb:- 2>/dev/null | md5sum)"
    if [ "$current" = "$previous" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 2 ] && break
    previous="$current"
  done
  [ "$same" -ge 2 ] || { echo "$0: the scan window did not settle" >&2; exit 1; }
fi

geometry="$(frame_of "$shot")"
import -window root -crop "$geometry" +repage "$out"
echo "$out: $geometry on $DISPLAY"
echo "frame: $(xprop -id "$shot" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')"
echo "allowed: $(xprop -id "$shot" _NET_WM_ALLOWED_ACTIONS | sed -n 's/.*= *//p')"
echo "mwm: $(xprop -id "$shot" _MOTIF_WM_HINTS | sed -n 's/.*= *//p')"

# Close through the window manager and let the program end by itself. On a
# busy machine the key can arrive before the window manager has given the
# window the focus, and then goes nowhere: activate and press again, up to
# three times.
for _ in 1 2 3; do
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool key alt+F4
  for _ in $(seq 50); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$demo_pid" 2>/dev/null || break
done
if kill -0 "$demo_pid" 2>/dev/null; then
  echo "$0: orvane-demo did not end after Alt+F4" >&2
  exit 1
fi
wait "$demo_pid" && status=0 || status=$?
[ "$status" -eq 0 ] || { echo "$0: orvane-demo ended with status $status" >&2; cat "$work/demo.err" >&2; exit 1; }
