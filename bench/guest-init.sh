#!/bin/busybox sh
# shellcheck shell=dash
# /init of the inspection benchmark's initramfs (see qemu-inspect.sh). Loads
# the drivers, finds the one CD-ROM drive, shows what each program answers
# about its disc, then times them side by side with guest-time and powers
# off. Everything for the host goes to the second serial port.
/bin/busybox mkdir -p /proc /sys /dev /tmp /etc
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sysfs /sys
/bin/busybox mount -t devtmpfs devtmpfs /dev
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin
printf 'root:x:0:0::/:/bin/sh\n' > /etc/passwd
printf 'root:x:0:\n' > /etc/group

while read -r module args; do
  # shellcheck disable=SC2086  # the module's parameters, one word each
  insmod "/modules/$module" $args || echo "bench: insmod $module failed"
done < /modules/order

stty -F /dev/ttyS1 raw -echo
out=/dev/ttyS1
rounds=20
# shellcheck disable=SC2013  # the command line's words
for word in $(cat /proc/cmdline); do
  case "$word" in bench.rounds=*) rounds="${word#bench.rounds=}" ;; esac
done

# The drive: the first SCSI device of type 5 (CD-ROM), its sg and sr nodes.
sg=""
sr=""
for dev in /sys/class/scsi_generic/sg*; do
  [ "$(cat "$dev/device/type")" = 5 ] || continue
  sg="/dev/$(basename "$dev")"
  sr="/dev/$(ls "$dev/device/block")"
  break
done
echo "@@@ drive $sg $sr" > $out
[ -n "$sg" ] || { echo "@@@ end" > $out; poweroff -f; }

# Each program once, with what it says, so the host can tell what it could
# do with the drive.
show() {
  name="$1"
  shift
  echo "@@@ output $name" > $out
  "$@" > /tmp/out 2>&1
  rc=$?
  cat /tmp/out > $out
  echo "@@@ rc $name $rc" > $out
}
# bench.peers=0 leaves the peers out (a quicker run of Orvane's own rows).
peers=1
# shellcheck disable=SC2013  # the command line's words
for word in $(cat /proc/cmdline); do
  case "$word" in bench.peers=*) peers="${word#bench.peers=}" ;; esac
done

show floor /inspect-floor "$sg"
show orvane-report /orvane-report
if [ "$peers" = 1 ]; then
  show wodim /usr/bin/wodim -atip dev="$sg"
  show cdrskin /usr/bin/cdrskin -atip dev="$sg"
  show cd-info /usr/bin/cd-info --no-header "$sr"
fi

# The commands a program sends, as the drive gets them, and when: the
# kernel's trace of each command it dispatches to the drive (its CDB), of the
# request before it (the bytes asked for) and of the command's completion,
# with the program's exec and exit around them. One line an event:
#   exec T | cmd T CDB:LENGTH | done T | exit T
# The block layer polls no drive here (no udev), and its polling of sr is
# turned off, so every command in the trace is the program's.
trace=/sys/kernel/tracing
mount -t tracefs tracefs "$trace"
[ -w "/sys/block/${sr#/dev/}/events_poll_msecs" ] && echo 0 > "/sys/block/${sr#/dev/}/events_poll_msecs"
events="block/block_rq_issue scsi/scsi_dispatch_cmd_start scsi/scsi_dispatch_cmd_done sched/sched_process_exec
        sched/sched_process_exit"
sent() {
  echo > "$trace/trace"
  for e in $events; do echo 1 > "$trace/events/$e/enable"; done
  "$@" > /dev/null 2>&1
  for e in $events; do echo 0 > "$trace/events/$e/enable"; done
  awk '
    {
      ts = ""
      for (i = 1; i < NF; i++) if ($i ~ /^[0-9]+\.[0-9]+:$/) { ts = substr($i, 1, length($i) - 1); ev = $(i + 1); break }
      if (ts == "") next
    }
    ev == "sched_process_exec:" && pid == "" {
      for (j = i; j <= NF; j++) if ($j ~ /^pid=/) pid = substr($j, 5)
      print "exec", ts
    }
    ev == "block_rq_issue:" { bytes = $(i + 4) }
    ev == "scsi_dispatch_cmd_start:" {
      raw = $0
      sub(/.*raw=/, "", raw)
      sub(/\).*/, "", raw)
      gsub(/ /, "", raw)
      print "cmd", ts, raw ":" bytes
      bytes = 0
    }
    ev == "scsi_dispatch_cmd_done:" { print "done", ts }
    ev == "sched_process_exit:" {
      for (j = i; j <= NF; j++) if ($j == "pid=" pid) print "exit", ts
    }' "$trace/trace"
}
# Five traced runs of each: the breakdown takes the median of each part.
echo "@@@ commands orvane-report" > $out
sent /orvane-report > /tmp/commands
cat /tmp/commands > $out
for _ in 2 3 4 5; do
  echo "@@@ commands orvane-report" > $out
  sent /orvane-report > $out
done
# The plain program sends the same commands: those orvane-report sent.
commands="$(awk '$1 == "cmd" { print $3 }' /tmp/commands)"
for _ in 1 2 3 4 5; do
  echo "@@@ commands plain" > $out
  # shellcheck disable=SC2086  # one argument a command
  sent /plain-inspect "$sg" $commands > $out
done
# Where the report tool's time goes: the dynamic loader's own figures, and
# the process with nothing to do (--version: load, start, print, exit).
echo "@@@ output ld-statistics" > $out
LD_DEBUG=statistics /orvane-report > /dev/null 2> $out
for v in /variants/*; do
  [ -x "$v" ] || continue
  echo "@@@ output ld-statistics ${v#/variants/}" > $out
  LD_DEBUG=statistics "$v" > /dev/null 2> $out
done
# The system calls of each (strace, when the host has it): under emulation
# every call into the kernel is paid in emulated kernel code.
if [ -x /usr/bin/strace ]; then
  for p in "/inspect-floor $sg" /orvane-report "/orvane-report --version"; do
    echo "@@@ output strace $p" > $out
    # shellcheck disable=SC2086  # the program and its argument
    /usr/bin/strace -f -c -o /tmp/strace $p > /dev/null 2>&1
    cat /tmp/strace > $out
  done
  echo "@@@ output strace-files /orvane-report" > $out
  /usr/bin/strace -f -r -T -e trace=%file,%desc -o /tmp/strace /orvane-report > /dev/null 2>&1
  cat /tmp/strace > $out
fi
variants=""
for v in /variants/*; do
  [ -x "$v" ] && variants="$variants ${v#/variants/} $v ,"
done

peerlist=""
[ "$peers" = 1 ] && peerlist="wodim /usr/bin/wodim -atip dev=$sg , cdrskin /usr/bin/cdrskin -atip dev=$sg , cd-info /usr/bin/cd-info --no-header $sr"

echo "@@@ times" > $out
# shellcheck disable=SC2086  # $commands, $variants, $peerlist: words each
/guest-time "$rounds" \
  floor /inspect-floor "$sg" , \
  floor-open /inspect-floor --open-only "$sg" , \
  orvane-report /orvane-report , \
  orvane-version /orvane-report --version , \
  cxx-floor /cxx-floor , \
  plain /plain-inspect "$sg" $commands , \
  $variants \
  $peerlist > $out
echo "@@@ end" > $out
sync
poweroff -f
