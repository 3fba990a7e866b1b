#!/usr/bin/env bash
# What an idle watch costs on emulated drives: orvane-report --watch --json
# in a QEMU guest under Debian's kernel, on an ATAPI CD-ROM (ata_piix) and a
# SCSI CD-ROM (sym53c8xx), each holding a data disc.
#
#   qemu-watch-idle.sh BUILD_DIR [SECONDS]
#
# The guest (watch-init.sh) starts the watch on both drives, lets its first
# reports pass, and then leaves it idle for SECONDS (60 by default), reading
# the CPU time it used from /proc before and after. QEMU's own trace of the
# commands its drives receive (ide_atapi_cmd, scsi_req_parsed) counts what
# reached each drive in that time: nothing else in the guest talks to them
# (no udev, the kernel's own media polling off).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$here/../tests/e2e"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
work="$build/bench-guest"
mkdir -p "$work"

say() { echo "qemu-watch-idle: $*"; }
fail() {
  echo "qemu-watch-idle: FAIL: $*" >&2
  exit 1
}

# shellcheck source=SCRIPTDIR/../tests/e2e/guest.sh
source "$e2e/guest.sh"
guest_prerequisites
report="$build/src/report/orvane-report"
[ -x "$report" ] || fail "$report is missing: build $build first"
guest_kernel "$work"
iso="$work/disc.iso"
guest_disc_image "$iso" ORVANE_BENCH "Orvane benchmark disc"

tree="$work/watch-initramfs"
rm -rf "$tree"
mkdir -p "$tree/bin" "$tree/modules"
cp "$busybox" "$tree/bin/busybox"
cp "$here/watch-init.sh" "$tree/init"
cp "$e2e/init-start.sh" "$tree/init-start.sh"
chmod 755 "$tree/init"
cp "$kdir"/modules/* "$tree/modules/"
guest_add_program "$report" "$tree" orvane-report
initrd="$work/watch-initramfs.cpio"
(cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$initrd"

out="$work/watch-idle.txt"
trace="$work/watch-trace.log"
rm -f "$out" "$trace"
say "booting; the watch idles for $seconds s"
qemu-system-x86_64 \
  -machine pc,accel=tcg -m 256 -nodefaults -no-user-config -display none -no-reboot \
  -bios "$bios" -kernel "$vmlinux" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off bench.seconds=$seconds" \
  -drive if=none,id=atapi,media=cdrom,format=raw,readonly=on,file="$iso" \
  -device ide-cd,drive=atapi,bus=ide.0,unit=0 \
  -device lsi53c895a,id=lsi \
  -drive if=none,id=scsi,media=cdrom,format=raw,readonly=on,file="$iso" \
  -device scsi-cd,drive=scsi,bus=lsi.0,scsi-id=2 \
  -trace ide_atapi_cmd -trace scsi_req_parsed -D "$trace" \
  -serial file:"$work/watch-console.log" -serial file:"$out" &
qemu=$!
trap 'kill "$qemu" 2>/dev/null || true' EXIT
# The trace's length when the guest says the idle time starts and ends: the
# commands between are the idle watch's.
mark() {
  local t=0
  until grep -q "^@@@ $1 " "$out" 2>/dev/null; do
    kill -0 "$qemu" 2>/dev/null || fail "the guest ended before its $1 (see $work/watch-console.log)"
    [ "$t" -lt 6000 ] || fail "no $1 from the guest"
    sleep 0.05
    t=$((t + 1))
  done
  echo "@@@ trace-$1 $(wc -l < "$trace")" >> "$work/watch-marks.txt"
}
rm -f "$work/watch-marks.txt"
mark start
mark stop
t=0
while kill -0 "$qemu" 2>/dev/null; do
  [ "$t" -lt 600 ] || fail "the guest did not power off"
  sleep 0.1
  t=$((t + 1))
done
trap - EXIT
grep -q '^@@@ end' "$out" || { cat "$work/watch-console.log" >&2; fail "the guest did not finish"; }
python3 "$here/watch_idle_table.py" "$out" "$trace" "$work/watch-marks.txt"
