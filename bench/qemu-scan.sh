#!/usr/bin/env bash
# The read scan against dd on a clean 700 MB disc, inside a QEMU guest under
# Debian's kernel: `orvane-report --scan` of an ATAPI CD-ROM drive holding
# the image, and `dd` of the same drive's block node with the scan's block
# size (64 KiB), timed side by side with guest-time, ROUNDS rounds each
# (round 0 a warm-up). The scan should reach at least 0.9 of dd's rate. dd
# with iflag=direct (each 64 KiB read waited for, no read-ahead, as the scan
# reads) is timed beside them.
#
#   qemu-scan.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR holds src/report/orvane-report and bench/guest-time. A guest of
# its own (not part of the test run): reading 700 MB through an emulated
# drive under software emulation takes minutes.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [ROUNDS]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$here/../tests/e2e"
build="$(cd "$1" && pwd)"
rounds="${2:-2}"
work="$build/bench-guest"
results="$build/bench-results"
mkdir -p "$work" "$results"

say() { echo "qemu-scan: $*"; }
fail() {
  echo "qemu-scan: FAIL: $*" >&2
  exit 1
}

# shellcheck source=SCRIPTDIR/../tests/e2e/guest.sh
source "$e2e/guest.sh"
guest_prerequisites
report="$build/src/report/orvane-report"
timer="$build/bench/guest-time"
floor="$build/bench/scan-floor"
for f in "$report" "$timer" "$floor"; do
  [ -x "$f" ] || fail "$f is missing: build $build first"
done

guest_kernel "$work"
# 700 MB of zeros, sparse: 358,400 sectors of 2048 bytes.
image="$work/clean-700m.img"
[ -f "$image" ] || truncate -s 734003200 "$image"

say "building the initramfs"
tree="$work/initramfs-scan"
rm -rf "$tree"
mkdir -p "$tree/bin" "$tree/modules"
cp "$busybox" "$tree/bin/busybox"
cat > "$tree/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sysfs /sys
/bin/busybox mount -t devtmpfs devtmpfs /dev
/bin/busybox --install -s /bin
while read -r module args; do
  insmod "/modules/$module" $args || echo "bench: insmod $module failed"
done < /modules/order
stty -F /dev/ttyS1 raw -echo
out=/dev/ttyS1
rounds=2
for word in $(cat /proc/cmdline); do
  case "$word" in bench.rounds=*) rounds="${word#bench.rounds=}" ;; esac
done
sr=""
sg=""
for dev in /sys/class/scsi_generic/sg*; do
  [ "$(cat "$dev/device/type")" = 5 ] || continue
  sr="/dev/$(ls "$dev/device/block")"
  sg="/dev/${dev##*/}"
  break
done
echo "@@@ drive $sr" > $out
echo "@@@ scan" > $out
/orvane-report --json --scan 2> /dev/null > $out
echo "@@@ times" > $out
/guest-time "$rounds" scan /orvane-report --scan , dd /bin/dd if="$sr" of=/dev/null bs=65536 , \
  dd-direct /bin/dd if="$sr" of=/dev/null bs=65536 iflag=direct , \
  report /orvane-report , floor-sg /scan-floor "$sg" , floor-sg-reserve /scan-floor "$sg" --reserve , floor-sr /scan-floor "$sr" > $out
echo "@@@ end" > $out
sync
poweroff -f
INIT
chmod 755 "$tree/init"
cp "$kdir"/modules/* "$tree/modules/"
cp "$timer" "$tree/guest-time"
cp "$floor" "$tree/scan-floor"
guest_add_program "$report" "$tree" orvane-report
initrd="$work/initramfs-scan.cpio"
(cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$initrd"

out="$results/scan-vs-dd.txt"
rm -f "$out"
say "booting, $rounds rounds"
timeout 3600 qemu-system-x86_64 \
  -machine pc,accel=tcg -m 256 -nodefaults -no-user-config -display none -no-reboot \
  -bios "$bios" -kernel "$vmlinux" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off bench.rounds=$rounds" \
  -drive if=none,id=cd,media=cdrom,format=raw,readonly=on,file="$image" \
  -device ide-cd,drive=cd,bus=ide.0,unit=0 \
  -serial file:"$work/console-scan.log" -serial file:"$out" ||
  fail "QEMU failed (see $work/console-scan.log)"
grep -q '^@@@ end' "$out" || { cat "$work/console-scan.log" >&2; fail "the guest did not finish"; }
python3 - "$out" <<'PY'
import re, statistics, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
runs = {}
for name, rnd, ns in re.findall(r"^bench (\S+) (\d+) (\d+) \d+ \d+", text, re.M):
    if int(rnd) > 0:
        runs.setdefault(name, []).append(int(ns) / 1e9)
if "scan" not in runs or "dd" not in runs:
    sys.exit("qemu-scan: no times in " + sys.argv[1])
mb = 734003200 / 1e6
scan, dd = statistics.median(runs["scan"]), statistics.median(runs["dd"])
print(f"| program | median s | MB/s |\n|---|---|---|")
print(f"| dd bs=64k | {dd:.1f} | {mb / dd:.1f} |")
if "dd-direct" in runs:
    direct = statistics.median(runs["dd-direct"])
    print(f"| dd bs=64k iflag=direct | {direct:.1f} | {mb / direct:.1f} |")
print(f"| orvane-report --scan | {scan:.1f} | {mb / scan:.1f} |")
if "report" in runs:
    print(f"| orvane-report (no scan) | {statistics.median(runs['report']):.1f} | |")
for name in ("floor-sg", "floor-sg-reserve", "floor-sr"):
    if name in runs:
        t = statistics.median(runs[name])
        print(f"| scan-floor ({name[6:]}) | {t:.1f} | {mb / t:.1f} |")
print(f"scan / dd rate: {dd / scan:.2f} (target at least 0.90)")
PY
