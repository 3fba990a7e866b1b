#!/usr/bin/env bash
# orvane-report's exit status: 0 when the listing ran (drives or none), 1
# when there was no manager to ask (the listing is printed all the same), 2
# for a bad option or a bus file that cannot be used (nothing on stdout).
set -uo pipefail
report="$1"
buses="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkfifo "$work/fifo.json"
truncate -s 64M "$work/large.json" && truncate -s +1 "$work/large.json"
fail=0

# expect STATUS STDOUT-PATTERN STDERR-PATTERN ARGUMENTS...  (empty: stream empty)
expect() {
  local want="$1" out="$2" err="$3"
  shift 3
  "$report" "$@" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  local name="orvane-report $*"
  [ "$status" -eq "$want" ] || { echo "$name: exit status $status, not $want" >&2; fail=1; }
  for stream in out err; do
    local pattern="$out"
    [ "$stream" = err ] && pattern="$err"
    if [ -z "$pattern" ]; then
      [ ! -s "$work/$stream" ] || { echo "$name: wrote to std$stream:" >&2; cat "$work/$stream" >&2; fail=1; }
    elif ! grep -q -- "$pattern" "$work/$stream"; then
      echo "$name: std$stream lacks '$pattern':" >&2; cat "$work/$stream" >&2; fail=1
    fi
  done
}

expect 0 "Media Manufacturer" "" --sample
expect 0 "EMPTY HBA" "" --bus "$buses/no-drives.json"
expect 1 "^SCSI-Manager not available (perhaps not installed?)$" "" --bus "$buses/manager-unusable.json"
expect 1 '"info_enabled": true' "" --json --bus "$buses/manager-unusable.json"
expect 1 "^ASPI Manager no complete instaled" "" --bus "$buses/aspi-incomplete.json"
expect 2 "" "unknown option '--frobnicate'" --frobnicate
expect 2 "" "/nonexistent.json: cannot be read" --bus /nonexistent.json
expect 2 "" "/dev/zero: is not a regular file" --bus /dev/zero
expect 2 "" "$work: is a folder, not a bus file" --bus "$work"
expect 2 "" "fifo.json: is not a regular file" --bus "$work/fifo.json"
expect 2 "" "large.json: is larger than 64 MiB" --bus "$work/large.json"
exit $fail
