#!/usr/bin/env bash
# Under a real X server and window manager, on a screen of 96 and one of 192
# pixels per inch (1024 x 768 logical pixels both): the window's outer size,
# frame and title bar included, is 381 x 407 logical pixels and it sits in
# the middle of the screen; its controls are at their places, times the
# density; the window manager offers no maximise button, while the window
# can be minimised, resized and closed; and closing it ends the program with
# status 0. The two pictures stay in BUILD/screenshots/window-96dpi.png and
# window-192dpi.png.
# Skipped (77) when Xvfb, jwm, the X tools, ImageMagick or Python are missing.
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in Xvfb jwm xdotool xwininfo xprop import identify convert python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
shots="$build/screenshots"
mkdir -p "$shots"
fail=0
problem() { echo "$dpi dpi: $*" >&2; fail=1; }

# jwm's frame is 4 device pixels left, right and below, and 19 above, at any
# density. At 96 dpi the client area is 373 x 384. At 192 the frame counts
# 4 x 11.5 logical pixels; the client area can only be whole logical pixels,
# 377 x 395, so the height comes to 2 x 395 + 23 = 813, one device pixel
# short of 814.
for case in "96 1 381x407+321+180" "192 2 762x813+642+361"; do
  read -r dpi ratio expected <<<"$case"
  picture="$shots/window-${dpi}dpi.png"
  "$here/screenshot.sh" "$build" "$picture" --dpi "$dpi" >"$work/out" || { problem "no screenshot"; continue; }
  cat "$work/out"

  grep -q ": $expected on " "$work/out" || problem "frame not $expected"
  size="$(identify -format '%wx%h' "$picture")"
  [ "$size" = "${expected%%+*}" ] || problem "picture is $size"

  read -r left right top bottom < <(sed -n 's/^frame: //p' "$work/out")
  [ -n "$bottom" ] || { problem "no frame extents"; continue; }
  python3 "$here/check_window_places.py" "$picture" "$ratio" "$left" "$top" || problem "controls out of place"

  # What the window manager offers: minimise, resize, close; no maximise.
  allowed="$(sed -n 's/^allowed: //p' "$work/out")"
  for action in MINIMIZE RESIZE CLOSE; do
    [[ "$allowed" == *"_NET_WM_ACTION_$action"* ]] || problem "$action not offered: $allowed"
  done
  [[ "$allowed" != *MAXIMIZE* ]] || problem "maximising offered: $allowed"
  # What the window asks for (Motif hints: flags, functions, decorations):
  # no maximise function (0x10) and no maximise button (0x40).
  read -r flags functions decorations _ < <(sed -n 's/^mwm: //p' "$work/out" | tr -d ',')
  if [ -z "$decorations" ] || (((flags & 3) != 3 || (functions & 0x10) || (decorations & 0x40))); then
    problem "Motif hints allow maximising: $flags $functions $decorations"
  fi
done
exit $fail
