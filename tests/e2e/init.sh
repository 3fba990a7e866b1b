#!/bin/busybox sh
# /init of the end-to-end test's initramfs. Loads the drivers in a fixed
# order, runs the report on the emulated drives, lets the host change the
# medium of the empty drive, runs it three times more, watches a stack of
# discs go through a drive the host plugs in, and powers off. The
# first run and the one that sees the new disc also record the drives'
# answers, which the host replays.
# Reports go to the second serial port, between marker lines; the console
# (first serial port) carries only the kernel's messages and the pause.
# shellcheck source=SCRIPTDIR/init-start.sh
. /init-start.sh

stty -F /dev/ttyS1 raw -echo
out=/dev/ttyS1

# report N [as-user | record | scan]: one run of the report, as root or as
# an ordinary user; "record" also records what the drives answered and sends
# the recording after the run, for the host to replay; "scan" scans the
# discs of 0:0 and 2:2.
report() {
  echo "@@@ run $1" > $out
  if [ "$2" = scan ]; then
    /orvane-report --json --scan --drive 0:0 --drive 2:2 > /tmp/stdout 2> /tmp/stderr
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
echo "e2e: waiting for the medium change"
read -r answer
echo "e2e: host said $answer"
report 2
report 3 record
report 4
# The read scan of the two drives whose image fails LBA 40 and 100.
report 6 scan
# As on Debian, the drives' nodes belong to the group 'cdrom'; a user
# outside it cannot open them.
mkdir -p /etc
printf 'root:x:0:0::/:/bin/sh\nuser:x:1000:1000::/tmp:/bin/sh\n' > /etc/passwd
printf 'root:x:0:\ncdrom:x:24:\nuser:x:1000:\n' > /etc/group
for node in /dev/sg* /dev/sr*; do chgrp cdrom "$node"; chmod 660 "$node"; done
report 5 user
# The watch over a stack of discs, on a drive the host plugs into the
# virtio-scsi adapter: sr3 after the three drives above.
# shellcheck source=SCRIPTDIR/init-watch.sh
. /init-watch.sh
watch_run TERM /dev/sr3 /tmp/watch.out /tmp/watch.err /orvane-report --watch --json --drive /dev/sr3
echo "@@@ end" > $out
echo "e2e: done at $(cut -d' ' -f1 /proc/uptime) s"
sync
poweroff -f
