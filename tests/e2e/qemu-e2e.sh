#!/usr/bin/env bash
# End-to-end test of the pass-through manager under a real Linux kernel.
#
#   qemu-e2e.sh BUILD_DIR REPORT_PROGRAM
#
# Boots Debian's own kernel (fetched with apt-get download, unpacked with
# dpkg -x into BUILD_DIR/e2e; nothing goes into the host's /boot) in
# qemu-system-x86_64 with software emulation and these drives:
#   adapter 0  ata_piix (IDE primary)    target 0: ATAPI CD-ROM with a disc image
#   adapter 1  ata_piix (IDE secondary)  target 0: ATAPI CD-ROM, empty
#   adapter 2  sym53c8xx (lsi53c895a)    target 2: SCSI CD-ROM with the disc image
#                                        target 3: SCSI hard disk
#   adapter 3  virtio_scsi               nothing
#   adapter 4  virtio_scsi               nothing
# The initramfs runs REPORT_PROGRAM --json (the report tool on the real
# drives) once, waits while the host puts a disc into the empty drive
# through QEMU's monitor, runs it three times more (the drive answers NOT
# READY, then UNIT ATTENTION, then with its disc), and once more as a user
# without rights to the drives.
# The first ATAPI drive reads its disc through QEMU's blkdebug, which fails
# every read of LBA 40 and LBA 100 with ENODATA (the ATAPI drive answers
# ILLEGAL REQUEST 05/21/00). For the scans the host plugs two SCSI CD-ROM
# drives into adapter 4: at target 1 one reading the same image through
# blkdebug (a SCSI drive answers MEDIUM ERROR 03/11/00), at target 2 one
# holding a DVD-sized image. A sixth run scans 0:0, the clean SCSI CD-ROM
# 2:2 and 4:1 (--scan): it must find exactly the two sectors on 0:0 and
# 4:1, skip the 15 after each and read the rest, and read 2:2 whole. (The
# damaged SCSI drive sits on virtio-scsi: on QEMU's lsi53c895a a read that
# fails is never completed, and the guest kernel's sym53c8xx crashes in the
# abort that follows.) A seventh scans 4:2 and is stopped by SIGINT once it
# reads: it must print what it read so far, marked as stopped. The
# two drives are unplugged again.
# Then the host plugs two identical SCSI CD-ROM drives, A holding a
# DVD-sized image into adapter 3 and B holding the CD into adapter 4, and
# the guest runs REPORT_PROGRAM --watch --json on both while the host
# changes A's disc three times (CD, DVD, CD); the guest holds B's node for
# itself for a few seconds (tests/e2e/hold_node.cpp, as a burning program
# does: the watch says B is busy and nothing else); the host unplugs A's
# whole adapter (B's adapter takes number 3: B must not be taken for A)
# and plugs A back into a new adapter; SIGTERM ends the watch.
# check_report.py checks every line, and replays on the host the recordings
# (--record) of the first run and of the one that sees the new disc: each
# must give its run's JSON again.
#
# The kernel, its modules and the disc images are kept in BUILD_DIR/e2e and
# fetched again only when Debian's kernel package changes; the initramfs is
# rebuilt when the program or the init script changes.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 BUILD_DIR REPORT_PROGRAM HOLD_NODE_PROGRAM" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
program="$(readlink -f "$2")"
holder="$(readlink -f "$3")"
work="$build/e2e"
mkdir -p "$work"

say() { echo "qemu-e2e: $*"; }
fail() {
  echo "qemu-e2e: FAIL: $*" >&2
  exit 1
}

# shellcheck source=SCRIPTDIR/guest.sh
source "$here/guest.sh"
guest_prerequisites

# --- The kernel ------------------------------------------------------------
guest_kernel "$work"

# --- Disc images ---------------------------------------------------------------
iso="$work/disc.iso"
guest_disc_image "$iso" ORVANE_E2E "Orvane end-to-end test disc"
disk="$work/disk.img"
[ -f "$disk" ] || truncate -s 64M "$disk"
dvd="$work/dvd.img"
guest_dvd_image "$dvd"

# --- The initramfs ---------------------------------------------------------------
stamp="$( (sha256sum "$program" "$holder" "$here/init.sh" "$here/init-start.sh" "$here/init-watch.sh" "$busybox" "$kdir/modules/order"; echo "$pkg") | sha256sum | cut -c1-16)"
initrd="$work/initramfs-$stamp.cpio"
if [ ! -f "$initrd" ]; then
  say "building the initramfs"
  rm -f "$work"/initramfs-*.cpio
  tree="$work/initramfs"
  rm -rf "$tree"
  mkdir -p "$tree/bin" "$tree/modules" "$tree/lib64" "$tree/lib/x86_64-linux-gnu"
  cp "$busybox" "$tree/bin/busybox"
  cp "$here/init.sh" "$tree/init"
  cp "$here/init-start.sh" "$here/init-watch.sh" "$tree/"
  chmod 755 "$tree/init"
  cp "$kdir"/modules/* "$tree/modules/"
  guest_add_program "$program" "$tree" orvane-report
  cp "$holder" "$tree/hold-node"
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$initrd.tmp"
  mv "$initrd.tmp" "$initrd"
fi

# --- The damaged sectors --------------------------------------------------------
guest_damage_lbas "$work/bad-sectors.conf"

# --- The run ---------------------------------------------------------------------
run="$(mktemp -d "$work/run.XXXXXX")"
guest_boot "$run" "$iso" "$disk" "$initrd"
guest_change_medium "$iso" 120
guest_scan_drives "$dvd" 120
guest_watch "$iso" "$dvd" 120 60 3 at-once hold adapter
guest_power_off 60
say "boot, five reports, the scans, the watch and power-off: $elapsed s"

grep '^e2e: ' "$run/console.log" | sed 's/^/  guest: /'
if ! python3 "$here/check_report.py" "$run/reports.txt" "$program"; then
  echo "--- console" >&2
  cat "$run/console.log" >&2
  fail "the reports differ from what the emulated drives answer (kept in $run)"
fi
rm -rf "$run"
say "passed"
