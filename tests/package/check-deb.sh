#!/usr/bin/env bash
# Checks a built orvane .deb: its control fields, that it holds what the
# build's programs need and no more, and lintian (which must find no error;
# warnings and notes are printed).
#   check-deb.sh ORVANE.DEB
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/expected-files.sh"
deb="$1"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
field() { dpkg-deb --field "$deb" "$1"; }

[ "$(field Package)" = orvane ] || bad "Package is $(field Package)"
[ "$(field Section)" = utils ] || bad "Section is $(field Section)"
grep -q '^fonts-wine' <<<"$(field Recommends)" || bad "fonts-wine is not recommended"
depends="$(field Depends)"
for lib in libc6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || bad "Depends lacks $lib: $depends"
done
grep -q '^Orvane developers <' <<<"$(field Maintainer)" || bad "Maintainer is $(field Maintainer)"

files="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | sort)"
programs=()
for p in orvane orvane-demo orvane-report; do
  grep -qx "bin/$p" <<<"$files" && programs+=("$p")
done
grep -qx orvane-report <<<"$(printf '%s\n' "${programs[@]}")" || bad "the package has no orvane-report"
if grep -q '^orvane' <<<"$(printf '%s\n' "${programs[@]}" | grep -v report)"; then
  grep -q '\bqt6-qpa-plugins\b' <<<"$depends" || bad "Depends lacks qt6-qpa-plugins"
  grep -q '\blibqt6widgets6\b' <<<"$depends" || bad "Depends lacks libqt6widgets6"
  grep -q '\blibfontconfig1\b' <<<"$depends" || bad "Depends lacks libfontconfig1"
fi
expected="$(expected_files "${programs[@]}" | sort)"
if [ "$files" != "$expected" ]; then
  bad "the package's files differ from the expected list (< expected, > packaged):"
  diff <(echo "$expected") <(echo "$files") || true
fi
echo "package holds: ${programs[*]}"

# Binaries are stripped: no symbol table left.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
dpkg-deb --extract "$deb" "$stage"
for p in "${programs[@]}"; do
  if readelf -S "$stage/usr/bin/$p" | grep -q '\.symtab'; then bad "usr/bin/$p is not stripped"; fi
done

echo "--- lintian"
lintian --fail-on error --display-info "$deb" || bad "lintian found errors"
echo "--- end of lintian"

[ "$fail" = 0 ] && echo "deb: all checks passed"
exit "$fail"
