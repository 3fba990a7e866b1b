#!/usr/bin/env bash
# Checks the Windows zip: one folder named like the zip, holding the
# programs this build makes, README.txt, LICENCE.txt and the sample bus,
# and the programs are 64-bit Windows executables.
#   check-windows-zip.sh orvane-<version>-win64.zip
set -euo pipefail
zip="$1"
name="$(basename "$zip" .zip)"
listing="$(unzip -Z1 "$zip" | grep -v '/$' | sort)"
fail() { echo "check-windows-zip: $*" >&2; exit 1; }
for f in orvane-report.exe README.txt LICENCE.txt sample-bus.json; do
  grep -qx "$name/$f" <<<"$listing" || fail "$f missing from $zip"
done
while read -r entry; do
  case "$entry" in
    "$name"/orvane.exe | "$name"/orvane-demo.exe | "$name"/orvane-report.exe | \
    "$name"/README.txt | "$name"/LICENCE.txt | "$name"/sample-bus.json) ;;
    *) fail "unexpected entry $entry" ;;
  esac
done <<<"$listing"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp"
for exe in "$tmp/$name"/*.exe; do
  file "$exe" | grep -q 'PE32+ executable.*x86-64' || fail "$(basename "$exe") is not a 64-bit Windows program"
  # Static: nothing but Windows' own libraries beside it.
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name' | grep -qiE 'libstdc|libgcc|libwinpthread'; then
    fail "$(basename "$exe") needs a DLL of the compiler's"
  fi
done
echo "check-windows-zip: $zip: $(wc -l <<<"$listing") files"
