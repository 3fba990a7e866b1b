#!/usr/bin/env bash
# orvane-demo with a bus file it cannot use (missing, malformed, or not a
# regular file of at most 64 MiB): a message on stderr naming the file (and,
# for a malformed one, the place), exit status 2, and no window:
# no display is given, so a program that went on would fail otherwise.
set -uo pipefail
demo="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
fail=0

check() {  # check NAME FILE PATTERN
  "$demo" "$2" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" -ne 2 ]; then echo "$1: exit status $status, not 2" >&2; fail=1; fi
  if ! grep -q -- "$3" "$work/err"; then echo "$1: stderr lacks '$3':" >&2; cat "$work/err" >&2; fail=1; fi
  if [ -s "$work/out" ]; then echo "$1: wrote to stdout" >&2; fail=1; fi
}

check missing "$work/no-such-bus.json" "no-such-bus.json"
printf '{"adapters": [{"devices": [{"target": "x"}]}]}' >"$work/bad-target.json"
check malformed "$work/bad-target.json" "bad-target.json.*target"
printf '{"adapters": [' >"$work/cut.json"
check cut "$work/cut.json" "cut.json"
# What is not a file is refused before it is read: reading would not end.
check device /dev/zero "/dev/zero: is not a regular file"
check folder "$work" "$work: is a folder, not a bus file"
mkfifo "$work/fifo.json"
check fifo "$work/fifo.json" "fifo.json: is not a regular file"
truncate -s 64M "$work/large.json" && truncate -s +1 "$work/large.json"
check large "$work/large.json" "large.json: is larger than 64 MiB"
"$demo" a b 2>/dev/null
[ $? -eq 2 ] || { echo "two arguments: not exit status 2" >&2; fail=1; }
exit $fail
