#!/usr/bin/env bash
# Installs a build into a scratch folder (cmake --install with DESTDIR) and
# checks that it holds what an installation needs and no more, and that the
# installed orvane-report reads the installed example bus file.
#   check-install-tree.sh BUILD-DIR PROGRAM...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/expected-files.sh"
build="$1"; shift
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
fail=0
bad() { echo "FAIL: $*"; fail=1; }

expected="$(expected_files "$@" | sort)"
actual="$(cd "$stage/usr" && find . -type f -o -type l | sed 's|^\./||' | sort)"
if [ "$expected" != "$actual" ]; then
  bad "installed files differ from the expected list (< expected, > installed):"
  diff <(echo "$expected") <(echo "$actual") || true
fi

for program in "$@"; do
  [ -x "$stage/usr/bin/$program" ] || bad "bin/$program is not executable"
done
for gz in "$stage"/usr/share/man/man1/*.gz "$stage/usr/share/doc/orvane/changelog.gz"; do
  gzip -t "$gz" || bad "$gz is not a good gzip file"
done

# The metainfo, the desktop entry it launches and the icon, read together as
# a software centre reads them.
if [ -f "$stage/usr/share/metainfo/org.orvane.orvane.metainfo.xml" ] && command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$stage" || bad "appstreamcli validate-tree"
fi

report="$stage/usr/bin/orvane-report"
if [ -x "$report" ]; then
  out="$("$report" --bus "$stage/usr/share/doc/orvane/examples/sample-bus.json")" ||
    bad "orvane-report failed on the installed example"
  grep -qx '  Media Manufacturer - CMC Magnetics Corp\.' <<<"$out" ||
    bad "orvane-report on the installed example does not name CMC Magnetics"
fi

[ "$fail" = 0 ] && echo "install tree: all checks passed"
exit "$fail"
