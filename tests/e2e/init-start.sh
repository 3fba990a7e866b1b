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
