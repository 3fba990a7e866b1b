#!/bin/busybox sh
# shellcheck shell=dash
# /init of the idle watch's benchmark guest (see qemu-watch-idle.sh). Loads
# the drivers, starts orvane-report --watch --json on every CD-ROM drive,
# waits for its first reports, and measures it idle: the guest's clock at the
# start and the end (when the host reads how far QEMU's trace of the
# drives' commands has come), and the watch's CPU time (/proc/PID/stat,
# user and system, in clock ticks).
# The end-to-end test's start: file systems, busybox, the drivers in order.
# shellcheck source=SCRIPTDIR/../tests/e2e/init-start.sh
. /init-start.sh

stty -F /dev/ttyS1 raw -echo
out=/dev/ttyS1
seconds=60
# shellcheck disable=SC2013  # the command line's words
for word in $(cat /proc/cmdline); do
  case "$word" in bench.seconds=*) seconds="${word#bench.seconds=}" ;; esac
done

/orvane-report --watch --json > /tmp/watch.out 2> /tmp/watch.err &
pid=$!
# The listing and one report per drive.
t=0
while [ "$(wc -l < /tmp/watch.out)" -lt 3 ] && [ "$t" -lt 600 ]; do
  sleep 0.1
  t=$((t + 1))
done
sleep 2
cpu() { awk '{ print $14, $15 }' "/proc/$pid/stat"; }
echo "@@@ ticks $(getconf CLK_TCK 2>/dev/null || echo 100)" > $out
echo "@@@ start $(cut -d' ' -f1 /proc/uptime) $(cpu)" > $out
sleep "$seconds"
echo "@@@ stop $(cut -d' ' -f1 /proc/uptime) $(cpu)" > $out
kill -TERM "$pid"
wait "$pid"
echo "@@@ rc $?" > $out
echo "@@@ output" > $out
cat /tmp/watch.out /tmp/watch.err > $out
echo "@@@ end" > $out
sync
poweroff -f
