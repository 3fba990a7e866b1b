#!/bin/busybox sh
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
show floor /inspect-floor "$sg"
show orvane-report /orvane-report
show wodim /usr/bin/wodim -atip dev="$sg"
show cdrskin /usr/bin/cdrskin -atip dev="$sg"
show cd-info /usr/bin/cd-info --no-header "$sr"

echo "@@@ times" > $out
/guest-time "$rounds" \
  floor /inspect-floor "$sg" , \
  orvane-report /orvane-report , \
  wodim /usr/bin/wodim -atip dev="$sg" , \
  cdrskin /usr/bin/cdrskin -atip dev="$sg" , \
  cd-info /usr/bin/cd-info --no-header "$sr" > $out
echo "@@@ end" > $out
sync
poweroff -f
