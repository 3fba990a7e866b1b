#!/usr/bin/env bash
# The inspection benchmark: orvane-report against the floor (inspect-floor:
# the three disc commands through SG_IO and nothing else), a plain program
# sending the commands orvane-report sent (plain-inspect, given them from the
# kernel's trace of what reached the drive) and the tools people use for the
# same question (wodim -atip, cdrskin -atip, cd-info), timed side by side
# inside a QEMU guest under Debian's kernel, on one emulated CD-ROM drive
# holding a data disc.
#
#   qemu-inspect.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR holds src/report/orvane-report, bench/inspect-floor,
# bench/plain-inspect, bench/cxx-floor and bench/guest-time. Two guests are
# booted, one per kind of drive:
#   atapi  an ATAPI CD-ROM on the IDE primary channel (ata_piix)
#   scsi   a SCSI CD-ROM on an lsi53c895a host adapter (sym53c8xx)
# Each writes its results to BUILD_DIR/bench-results/inspect-KIND.txt;
# inspect_table.py turns them into the table.
#
# ORVANE_BENCH_KINDS="atapi" boots only the guests named; ORVANE_BENCH_PEERS=0
# leaves the peers out (Orvane's rows, the floors and the plain program only).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [ROUNDS]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$here/../tests/e2e"
build="$(cd "$1" && pwd)"
rounds="${2:-20}"
work="$build/bench-guest"
results="$build/bench-results"
mkdir -p "$work" "$results"

say() { echo "qemu-inspect: $*"; }
fail() {
  echo "qemu-inspect: FAIL: $*" >&2
  exit 1
}

# shellcheck source=SCRIPTDIR/../tests/e2e/guest.sh
source "$e2e/guest.sh"
kinds="${ORVANE_BENCH_KINDS:-atapi scsi}"
peers="${ORVANE_BENCH_PEERS:-1}"
guest_prerequisites
if [ "$peers" = 1 ]; then
  for peer in wodim cdrskin cd-info; do
    command -v "$peer" >/dev/null || fail "$peer is missing (apt-get install wodim cdrskin libcdio-utils)"
  done
fi
report="$build/src/report/orvane-report"
floor="$build/bench/inspect-floor"
timer="$build/bench/guest-time"
for f in "$report" "$floor" "$timer" "$build/bench/cxx-floor" "$build/bench/plain-inspect"; do
  [ -x "$f" ] || fail "$f is missing: build $build first"
done

guest_kernel "$work"

iso="$work/disc.iso"
guest_disc_image "$iso" ORVANE_BENCH "Orvane benchmark disc"

say "building the initramfs"
tree="$work/initramfs"
rm -rf "$tree"
mkdir -p "$tree/bin" "$tree/modules" "$tree/usr/bin"
cp "$busybox" "$tree/bin/busybox"
cp "$here/guest-init.sh" "$tree/init"
chmod 755 "$tree/init"
cp "$kdir"/modules/* "$tree/modules/"
cp "$timer" "$tree/guest-time"
guest_add_program "$report" "$tree" orvane-report
guest_add_program "$floor" "$tree" inspect-floor
guest_add_program "$build/bench/cxx-floor" "$tree" cxx-floor
guest_add_program "$build/bench/plain-inspect" "$tree" plain-inspect
# Other builds of the report tool to compare with it, each a row of its own:
# ORVANE_BENCH_VARIANTS="NAME=PATH ..." (names of letters, digits and "-").
for variant in ${ORVANE_BENCH_VARIANTS:-}; do
  name="${variant%%=*}"
  [[ "$variant" == *=* && "$name" =~ ^[A-Za-z0-9-]+$ ]] || fail "ORVANE_BENCH_VARIANTS: '$variant' is not NAME=PATH"
  mkdir -p "$tree/variants"
  guest_add_program "${variant#*=}" "$tree" "variants/$name"
done
# strace, when the host has it, for the guest's count of system calls.
if command -v strace >/dev/null; then
  guest_add_program "$(command -v strace)" "$tree" usr/bin/strace
fi
if [ "$peers" = 1 ]; then
  for peer in wodim cdrskin cd-info; do
    guest_add_program "$(command -v "$peer")" "$tree" "usr/bin/$peer"
  done
fi
initrd="$work/initramfs.cpio"
(cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$initrd"

for kind in $kinds; do
  # shellcheck disable=SC2054  # the commas belong to QEMU's options
  case "$kind" in
    atapi) drive=(-drive if=none,id=cd,media=cdrom,format=raw,readonly=on,file="$iso"
                  -device ide-cd,drive=cd,bus=ide.0,unit=0) ;;
    scsi) drive=(-device lsi53c895a,id=lsi
                 -drive if=none,id=cd,media=cdrom,format=raw,readonly=on,file="$iso"
                 -device scsi-cd,drive=cd,bus=lsi.0,scsi-id=2) ;;
  esac
  say "$kind drive: booting, $rounds rounds"
  start=$EPOCHREALTIME
  out="$results/inspect-$kind.txt"
  rm -f "$out"
  timeout 900 qemu-system-x86_64 \
    -machine pc,accel=tcg -m 256 -nodefaults -no-user-config -display none -no-reboot \
    -bios "$bios" -kernel "$vmlinux" -initrd "$initrd" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off bench.rounds=$rounds bench.peers=$peers" \
    "${drive[@]}" \
    -serial file:"$work/console-$kind.log" -serial file:"$out" ||
    fail "QEMU failed for the $kind drive (see $work/console-$kind.log)"
  grep -q '^@@@ end' "$out" || { cat "$work/console-$kind.log" >&2; fail "the $kind guest did not finish"; }
  say "$kind drive: $(python3 -c "print(f'{$EPOCHREALTIME - $start:.1f}')") s"
done
tables=()
for kind in $kinds; do tables+=("$results/inspect-$kind.txt"); done
python3 "$here/inspect_table.py" "${tables[@]}"
