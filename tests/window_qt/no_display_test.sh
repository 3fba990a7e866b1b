#!/usr/bin/env bash
# orvane and orvane-demo without a display: --help and --version print and
# exit 0; run, each says in one line that there is no display and exits 1
# instead of aborting in Qt; a bad option is exit status 2.
set -uo pipefail
orvane="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
fail=0

# expect NAME STATUS STDOUT-PATTERN STDERR-PATTERN STDERR-LINES -- COMMAND...
# An empty pattern: that stream stays empty. The stderr pattern is matched
# against the first of its lines.
expect() {
  local name="$1" want="$2" out="$3" err="$4" lines="$5"
  shift 6
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  [ "$status" -eq "$want" ] || { echo "$name: exit status $status, not $want" >&2; fail=1; }
  if [ -z "$out" ]; then
    [ ! -s "$work/out" ] || { echo "$name: wrote to stdout:" >&2; cat "$work/out" >&2; fail=1; }
  elif ! grep -q -- "$out" "$work/out"; then
    echo "$name: stdout lacks '$out':" >&2; cat "$work/out" >&2; fail=1
  fi
  if [ -z "$err" ]; then
    [ ! -s "$work/err" ] || { echo "$name: wrote to stderr:" >&2; cat "$work/err" >&2; fail=1; }
  elif [ "$(wc -l <"$work/err")" -ne "$lines" ] || ! head -n 1 "$work/err" | grep -q -- "$err"; then
    echo "$name: stderr is not $lines line(s) starting '$err':" >&2; cat "$work/err" >&2; fail=1
  fi
}

for prog in "$orvane" "$demo"; do
  name="$(basename "$prog")"
  expect "$name --help" 0 "^Usage: $name" "" 0 -- "$prog" --help
  expect "$name -h" 0 "^Usage: $name" "" 0 -- "$prog" -h
  expect "$name --version" 0 "^$name 1\.3$" "" 0 -- "$prog" --version
  expect "$name" 1 "" "^$name: cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)$" 1 -- "$prog"
  expect "$name empty QT_QPA_PLATFORM" 1 "" "^$name: cannot open the window: no display" 1 -- env QT_QPA_PLATFORM= "$prog"
  # A platform asked for, or a display named, that cannot be had: Qt's own
  # words in one line.
  expect "$name xcb" 1 "" "^$name: cannot open the window: ." 1 -- env QT_QPA_PLATFORM=xcb "$prog"
  expect "$name dead display" 1 "" "^$name: cannot open the window: ." 1 -- env DISPLAY=/nonexistent/orvane:0 "$prog"
  expect "$name bad option" 2 "" "^$name: unknown option '--frobnicate'$" 2 -- "$prog" --frobnicate
done
expect "orvane argument" 2 "" "^orvane: unexpected argument 'bus.json'$" 2 -- "$orvane" bus.json
expect "orvane-demo two arguments" 2 "" "^orvane-demo: unexpected argument 'b'$" 2 -- "$demo" a b
expect "orvane-demo bus file" 1 "" "^orvane-demo: cannot open the window: no display" 1 -- "$demo" "$(dirname "$0")/../hardening/buses/no-drives.json"
exit $fail
