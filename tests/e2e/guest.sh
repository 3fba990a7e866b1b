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

# guest_run RUN ISO DISK INITRD WAIT LIMIT [QEMU_OPTION...]: boots the kernel
# with INITRD and the end-to-end test's drives:
#   ide.0 unit 0  ATAPI CD-ROM with ISO        ide.1 unit 0  ATAPI CD-ROM, empty
#   lsi53c895a    SCSI CD-ROM with ISO at id 2, SCSI disk DISK at id 3
#   virtio-scsi   nothing
# The console goes through a pipe into RUN/console.log, the second serial
# port into RUN/reports.txt, the monitor through a pipe into RUN/monitor.log.
# Waits at most WAIT seconds for the guest's "e2e: waiting for the medium
# change", puts ISO into the empty drive, answers "go", and waits at most
# LIMIT seconds for the guest to power off. QEMU_OPTIONs come last. Sets
# elapsed (seconds, as text).
guest_run() {
  local run="$1" iso="$2" disk="$3" initrd="$4" wait="$5" limit="$6" start t
  shift 6
  qemu_pid=""
  trap guest_cleanup EXIT
  mkfifo "$run/con.in" "$run/con.out" "$run/mon.in" "$run/mon.out"
  : > "$run/console.log"
  : > "$run/monitor.log"

  start=$EPOCHREALTIME
  qemu-system-x86_64 \
    -machine pc,accel=tcg -m 256 -nodefaults -no-user-config -display none -no-reboot \
    -bios "$bios" -kernel "$vmlinux" -initrd "$initrd" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off" \
    -drive if=none,id=atapi0,media=cdrom,format=raw,readonly=on,file="$iso" \
    -device ide-cd,drive=atapi0,bus=ide.0,unit=0 \
    -drive if=none,id=atapi1,media=cdrom \
    -device ide-cd,drive=atapi1,bus=ide.1,unit=0 \
    -device lsi53c895a,id=lsi \
    -drive if=none,id=scsicd,media=cdrom,format=raw,readonly=on,file="$iso" \
    -device scsi-cd,drive=scsicd,bus=lsi.0,scsi-id=2 \
    -drive if=none,id=scsihd,format=raw,file="$disk" \
    -device scsi-hd,drive=scsihd,bus=lsi.0,scsi-id=3 \
    -device virtio-scsi-pci,id=vscsi \
    -chardev pipe,id=con,path="$run/con" -serial chardev:con \
    -serial file:"$run/reports.txt" \
    -monitor pipe:"$run/mon" "$@" &
  qemu_pid=$!
  cat "$run/con.out" >> "$run/console.log" &
  cat "$run/mon.out" >> "$run/monitor.log" &
  # Opened read-write, which never waits for the other end: a QEMU that
  # failed to start must not leave the script hanging here.
  exec 3<> "$run/con.in" 4<> "$run/mon.in"

  guest_wait_for "e2e: waiting for the medium change" "$wait" "$run/console.log" ||
    { cat "$run/console.log" >&2; fail "the guest did not reach the medium change"; }
  # The disc goes in; "info block" shows it once the monitor has done so (the
  # monitor echoes what it is sent, so the pattern matches only the answer).
  echo "change atapi1 $iso raw read-only" >&4
  echo "info block atapi1" >&4
  guest_wait_for "atapi1 (#block[0-9]*): .*disc\.iso" 10 "$run/monitor.log" ||
    { cat "$run/monitor.log" >&2; fail "the monitor did not change the medium"; }
  echo "go" >&3

  t=0
  while kill -0 "$qemu_pid" 2>/dev/null; do
    sleep 0.1
    t=$((t + 1))
    [ "$t" -lt $((limit * 10)) ] || { cat "$run/console.log" >&2; fail "the guest did not power off"; }
  done
  wait "$qemu_pid" || true
  qemu_pid=""
  # shellcheck disable=SC2034  # for the caller
  elapsed="$(python3 -c "print(f'{$EPOCHREALTIME - $start:.1f}')")"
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
