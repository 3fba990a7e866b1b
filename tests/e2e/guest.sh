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

# guest_kernel WORK: fetches Debian's kernel into WORK/kernel unless an
# earlier run did, and sets pkg (the kernel package), kdir (its folder, with
# modules/ and modules/order) and vmlinux.
guest_kernel() {
  local work="$1" kver vmlinuz offset cmd path base name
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
  if [ ! -f "$kdir/ready" ]; then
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
    done < <(for m in sg sr_mod sd_mod ata_piix sym53c8xx virtio_pci virtio_scsi; do
               modprobe -d "$kdir/root" -S "$kver" --show-depends "$m"
             done)
    rm -rf "$kdir/root"
    touch "$kdir/ready"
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
