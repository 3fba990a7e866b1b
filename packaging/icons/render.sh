#!/usr/bin/env bash
# Renders orvane.svg into the PNG sizes that are installed under
# share/icons/hicolor. Run it after changing the drawing and commit the PNGs
# with it (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio orvane.svg --output "orvane-$size.png"
done
