# shellcheck shell=sh
# Sourced first by the /init of each end-to-end initramfs: the kernel's file
# systems, busybox's commands on the PATH, and the drivers of modules/order
# loaded in that order with their parameters.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sysfs /sys
/bin/busybox mount -t devtmpfs devtmpfs /dev
/bin/busybox --install -s /bin
export PATH=/bin

while read -r module args; do
  # shellcheck disable=SC2086  # the module's parameters, one word each
  insmod "/modules/$module" $args || echo "e2e: insmod $module failed"
done < /modules/order
echo "e2e: drivers loaded at $(cut -d' ' -f1 /proc/uptime) s"

# host_step TEXT: tells the host "e2e: TEXT" on the console and waits for
# its answer.
host_step() {
  echo "e2e: $1"
  read -r answer
  echo "e2e: host said $answer"
}

# wait_nodes there|gone NODE...: waits, at most a minute, until every NODE
# exists, or until none does.
wait_nodes() {
  want="$1"
  shift
  t=0
  while [ "$t" -lt 600 ]; do
    settled=1
    for node in "$@"; do
      if [ -e "$node" ]; then [ "$want" = there ] || settled=0; else [ "$want" = gone ] || settled=0; fi
    done
    [ "$settled" = 1 ] && return 0
    sleep 0.1
    t=$((t + 1))
  done
}
