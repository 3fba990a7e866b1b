#!/usr/bin/env bash
# Under a real X server and window manager the window's outer size, frame
# and title bar included, is 381 x 407, it sits in the middle of the screen
# (1024 x 768 here), and closing it ends the program with status 0.
# Skipped (77) when Xvfb, jwm or the X tools are missing.
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in Xvfb jwm xdotool xwininfo xprop import identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$here/screenshot.sh" "$build" "$work/window.png" >"$work/out" || exit 1
cat "$work/out"
grep -q ": 381x407+321+180 on " "$work/out" || { echo "frame not 381x407 in the middle of the screen" >&2; exit 1; }
size="$(identify -format '%wx%h' "$work/window.png")"
[ "$size" = "381x407" ] || { echo "picture is $size" >&2; exit 1; }
