#!/bin/busybox sh
# /init of the end-to-end test's initramfs. Loads the drivers in a fixed
# order, runs the report on the emulated drives, lets the host change the
# medium of the empty drive, runs it three times more, scans discs, watches
# a stack of discs go through drives the host plugs in, and powers off. The
# first run and the one that sees the new disc also record the drives'
# answers, which the host replays.
# Reports go to the second serial port, between marker lines; the console
# (first serial port) carries only the kernel's messages and the pause.
# shellcheck source=SCRIPTDIR/init-start.sh
. /init-start.sh

stty -F /dev/ttyS1 raw -echo
out=/dev/ttyS1

# report N [as-user | record | scan | scan-stopped]: one run of the report,
# as root or as an ordinary user; "record" also records what the drives
# answered and sends the recording after the run, for the host to replay;
# "scan" scans the discs of 0:0, 2:2 and 4:1; "scan-stopped" scans the
# disc of 4:2 and stops it with Ctrl+C (SIGINT) once the host has seen the
# drive's image being read.
report() {
  echo "@@@ run $1" > $out
  if [ "$2" = scan ]; then
    /orvane-report --json --scan --drive 0:0 --drive 2:2 --drive 4:1 > /tmp/stdout 2> /tmp/stderr
  elif [ "$2" = scan-stopped ]; then
    /orvane-report --json --scan --drive 4:2 > /tmp/stdout 2> /tmp/stderr &
    host_step "waiting for the scan to read"
    kill -INT $!
    wait $!
  elif [ "$2" = record ]; then
    /orvane-report --json --record "/tmp/recording-$1.json" > /tmp/stdout 2> /tmp/stderr
  elif [ -n "$2" ]; then
    su -s /bin/sh "$2" -c "/orvane-report --json" > /tmp/stdout 2> /tmp/stderr
  else
    /orvane-report --json > /tmp/stdout 2> /tmp/stderr
  fi
  rc=$?
  cat /tmp/stdout > $out
  echo "@@@ stderr $1" > $out
  cat /tmp/stderr > $out
  echo "@@@ rc $1 $rc" > $out
  if [ "$2" = record ]; then
    echo "@@@ recording $1" > $out
    cat "/tmp/recording-$1.json" > $out
    echo "@@@ recording-end $1" > $out
  fi
}

report 1 record
echo "e2e: first report done at $(cut -d' ' -f1 /proc/uptime) s"
# The host puts a disc into the empty drive through QEMU's monitor, then
# answers on the console.
host_step "waiting for the medium change"
report 2
report 3 record
report 4
# The read scans. The host plugs two SCSI CD-ROM drives into the second
# virtio-scsi adapter: at target 1 one whose image fails LBA 40 and 100 like
# the first ATAPI drive's, at target 2 one holding the DVD-sized image.
host_step "waiting for the scan drives"
wait_nodes there /dev/sr3 /dev/sr4
report 6 scan
report 7 scan-stopped
# They go before the watch, whose drives take their places.
host_step "the scan drives can go"
wait_nodes gone /dev/sr3 /dev/sr4
# As on Debian, the drives' nodes belong to the group 'cdrom'; a user
# outside it cannot open them.
mkdir -p /etc
printf 'root:x:0:0::/:/bin/sh\nuser:x:1000:1000::/tmp:/bin/sh\n' > /etc/passwd
printf 'root:x:0:\ncdrom:x:24:\nuser:x:1000:\n' > /etc/group
for node in /dev/sg* /dev/sr*; do chgrp cdrom "$node"; chmod 660 "$node"; done
report 5 user
# The watch over a stack of discs, on two identical drives the host plugs
# into the two virtio-scsi adapters: sr3 and sr4 after the three drives
# above, adapters 3 and 4.
# shellcheck source=SCRIPTDIR/init-watch.sh
. /init-watch.sh
watch_run TERM "/dev/sr3 /dev/sr4" /tmp/watch.out /tmp/watch.err /orvane-report --watch --json --drive 3:0 --drive 4:0
echo "@@@ end" > $out
echo "e2e: done at $(cut -d' ' -f1 /proc/uptime) s"
sync
poweroff -f
