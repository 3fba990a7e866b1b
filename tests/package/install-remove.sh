#!/usr/bin/env bash
# Installs an orvane .deb on this machine with apt-get, runs the installed
# orvane-report on the installed example bus file, removes the package and
# checks that none of its files is left. Needs root.
#   install-remove.sh ORVANE.DEB
set -euo pipefail
deb="$(realpath "$1")"
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
fail=0
bad() { echo "FAIL: $*"; fail=1; }

if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q 'install ok installed'; then
  echo "install-remove: orvane is installed already; remove it first (apt-get remove orvane)" >&2
  exit 2
fi

"${apt[@]}" install "$deb"
dpkg-query -W -f='${Status}\n' orvane | grep -qx 'install ok installed' || bad "orvane is not installed"
files=()
while IFS= read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then files+=("$path"); fi
done < <(dpkg -L orvane)
echo "installed ${#files[@]} files"

command -v orvane-report >/dev/null || bad "orvane-report is not on the PATH"
out="$(orvane-report --bus /usr/share/doc/orvane/examples/sample-bus.json)" || bad "orvane-report failed"
line="$(grep -x '  Media Manufacturer - CMC Magnetics Corp\.' <<<"$out")" ||
  bad "orvane-report does not name CMC Magnetics"
echo "orvane-report:${line}"
man -w orvane-report >/dev/null || bad "man cannot find orvane-report(1)"

"${apt[@]}" remove orvane
# Without conffiles, removing leaves nothing for dpkg to remember.
status="$(dpkg-query -W -f='${Status}' orvane 2>/dev/null || true)"
case "$status" in
  ""|*" not-installed") ;;
  *) bad "orvane is not gone after removal: $status" ;;
esac
left=0
for path in "${files[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
done
[ "$left" = 0 ] || bad "files are left after removal"

[ "$fail" = 0 ] && echo "install-remove: all checks passed"
exit "$fail"
