#!/usr/bin/env bash
# Checks the desktop integration files as desktop environments and software
# centres read them: the desktop entries, the AppStream metainfo, the icon
# sizes and the manual pages.
#   check-metadata.sh PACKAGING-DIR
# Exits 77 (skipped) when a checker is not installed.
set -euo pipefail
dir="$1"
for tool in desktop-file-validate appstreamcli groff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Hints (several main categories, as System;Utility has) are not errors.
for entry in "$dir"/*.desktop; do
  out="$(desktop-file-validate "$entry" 2>&1)" || bad "desktop-file-validate $entry"
  grep -E ': (error|warning):' <<<"$out" && bad "$entry has errors or warnings"
  grep -qx 'Icon=orvane' "$entry" || bad "$entry does not name the icon orvane"
done
grep -qx 'Exec=orvane' "$dir/org.orvane.orvane.desktop" || bad "orvane's entry must start it without arguments"

# Any warning fails validation (exit status 3), pedantic notes do not.
appstreamcli validate --no-net "$dir/org.orvane.orvane.metainfo.xml" || bad "appstreamcli validate"
grep -q '<launchable type="desktop-id">org.orvane.orvane.desktop</launchable>' \
  "$dir/org.orvane.orvane.metainfo.xml" || bad "the metainfo does not launch orvane's desktop entry"

# Each PNG is square and of the size its name says; the SVG is one drawing.
for png in "$dir"/icons/orvane-*.png; do
  size="${png##*-}"; size="${size%.png}"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
                  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || bad "$png is ${w}x${h}, not ${size}x${size}"
done
grep -q '<svg' "$dir/icons/orvane.svg" || bad "orvane.svg is not an SVG drawing"

# The manual pages format without a single groff warning.
for page in "$dir"/man/*.1; do
  out="$(groff -man -ww -z "$page" 2>&1)"
  [ -z "$out" ] || bad "$page: $out"
done

[ "$fail" = 0 ] && echo "metadata: all checks passed"
exit "$fail"
