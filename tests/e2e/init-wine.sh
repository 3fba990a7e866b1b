#!/bin/busybox sh
# /init of the Windows end-to-end test's initramfs. Loads the drivers, mounts
# the host's root (shared read-only over 9p) and runs the Windows report tool
# under Wine in a chroot of it, next to the Linux report tool on the same
# drives: once with the second IDE drive empty and, after the host has put a
# disc into it, once more. Reports go to the second serial port between
# marker lines; the console carries the kernel's messages and the pause.
# shellcheck source=SCRIPTDIR/init-start.sh
. /init-start.sh

mkdir -p /host
# The host's root, read-only; what Wine writes goes to tmpfs: the changes
# to its prefix (the host's, under an overlay) and wineserver's socket,
# which cannot live on 9p.
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=524288 hostroot /host || echo "e2e: 9p mount failed"
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
mkdir -p /host/dev/shm
# The host's /tmp stays reachable outside the chroot: the checkout and its
# build may live there, under the tmpfs that is about to cover it.
mkdir -p /hosttmp
mount -o bind /host/tmp /hosttmp
for dir in /host/tmp /host/run /host/dev/shm; do mount -t tmpfs tmpfs "$dir"; done
# on_host PATH: where a path of the host is found from here.
on_host() {
  case "$1" in
    /tmp/*) echo "/hosttmp${1#/tmp}" ;;
    *) echo "/host$1" ;;
  esac
}
# Written by qemu-wine-e2e.sh: the host's paths, which are the chroot's.
read -r prefix windows_report linux_report < /e2e.conf
mkdir -p /host/tmp/prefix /host/tmp/.prefix-upper /host/tmp/.prefix-work
mount -t overlay overlay \
  -o "lowerdir=$(on_host "$prefix"),upperdir=/host/tmp/.prefix-upper,workdir=/host/tmp/.prefix-work" /host/tmp/prefix ||
  echo "e2e: overlay mount failed"
# Wine runs a program it has copied into memory, not one mapped from 9p:
# mapped from there, a page of the program's code faulted on execution.
cp "$(on_host "$windows_report")" /host/tmp/orvane-report.exe
# The Linux tool is copied in beside it, so that it is found wherever the
# host keeps it; its libraries are the host's own.
cp "$(on_host "$linux_report")" /host/tmp/orvane-report
linux_report=/tmp/orvane-report
echo "e2e: host root mounted at $(cut -d' ' -f1 /proc/uptime) s"

stty -F /dev/ttyS1 raw -echo
out=/dev/ttyS1

# report NAME PROGRAM...: one run of a report tool in the chroot; with
# stop_scan set, SIGINT (the console's Ctrl+C under Wine) goes to it once
# the host has seen its scan read the drive's image.
stop_scan=""
report() {
  name="$1"
  shift
  echo "@@@ run $name" > $out
  chroot /host /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp WINEPREFIX=/tmp/prefix WINEARCH=win64 \
    WINEDEBUG=-all WINEDLLOVERRIDES="wnaspi32=d;mscoree,mshtml=" "$@" --json > /host/tmp/stdout 2> /host/tmp/stderr &
  pid=$!
  if [ -n "$stop_scan" ]; then
    host_step "waiting for the scan to read"
    kill -INT "$pid"
  fi
  wait "$pid"
  rc=$?
  cat /host/tmp/stdout > $out
  echo "@@@ stderr $name" > $out
  cat /host/tmp/stderr > $out
  echo "@@@ rc $name $rc" > $out
  echo "e2e: $name done at $(cut -d' ' -f1 /proc/uptime) s"
}

report windows-empty /usr/bin/wine /tmp/orvane-report.exe
report linux-empty "$linux_report"
# The host puts a disc into the empty drive through QEMU's monitor, then
# answers on the console.
host_step "waiting for the medium change"
report windows-changed /usr/bin/wine /tmp/orvane-report.exe
# The Linux tool sees the drive's NOT READY and UNIT ATTENTION if Wine left
# them; its third run reads the disc in any case.
report linux-changed-1 "$linux_report"
report linux-changed-2 "$linux_report"
report linux-changed-3 "$linux_report"
report windows-disc /usr/bin/wine /tmp/orvane-report.exe
# The read scan of D:, whose image fails LBA 40 and 100.
report windows-scan /usr/bin/wine /tmp/orvane-report.exe --scan --drive D:
# The host plugs two SCSI CD-ROM drives into the second virtio-scsi adapter,
# which take the letters G: and H: (sr3 and sr4) until the watch: at target
# 1 one whose image fails LBA 40 and 100, at target 2 one holding the
# DVD-sized image, whose scan Ctrl+C (SIGINT) stops.
host_step "waiting for the scan drives"
wait_nodes there /dev/sr3 /dev/sr4
# scan_letter TARGET: the letter of the drive at TARGET (G: is sr3, H: sr4).
scan_letter() {
  for pair in G:3 H:4; do
    hctl="$(basename "$(readlink -f "/sys/block/sr${pair#*:}/device")")"
    target="${hctl#*:*:}"
    [ "${target%%:*}" = "$1" ] && echo "${pair%%:*}:"
  done
}
report windows-scan-scsi /usr/bin/wine /tmp/orvane-report.exe --scan --drive "$(scan_letter 1)"
stop_scan=1
report windows-scan-stopped /usr/bin/wine /tmp/orvane-report.exe --scan --drive "$(scan_letter 2)"
stop_scan=""
host_step "the scan drives can go"
wait_nodes gone /dev/sr3 /dev/sr4
# The watch over a stack of discs, on the two identical drives the host
# plugs into the virtio-scsi adapters (G: and H:, sr3 and sr4). Wine turns
# SIGINT into the console's Ctrl+C.
# Wine serves a process's CD-ROM requests from a table of five devices, one
# for each node (device and inode) it is asked about, and never frees an
# entry: a sixth node answers every request with ERROR_INVALID_FUNCTION for
# the rest of the process (wine_cdrom_nodes_windows.cpp shows it). A drive
# plugged back has a new node, so the watch sees only the letters of its own
# drives: with D:, E: and F: it would have asked five nodes before A's
# return. The letters go from the overlay's upper layer.
rm -f /host/tmp/prefix/dosdevices/d: /host/tmp/prefix/dosdevices/d:: /host/tmp/prefix/dosdevices/e: \
  /host/tmp/prefix/dosdevices/e:: /host/tmp/prefix/dosdevices/f: /host/tmp/prefix/dosdevices/f::
# shellcheck source=SCRIPTDIR/init-watch.sh
. /init-watch.sh
watch_run INT "/dev/sr3 /dev/sr4" /host/tmp/watch.out /host/tmp/watch.err \
  chroot /host /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp WINEPREFIX=/tmp/prefix WINEARCH=win64 \
  WINEDEBUG=-all WINEDLLOVERRIDES="wnaspi32=d;mscoree,mshtml=" /usr/bin/wine /tmp/orvane-report.exe --watch --json \
  --drive G: --drive H:
echo "@@@ end" > $out
chroot /host /usr/bin/env -i PATH=/usr/bin:/bin WINEPREFIX=/tmp/prefix wineserver -k 2>/dev/null
echo "e2e: done at $(cut -d' ' -f1 /proc/uptime) s"
sync
poweroff -f
