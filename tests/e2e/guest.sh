# shellcheck shell=bash
# Shared by the end-to-end test (qemu-e2e.sh) and the inspection benchmark
# (bench/qemu-inspect.sh): Debian's kernel and its SCSI drivers for a QEMU
# guest, and copying a program with its shared libraries into an initramfs
# tree. The caller defines say and fail.

# guest_prerequisites: fails unless the tools for building and booting a
# guest are there; sets busybox and bios.
guest_prerequisites() {
  local tool
  for tool in qemu-system-x86_64 xorriso cpio depmod modprobe xz strip python3 apt-get dpkg; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
  busybox=/bin/busybox
  # The static build: the initramfs has no C library for a dynamic one.
  ldd "$busybox" >/dev/null 2>&1 && fail "$busybox is not statically linked (install busybox-static)"
  bios=/usr/share/qemu/qboot.rom
  [ -f "$bios" ] || fail "$bios is missing (qemu-system-data)"
}

# guest_disc_image ISO LABEL TEXT: makes ISO, unless it exists, a data disc
# with the volume label LABEL, a README.TXT holding TEXT and 300,000 bytes of
# filling.
guest_disc_image() {
  local iso="$1" label="$2" text="$3" dir
  [ -f "$iso" ] && return
  dir="$(dirname "$iso")"
  rm -rf "$dir/isotree"
  mkdir -p "$dir/isotree"
  echo "$text" > "$dir/isotree/README.TXT"
  head -c 300000 /dev/zero > "$dir/isotree/FILL.BIN"
  xorriso -as mkisofs -quiet -V "$label" -o "$iso.tmp" "$dir/isotree" 2> "$dir/xorriso.log" ||
    { cat "$dir/xorriso.log" >&2; fail "xorriso could not make the disc image"; }
  mv "$iso.tmp" "$iso"
}

# guest_dvd_image IMAGE: makes IMAGE, unless it exists, a disc image larger
# than any CD (QEMU's drives take it for a DVD-ROM: more than 80 minutes of
# 2048-byte sectors), holding nothing; sparse, so it costs no space.
guest_dvd_image() {
  [ -f "$1" ] || truncate -s 1G "$1"
}

# guest_kernel WORK [MODULE...]: fetches Debian's kernel into WORK/kernel
# unless an earlier run did, keeping the drivers the tests need and the
# MODULEs given (with what they depend on), and sets pkg (the kernel
# package), kdir (its folder, with modules/ and modules/order) and vmlinux.
guest_kernel() {
  local work="$1" kver vmlinuz offset cmd path base name
  shift
  local extra=("$@")
  # linux-image-amd64 depends on the current versioned package.
  kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
  }
  pkg="$(kernel_package)"
  if [ -z "$pkg" ]; then
    say "no package lists; apt-get update"
    apt-get -o DPkg::Lock::Timeout=600 update -qq || true
    pkg="$(kernel_package)"
  fi
  if [ -z "$pkg" ]; then
    # Offline: take whatever kernel an earlier run left.
    pkg="$(ls "$work/kernel" 2>/dev/null | sort | tail -1)"
    [ -n "$pkg" ] || fail "cannot find Debian's kernel package"
  fi
  kdir="$work/kernel/$pkg"
  # ready holds the MODULEs the kernel was kept with.
  if [ ! -f "$kdir/ready" ] || [ "$(cat "$kdir/ready")" != "${extra[*]}" ]; then
    say "fetching $pkg"
    rm -rf "$work/kernel"
    mkdir -p "$kdir/deb"
    (cd "$kdir/deb" && apt-get -o APT::Sandbox::User=root download "$pkg" >/dev/null)
    dpkg -x "$kdir"/deb/*.deb "$kdir/root"
    rm -rf "$kdir/deb"
    kver="$(ls "$kdir/root/lib/modules")"
    # Debian ships a compressed bzImage. Its uncompressed ELF image boots
    # through the PVH entry straight from qboot, without the real-mode setup
    # and decompression that cost seconds under software emulation.
    vmlinuz="$kdir/root/boot/vmlinuz-$kver"
    offset="$(LC_ALL=C grep -obUaP '\xFD7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1 || true)"
    [ -n "$offset" ] || fail "no xz stream in $vmlinuz"
    # xz stops at the end of its stream, before tail has sent everything.
    xz -dc --single-stream < <(tail -c +"$((offset + 1))" "$vmlinuz") > "$kdir/vmlinux"
    [ "$(head -c 4 "$kdir/vmlinux" | od -An -c | tr -d ' ')" = '177ELF' ] || fail "no ELF image in $vmlinuz"
    # The drivers the test needs, dependencies first, in a fixed order, with
    # their parameters: scsi_mod scans synchronously, so every device exists
    # once its host driver's insmod returns; sym53c8xx skips its bus-settle
    # delay. Only these are kept.
    depmod -b "$kdir/root" "$kver"
    mkdir -p "$kdir/modules"
    : > "$kdir/modules/order"
    declare -A params=([scsi_mod]="scan=sync" [sym53c8xx]="settle=0")
    while read -r cmd path _; do
      [ "$cmd" = insmod ] || continue
      base="$(basename "$path")"
      # Crypto variants for processor features the emulated one lacks; the
      # generic module beside each serves.
      case "$base" in *-pclmul.ko) continue ;; esac
      [ -f "$kdir/modules/$base" ] && continue
      name="${base%.ko}"
      name="${name//-/_}"
      cp "$path" "$kdir/modules/$base"
      echo "$base ${params[$name]:-}" >> "$kdir/modules/order"
    done < <(for m in sg sr_mod sd_mod ata_piix sym53c8xx virtio_pci virtio_scsi "${extra[@]}"; do
               modprobe -d "$kdir/root" -S "$kver" --show-depends "$m"
             done)
    rm -rf "$kdir/root"
    echo "${extra[*]}" > "$kdir/ready"
  fi
  # shellcheck disable=SC2034  # for the caller
  vmlinux="$kdir/vmlinux"
}

# guest_add_program PROGRAM TREE NAME: copies PROGRAM to TREE/NAME without
# its debug information (unpacking the initramfs under software emulation
# costs time by the megabyte), and the shared libraries it was linked
# against to TREE/lib64 and TREE/lib/x86_64-linux-gnu.
guest_add_program() {
  local program="$1" tree="$2" name="$3" lib
  mkdir -p "$tree/lib64" "$tree/lib/x86_64-linux-gnu" "$(dirname "$tree/$name")"
  strip --strip-debug -o "$tree/$name" "$program"
  while read -r lib; do
    case "$lib" in
      */ld-linux*) cp -L "$lib" "$tree/lib64/" ;;
      /*) cp -L "$lib" "$tree/lib/x86_64-linux-gnu/" ;;
    esac
  done < <(ldd "$program" | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i }')
}

# guest_run RUN ISO DISK INITRD WAIT LIMIT [QEMU_OPTION...]: boots the guest
# (guest_boot), changes the medium of its empty drive when it asks
# (guest_change_medium, waiting at most WAIT seconds) and waits at most LIMIT
# seconds for it to power off (guest_power_off).
guest_run() {
  local run="$1" iso="$2" disk="$3" initrd="$4" wait="$5" limit="$6"
  shift 6
  guest_boot "$run" "$iso" "$disk" "$initrd" "$@"
  guest_change_medium "$iso" "$wait"
  guest_power_off "$limit"
}

# guest_damage_lbas CONF: writes CONF, a blkdebug configuration that fails
# every read of LBA 40 and LBA 100 (2048-byte sectors; 512-byte sectors 160
# and 400) with ENODATA, and sets guest_bad_sectors to it. Nothing but a
# scan reads there (the kernel reads a CD's first sectors only).
guest_damage_lbas() {
  guest_bad_sectors="$1"
  cat > "$guest_bad_sectors" <<'CONF'
[inject-error]
event = "read_aio"
errno = "61"
sector = "160"

[inject-error]
event = "read_aio"
errno = "61"
sector = "400"
CONF
}

# guest_boot RUN ISO DISK INITRD [QEMU_OPTION...]: boots the kernel with
# INITRD and the end-to-end test's drives:
#   ide.0 unit 0  ATAPI CD-ROM with ISO        ide.1 unit 0  ATAPI CD-ROM, empty
#   lsi53c895a    SCSI CD-ROM with ISO at id 2, SCSI disk DISK at id 3
#   virtio-scsi   nothing (guest_watch plugs drive A in, and may plug it back)
#   virtio-scsi   nothing (guest_scan_drives plugs the scan drives in,
#                 guest_watch drive B)
# The console goes through a pipe into RUN/console.log (fd 3 writes to it),
# the second serial port into RUN/reports.txt, the monitor through a pipe
# into RUN/monitor.log (fd 4 writes to it). QEMU_OPTIONs come last. Sets
# guest_start and qemu_pid. With guest_bad_sectors set to a blkdebug
# configuration, the first ATAPI drive reads ISO through QEMU's blkdebug,
# which fails the reads it names.
guest_boot() {
  local run="$1" iso="$2" disk="$3" initrd="$4"
  shift 4
  qemu_pid=""
  trap guest_cleanup EXIT
  mkfifo "$run/con.in" "$run/con.out" "$run/mon.in" "$run/mon.out"
  : > "$run/console.log"
  : > "$run/monitor.log"

  local image="$iso"
  [ -n "${guest_bad_sectors:-}" ] && image="blkdebug:$guest_bad_sectors:$iso"
  guest_bad_image="$image"
  guest_start=$EPOCHREALTIME
  qemu-system-x86_64 \
    -machine pc,accel=tcg -m 256 -nodefaults -no-user-config -display none -no-reboot \
    -bios "$bios" -kernel "$vmlinux" -initrd "$initrd" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off" \
    -drive if=none,id=atapi0,media=cdrom,format=raw,readonly=on,file="$image" \
    -device ide-cd,drive=atapi0,bus=ide.0,unit=0 \
    -drive if=none,id=atapi1,media=cdrom \
    -device ide-cd,drive=atapi1,bus=ide.1,unit=0 \
    -device lsi53c895a,id=lsi \
    -drive if=none,id=scsicd,media=cdrom,format=raw,readonly=on,file="$iso" \
    -device scsi-cd,drive=scsicd,bus=lsi.0,scsi-id=2 \
    -drive if=none,id=scsihd,format=raw,file="$disk" \
    -device scsi-hd,drive=scsihd,bus=lsi.0,scsi-id=3 \
    -device virtio-scsi-pci,id=vscsi \
    -device virtio-scsi-pci,id=vscsi2 \
    -chardev pipe,id=con,path="$run/con" -serial chardev:con \
    -serial file:"$run/reports.txt" \
    -monitor pipe:"$run/mon" "$@" &
  qemu_pid=$!
  cat "$run/con.out" >> "$run/console.log" &
  cat "$run/mon.out" >> "$run/monitor.log" &
  # Opened read-write, which never waits for the other end: a QEMU that
  # failed to start must not leave the script hanging here.
  exec 3<> "$run/con.in" 4<> "$run/mon.in"
  guest_console="$run/console.log"
  guest_monitor="$run/monitor.log"
}

# guest_change_medium ISO WAIT: waits (at most WAIT seconds) for the guest's
# "e2e: waiting for the medium change", puts ISO into the empty drive and
# answers "go".
guest_change_medium() {
  local iso="$1" wait="$2"
  guest_wait_for "e2e: waiting for the medium change" "$wait" "$guest_console" ||
    { cat "$guest_console" >&2; fail "the guest did not reach the medium change"; }
  # The disc goes in; "info block" shows it once the monitor has done so (the
  # monitor echoes what it is sent, so the pattern matches only the answer).
  echo "change atapi1 $iso raw read-only" >&4
  echo "info block atapi1" >&4
  guest_wait_for "atapi1 (#block[0-9]*): .*$(basename "$iso")" 10 "$guest_monitor" ||
    { cat "$guest_monitor" >&2; fail "the monitor did not change the medium"; }
  echo "go" >&3
}

# guest_scan_drives DVD WAIT: waits (at most WAIT seconds) for the guest's
# "e2e: waiting for the scan drives", plugs two SCSI CD-ROM drives into the
# second virtio-scsi adapter, at target 1 one reading the disc image through
# blkdebug as the first ATAPI drive does (guest_bad_sectors), at target 2 one
# holding DVD, and answers "go". When the guest waits for the scan of the
# DVD to read, answers "go" once QEMU has read a megabyte of that image
# (INFO reads none of it: the scan has begun), for the guest to stop it.
# When the guest says they can go, unplugs them and answers "go" again.
guest_scan_drives() {
  local dvd="$1" wait="$2"
  guest_wait_for "e2e: waiting for the scan drives" "$wait" "$guest_console" ||
    { cat "$guest_console" >&2; fail "the guest did not reach the scans"; }
  echo "drive_add 0 if=none,id=badcd,media=cdrom,format=raw,readonly=on,file=$guest_bad_image" >&4
  echo "device_add scsi-cd,drive=badcd,bus=vscsi2.0,scsi-id=1,lun=0,id=badcd" >&4
  echo "drive_add 0 if=none,id=bigcd,media=cdrom,format=raw,readonly=on,file=$dvd" >&4
  echo "device_add scsi-cd,drive=bigcd,bus=vscsi2.0,scsi-id=2,lun=0,id=bigcd" >&4
  echo "go" >&3
  guest_wait_for "e2e: waiting for the scan to read" "$wait" "$guest_console" ||
    { cat "$guest_console" >&2; fail "the guest did not start the scan to stop"; }
  local t=0
  until tail -c 4000 "$guest_monitor" | grep -q "bigcd: rd_bytes=[1-9][0-9]\{6,\}"; do
    [ "$t" -lt $((wait * 2)) ] || { cat "$guest_monitor" >&2; fail "the scan to stop never read its drive"; }
    echo "info blockstats" >&4
    sleep 0.5
    t=$((t + 1))
  done
  echo "go" >&3
  guest_wait_for "e2e: the scan drives can go" "$wait" "$guest_console" ||
    { cat "$guest_console" >&2; fail "the guest's scans did not end"; }
  echo "device_del badcd" >&4
  echo "device_del bigcd" >&4
  echo "go" >&3
}

# guest_watch CD DVD WAIT STEP PAUSE SWAP HOLD UNPLUG: the watch over a stack of
# discs in two identical drives. Waits (at most WAIT seconds) for the
# guest's "e2e: waiting for the watch drives", plugs a SCSI CD-ROM drive A
# holding DVD into the first virtio-scsi adapter and an identical drive B
# holding CD into the second (each at target 0) and answers "go"; the guest
# starts the watch on both and tells on its console each new line of its
# output ("e2e: watch lines N") and of its messages ("e2e: watch said
# ..."). Then, waiting at most STEP seconds for each answer: CD goes into A
# (its second report), DVD (third), CD again (fourth). With HOLD "hold" the
# guest holds B's node for itself for a few seconds (the watch says B is
# busy, and nothing more). Then, with UNPLUG "adapter", A's whole adapter
# is unplugged, as a USB drive's host goes with it: B's adapter takes its
# number, and the watch must say that A is gone, never B; A is plugged back
# holding DVD into a third virtio-scsi adapter plugged in just before, a
# SCSI host of its own, as a USB drive plugged in again gets (A is back: its
# fifth report). With "drive", A alone is unplugged (B's adapter takes its
# number where adapters are numbered by the drives they hold, as the
# Windows layer does), the watch goes on for 2 PAUSEs of rescans without A,
# and A is plugged back holding DVD at its old place on its own adapter (A
# is back: its fifth report). Then answers "stop": the guest ends the
# watch.
# The second disc change always opens the drive and waits PAUSE seconds with
# the tray open before the disc goes in, as a hand would. SWAP "at-once"
# makes the first and third changes QEMU's own, the new disc in the moment
# the old one is out: only the drive's event or unit attention tells of
# it. SWAP "by-hand" makes them like the second: where the system polls the
# drive itself (Wine opens the kernel's sr node, whose open asks the drive
# and takes its event and unit attention), the open tray is all that is
# left to see.
guest_watch() {
  local cd="$1" dvd="$2" wait="$3" step="$4" pause="$5" swap="$6" hold="$7" unplug="$8"
  guest_wait_for "e2e: waiting for the watch drives" "$wait" "$guest_console" ||
    { cat "$guest_console" >&2; fail "the guest did not reach the watch"; }
  guest_plug_watch_drive wcd1 "$dvd" vscsi wcd
  guest_plug_watch_drive wcdb "$cd" vscsi2 wcdb
  echo "go" >&3
  # The listing and the first report of each drive.
  guest_watch_lines 3 "$step" "the watch's first reports"
  guest_swap "$swap" "$cd" "$pause"
  guest_watch_lines 4 "$step" "the report of the CD"
  guest_swap by-hand "$dvd" "$pause"
  guest_watch_lines 5 "$step" "the report of the DVD after the change"
  guest_swap "$swap" "$cd" "$pause"
  guest_watch_lines 6 "$step" "the report of the second CD"
  if [ "$hold" = hold ]; then
    echo "hold 4" >&3
    guest_watch_step "watch said.*drive busy" "$step" "the second drive busy"
    guest_watch_step "hold-node released" "$step" "the second drive let go"
  fi
  local back=vscsi
  if [ "$unplug" = adapter ]; then
    # The adapter A comes back on, first: a host number of its own.
    echo "device_add virtio-scsi-pci,id=vscsi3" >&4
    echo "hosts 6" >&3
    guest_watch_step "hosts 6" "$step" "the third virtio-scsi adapter"
    echo "device_del vscsi" >&4
    back=vscsi3
  else
    echo "device_del wcd" >&4
  fi
  guest_watch_step "watch said.*drive gone" "$step" "the drive's going"
  # A few rescans with A gone and B renumbered into its place.
  [ "$unplug" = adapter ] || sleep "$((pause * 2))"
  guest_plug_watch_drive wcd2 "$dvd" "$back" wcd2
  guest_watch_step "watch said.*drive back" "$step" "the drive's return"
  guest_watch_lines 7 "$step" "the report after the return"
  echo "stop" >&3
}

# guest_swap at-once|by-hand IMAGE PAUSE: IMAGE into the watch's drive.
guest_swap() {
  if [ "$1" = by-hand ]; then
    echo "eject -f wcd1" >&4
    # Nothing tells when the watch has seen the open tray (in JSON it says
    # nothing): the disc goes in after PAUSE seconds, a few of its polls.
    sleep "$3"
  fi
  echo "change wcd1 $2 raw read-only" >&4
}

# guest_plug_watch_drive DRIVE IMAGE ADAPTER ID [TARGET]: a SCSI CD-ROM
# drive ID holding IMAGE (QEMU's block device DRIVE) at TARGET (0 unless
# given) of the virtio-scsi ADAPTER.
guest_plug_watch_drive() {
  echo "drive_add 0 if=none,id=$1,media=cdrom,format=raw,readonly=on,file=$2" >&4
  echo "device_add scsi-cd,drive=$1,bus=$3.0,scsi-id=${5:-0},lun=0,id=$4" >&4
}

# guest_watch_step PATTERN LIMIT WHAT: waits for "e2e: PATTERN" on the console.
guest_watch_step() {
  guest_wait_for "e2e: $1" "$2" "$guest_console" ||
    { cat "$guest_console" >&2; fail "the guest's watch did not show $3"; }
}

# guest_watch_lines N LIMIT WHAT: waits until the guest has told of at least
# N lines of the watch's output (two may come between two of its looks).
guest_watch_lines() {
  local n="$1" limit="$2" t=0 seen
  while :; do
    seen="$(grep -o 'e2e: watch lines [0-9]*' "$guest_console" | tail -1 | awk '{ print $4 }' || true)"
    [ "${seen:-0}" -ge "$n" ] && return
    kill -0 "$qemu_pid" 2>/dev/null && [ "$t" -lt $((limit * 10)) ] ||
      { cat "$guest_console" >&2; fail "the guest's watch did not show $3 (line $n of its output)"; }
    sleep 0.1
    t=$((t + 1))
  done
}

# guest_power_off LIMIT: waits at most LIMIT seconds for the guest to power
# off. Sets elapsed (seconds since the boot, as text).
guest_power_off() {
  local limit="$1" t=0
  while kill -0 "$qemu_pid" 2>/dev/null; do
    sleep 0.1
    t=$((t + 1))
    [ "$t" -lt $((limit * 10)) ] || { cat "$guest_console" >&2; fail "the guest did not power off"; }
  done
  wait "$qemu_pid" || true
  qemu_pid=""
  # shellcheck disable=SC2034  # for the caller
  elapsed="$(python3 -c "print(f'{$EPOCHREALTIME - $guest_start:.1f}')")"
}

# Waits (at most $2 seconds) for a text to appear in a log while QEMU runs.
guest_wait_for() {
  local text="$1" limit="$2" file="$3" t=0
  while ! grep -q "$text" "$file"; do
    kill -0 "$qemu_pid" 2>/dev/null || return 1
    sleep 0.1
    t=$((t + 1))
    [ "$t" -lt $((limit * 10)) ] || return 1
  done
}

guest_cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  exec 3>&- 4>&- 2>/dev/null || true
  jobs -p | xargs -r kill 2>/dev/null || true
}
