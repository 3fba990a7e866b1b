#!/usr/bin/env bash
# Installs what is needed, builds, and opens Orvane.
#   - with a display: the window, on the real drives when this machine has an
#     optical drive, else orvane-demo on the built-in sample bus;
#   - without a display: orvane-report on the sample bus, in the terminal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: printing orvane-report on the built-in sample bus instead of opening the window."
  exec "$build/src/report/orvane-report" --sample
fi

has_optical_drive() {
  local t
  for t in /sys/class/scsi_device/*/device/type; do
    [ -r "$t" ] && [ "$(cat "$t")" = "5" ] && return 0
  done
  return 1
}

if [ -x "$build/src/orvane" ] && has_optical_drive; then
  echo "Opening orvane on this machine's drives."
  exec "$build/src/orvane"
fi
echo "No optical drive found: opening orvane-demo on the built-in sample bus."
exec "$build/src/orvane-demo"
