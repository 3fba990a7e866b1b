#!/usr/bin/env bash
# End-to-end test of the Windows pass-through layer: the Windows report tool
# under Wine, on the drives of a real Linux kernel in QEMU.
#
#   qemu-wine-e2e.sh BUILD_DIR WINDOWS_REPORT LINUX_REPORT
#
# The guest is the Linux end-to-end test's (Debian's kernel, software
# emulation, two ATAPI CD-ROM drives, a SCSI CD-ROM drive and disk), with the
# host's root shared read-only over 9p. Its init runs Wine in a chroot of that
# root with tmpfs on /tmp and /run (wineserver's socket cannot live on 9p).
# The Wine prefix (about 700 MB) is made here and seen in the guest through
# an overlay whose upper layer is tmpfs: Wine writes to it, the host's copy
# stays as made.
# The Wine prefix is made here: drives D:, E: and F: are the guest's
# /dev/sr0, /dev/sr1 (the empty drive) and /dev/sr2, of type cdrom, and
# Wine's own wnaspi32.dll is removed and disabled, so that the report tool
# takes its built-in layer. WINDOWS_REPORT --json and LINUX_REPORT --json run
# on the same drives, before and after the host puts a disc into the empty
# drive; check_wine_report.py compares them drive by drive. D: reads its
# disc through QEMU's blkdebug, which fails LBA 40 and 100 (the ATAPI drive
# answers ILLEGAL REQUEST 05/21/00): WINDOWS_REPORT --scan --drive D: must
# find exactly those, skip the 15 sectors after each and read the rest.
# The host then plugs two SCSI CD-ROM drives into the second virtio-scsi
# adapter (G: and H: until the watch): the scan of the one whose image fails
# the same LBAs (MEDIUM ERROR 03/11/00) must find exactly those, and the
# scan of the one holding a DVD-sized image, stopped by Ctrl+C (SIGINT),
# must print what it read, marked as stopped.
# Then the host
# plugs two identical drives into the two virtio-scsi adapters, A holding a
# DVD-sized image and B the CD (G: and H:, the guest's sr3 and sr4), and
# WINDOWS_REPORT --watch --json --drive G: --drive H: watches them while
# the host changes A's disc three times (each by hand: the tray stays open
# a while, for Wine's opening of the sr node takes the drive's event and
# unit attention), unplugs A (B's adapter takes A's number: B must not be
# taken for A, nor said gone) and, after a few of the watch's rescans,
# plugs A back at its old place: the watch says it back and reports its
# disc. Ctrl+C (SIGINT, which Wine turns into the console's control event)
# ends the watch. The watch runs with G: and H: as its only drive letters:
# Wine serves a process's CD-ROM requests from a table of five devices (one
# for each node, device and inode, it is asked about) that never frees an
# entry, and a drive plugged back has a new node; with D:, E: and F: as
# well, A's return would be the sixth node, which that process can never
# reach (wine_cdrom_nodes_windows.cpp shows it; the test
# wine.cdrom_nodes_per_process checks it). (B is not held by another
# program here: Wine opens the sr node, which an O_EXCL holder of the sg
# node does not keep out.)
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 BUILD_DIR WINDOWS_REPORT LINUX_REPORT" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
windows_report="$(readlink -f "$2")"
linux_report="$(readlink -f "$3")"
work="$build/e2e-wine"
prefix="$work/prefix"
mkdir -p "$work"

say() { echo "qemu-wine-e2e: $*"; }
fail() {
  echo "qemu-wine-e2e: FAIL: $*" >&2
  exit 1
}

case "$prefix$windows_report$linux_report" in *[[:space:]]*) fail "the guest takes paths without blanks" ;; esac
[ -x "$linux_report" ] || fail "no Linux report tool at $linux_report (build it with scripts/build.sh)"
command -v wine >/dev/null || fail "wine is missing (scripts/install-deps.sh installs it)"

# shellcheck source=SCRIPTDIR/guest.sh
source "$here/guest.sh"
guest_prerequisites
guest_kernel "$work" 9p 9pnet_virtio overlay

iso="$work/disc.iso"
guest_disc_image "$iso" ORVANE_E2E "Orvane end-to-end test disc"
disk="$work/disk.img"
[ -f "$disk" ] || truncate -s 64M "$disk"
dvd="$work/dvd.img"
guest_dvd_image "$dvd"

# --- The Wine prefix ---------------------------------------------------------------
# The drive letters and the guest's nodes they stand for; G: and H: are the
# drives that the host plugs in for the watch (absent until then).
letters="d:sr0 e:sr1 f:sr2 g:sr3 h:sr4"
if [ ! -f "$prefix/ready" ] || [ "$(cat "$prefix/ready")" != "$(wine --version 2>/dev/null) $letters" ]; then
  say "making the Wine prefix"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  (
    export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1
    # Wine's own stub answers that there is no adapter.
    rm -f "$prefix/drive_c/windows/system32/wnaspi32.dll" "$prefix/drive_c/windows/syswow64/wnaspi32.dll"
    cd "$prefix/dosdevices"
    rm -f d: d:: e: e:: f: f:: g: g:: h: h::
    for pair in $letters; do
      letter="${pair%%:*}" node="${pair#*:}"
      ln -s /tmp "$letter:"
      ln -s "/dev/$node" "$letter::"
      wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d cdrom /f >/dev/null 2>&1
    done
    wineserver -w
  )
  echo "$(wine --version 2>/dev/null) $letters" > "$prefix/ready"
fi

# --- The programs ----------------------------------------------------------------
# The Windows tool without its debug information (its 18 MB are mostly
# that); the guest copies it into tmpfs before Wine maps it.
mkdir -p "$work/bin"
x86_64-w64-mingw32-strip --strip-debug -o "$work/bin/orvane-report.exe" "$windows_report"
windows_report="$work/bin/orvane-report.exe"

# --- The initramfs ---------------------------------------------------------------
stamp="$( (sha256sum "$here/init-wine.sh" "$here/init-start.sh" "$here/init-watch.sh" "$busybox" "$kdir/modules/order"; echo "$pkg $prefix $windows_report $linux_report") |
  sha256sum | cut -c1-16)"
initrd="$work/initramfs-$stamp.cpio"
if [ ! -f "$initrd" ]; then
  say "building the initramfs"
  rm -f "$work"/initramfs-*.cpio
  tree="$work/initramfs"
  rm -rf "$tree"
  mkdir -p "$tree/bin" "$tree/modules"
  cp "$busybox" "$tree/bin/busybox"
  cp "$here/init-wine.sh" "$tree/init"
  cp "$here/init-start.sh" "$here/init-watch.sh" "$tree/"
  chmod 755 "$tree/init"
  cp "$kdir"/modules/* "$tree/modules/"
  echo "$prefix $windows_report $linux_report" > "$tree/e2e.conf"
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$initrd.tmp"
  mv "$initrd.tmp" "$initrd"
fi

# --- The damaged sectors: the first ATAPI drive (D:) fails LBA 40 and 100 --------
guest_damage_lbas "$work/bad-sectors.conf"

# --- The run ---------------------------------------------------------------------
run="$(mktemp -d "$work/run.XXXXXX")"
# Wine under software emulation needs -cpu max,-smap (QEMU 7.2's TCG faults
# Wine's return from system calls otherwise) and about 2 GB of memory.
guest_boot "$run" "$iso" "$disk" "$initrd" -cpu max,-smap -m 2048 \
  -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
  -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot
guest_change_medium "$iso" 600
guest_scan_drives "$dvd" 600
guest_watch "$iso" "$dvd" 600 120 8 by-hand no-hold drive
guest_power_off 120
say "boot, seven reports, the watch and power-off: $elapsed s"

grep '^e2e: ' "$run/console.log" | sed 's/^/  guest: /'
if ! python3 "$here/check_wine_report.py" "$run/reports.txt"; then
  say "console log: $run/console.log"
  exit 1
fi
rm -rf "$run"
say "PASS"
