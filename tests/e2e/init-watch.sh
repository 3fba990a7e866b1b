# shellcheck shell=sh
# Sourced by the /init of each end-to-end initramfs: the watch over a stack
# of discs. The caller sets out (the reports' serial port).
#
# watch_run SIGNAL NODES STDOUT STDERR COMMAND...: waits for the host to
# plug the watch's drives in (it answers "go" on the console), waits for
# their NODES (a list in one word, blank-separated), starts COMMAND (the
# watch, its output into the files STDOUT and STDERR) and tells on the
# console each new line of the output ("e2e: watch lines N") and of the
# messages ("e2e: watch said ..."), which is what the host waits for
# between its changes. Then it does what the host answers:
#   hold SECONDS  the sg node of the drive on the last SCSI host is held
#                 for itself (O_EXCL) for SECONDS by /hold-node, as a
#                 burning program would ("e2e: hold-node ..." tells of it)
#   hosts N       waits until the kernel has N SCSI hosts ("e2e: hosts N")
#   stop          SIGNAL goes to the watch, and the output, the messages
#                 and the exit status go to $out as the run "watch"
watch_run() {
  signal="$1" nodes="$2" wout="$3" werr="$4"
  shift 4
  host_step "waiting for the watch drives"
  # shellcheck disable=SC2086  # the nodes, one word each
  wait_nodes there $nodes
  for node in $nodes; do
    [ -e "$node" ] || echo "e2e: $node did not appear"
  done
  echo "e2e: watch drives there at $(cut -d' ' -f1 /proc/uptime) s"
  : > "$wout"
  : > "$werr"
  "$@" > "$wout" 2> "$werr" &
  watch_pid=$!
  watch_tell "$watch_pid" &
  teller=$!
  while read -r answer number; do
    echo "e2e: host said $answer"
    case "$answer" in
      hold) /hold-node "$(last_host_sg)" "$number" | sed 's/^/e2e: hold-node /' ;;
      hosts)
        t=0
        while [ "$(ls /sys/class/scsi_host | wc -l)" -lt "$number" ] && [ "$t" -lt 600 ]; do
          sleep 0.1
          t=$((t + 1))
        done
        echo "e2e: hosts $(ls /sys/class/scsi_host | wc -l)"
        ;;
      *) break ;;
    esac
  done
  kill "-$signal" "$watch_pid"
  wait "$watch_pid"
  rc=$?
  kill "$teller" 2>/dev/null
  wait "$teller" 2>/dev/null
  echo "@@@ run watch" > "$out"
  cat "$wout" > "$out"
  echo "@@@ stderr watch" > "$out"
  cat "$werr" > "$out"
  echo "@@@ rc watch $rc" > "$out"
  echo "e2e: watch ended with $rc at $(cut -d' ' -f1 /proc/uptime) s"
}

# last_host_sg: the sg node of the device on the highest-numbered SCSI host.
last_host_sg() {
  best="" best_host=-1
  for dev in /sys/class/scsi_generic/sg*; do
    hctl="$(basename "$(readlink -f "$dev/device")")"
    host="${hctl%%:*}"
    if [ "$host" -gt "$best_host" ]; then
      best_host="$host" best="/dev/${dev##*/}"
    fi
  done
  echo "$best"
}

# watch_tell PID: while PID runs, tells of the new lines in $wout and $werr.
watch_tell() {
  told_out=0 told_err=0
  while kill -0 "$1" 2>/dev/null; do
    lines=$(wc -l < "$wout")
    if [ "$lines" != "$told_out" ]; then
      told_out=$lines
      echo "e2e: watch lines $lines at $(cut -d' ' -f1 /proc/uptime) s"
    fi
    lines=$(wc -l < "$werr")
    if [ "$lines" != "$told_err" ]; then
      sed -n "$((told_err + 1)),${lines}p" "$werr" | sed 's/^/e2e: watch said /'
      told_err=$lines
    fi
    sleep 0.2
  done
}
