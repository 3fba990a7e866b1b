#!/usr/bin/env bash
# orvane-report --watch on the sample stack of three discs: JSON Lines, one
# record per report, each line whole, and SIGTERM ends it with status 0.
# A drive held by another program is busy, not gone; a second Ctrl+C ends
# the program at once (130), SIGHUP as SIGTERM. Refusals: --watch with
# --record, and a --drive that is not offered.
set -uo pipefail
report="$1"
stack="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0

# The listing, the first report (the drive is empty) and the three discs.
"$report" --watch --json --bus "$stack" >"$work/out.jsonl" 2>"$work/err" </dev/null &
pid=$!
for _ in $(seq 1 300); do
  [ "$(wc -l <"$work/out.jsonl")" -ge 5 ] && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "--watch --json: exit status $status after SIGTERM, not 0" >&2; fail=1; }
python3 - "$work/out.jsonl" <<'PY' || fail=1
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert lines[-1] == "", "the last line is not ended"
records = [json.loads(line) for line in lines[:-1]]
assert list(records[0]) == ["status_log", "info_enabled"], records[0]
reports = records[1:]
assert len(reports) == 4, len(reports)
for r in reports:
    assert list(r)[:3] == ["time", "entry", "host_adapter"], list(r)
    assert r["entry"] == " [0:1]  ORVSIM   CD-RW CRW-4816   1.20"
assert reports[0]["report"] == ["Drive not ready"]
makers = [next(l for l in r["report"] if l.startswith("Media Manufacturer")) for r in reports[1:]]
assert makers == ["Media Manufacturer - Tayio Yuden Co. Ltd.", "Media Manufacturer - Hitachi Maxell Ltd.",
                  "Media Manufacturer - CMC Magnetics Corp."], makers
for r in reports:
    assert "New Disk in Drive" not in r["report"], r
PY
[ ! -s "$work/err" ] || { echo "--watch --json wrote to stderr:" >&2; cat "$work/err" >&2; fail=1; }

# A bus of one drive with a disc, read at start. $1: its GET EVENT STATUS
# NOTIFICATION replies.
one_drive() {
  cat <<EOF
{"adapters": [{"devices": [{"target": 1,
  "inquiry": {"data": "05 80 05 32 1f 00 00 00 4f 52 56 53 49 4d 20 20 43 44 2d 52 57 20 43 52 57 2d 34 38 31 36 20 20 31 2e 32 30"},
  "read_capacity": {"data": "00 00 12 34 00 00 08 00"},
  "read_disc_information": {"data": "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a 00 00 00 00 00 00 00 00 00 00"},
  "read_atip": {"data": "00 1a 00 00 50 00 84 00 61 18 01 00 4f 3b 4a 00 06 30 00 00 00 00 00 00 00 00 00 00"},
  "commands": {"4a 01": $1, "00": {"data": ""}}}]}]}
EOF
}

# wait_for_lines FILE N: until FILE has N lines (30 s at most).
wait_for_lines() {
  for _ in $(seq 1 300); do
    [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# A drive another program holds for two polls: said busy once on stderr,
# never gone, its disc not reported again.
one_drive '[{"data": "00 06 04 10 00 02 00 00"}, {"status": "busy"}, {"status": "busy"}, {"data": "00 06 04 10 00 02 00 00"}]' \
  >"$work/busy.json"
"$report" --watch --json --bus "$work/busy.json" >"$work/busy.jsonl" 2>"$work/busy.err" </dev/null &
pid=$!
wait_for_lines "$work/busy.jsonl" 2
sleep 5  # five polls: the busy ones and after
kill -TERM "$pid"
wait "$pid"
[ "$(wc -l <"$work/busy.jsonl")" -eq 2 ] || { echo "busy: the disc was reported again" >&2; fail=1; }
[ "$(grep -c 'drive busy' "$work/busy.err")" -eq 1 ] || { echo "busy: not said once" >&2; cat "$work/busy.err" >&2; fail=1; }
! grep -q 'gone\|back' "$work/busy.err" || { echo "busy: said gone" >&2; cat "$work/busy.err" >&2; fail=1; }

# A command the drive holds for ten minutes: the first Ctrl+C waits for it,
# a second one ends the program at once with status 130. SIGHUP ends a watch
# as SIGTERM does.
one_drive '{"data": "00 06 04 10 00 02 00 00", "delay_us": 600000000}' >"$work/hung.json"
"$report" --watch --json --bus "$work/hung.json" >"$work/hung.jsonl" 2>/dev/null </dev/null &
pid=$!
wait_for_lines "$work/hung.jsonl" 2
sleep 0.5
kill -INT "$pid"
sleep 0.5
kill -0 "$pid" 2>/dev/null || { echo "a first Ctrl+C cut the drive's command short" >&2; fail=1; }
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || { echo "a second Ctrl+C: exit status $status, not 130" >&2; fail=1; }
"$report" --watch --json --bus "$stack" >"$work/hup.jsonl" 2>/dev/null </dev/null &
pid=$!
wait_for_lines "$work/hup.jsonl" 2
kill -HUP "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "SIGHUP: exit status $status, not 0" >&2; fail=1; }

# expect STATUS STDERR-PATTERN ARGUMENTS...
expect() {
  local want="$1" err="$2"
  shift 2
  "$report" "$@" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  [ "$status" -eq "$want" ] || { echo "orvane-report $*: exit status $status, not $want" >&2; fail=1; }
  [ ! -s "$work/out" ] || { echo "orvane-report $*: wrote to stdout" >&2; fail=1; }
  grep -q -- "$err" "$work/err" || { echo "orvane-report $*: stderr lacks '$err':" >&2; cat "$work/err" >&2; fail=1; }
}
expect 2 "--watch and --record cannot be used together" --watch --bus "$stack" --record "$work/r.json"
expect 2 "--drive 0:2: no such CD-ROM drive. The drives offered:" --watch --bus "$stack" --drive 0:2
grep -qx "   \[0:1\]  ORVSIM   CD-RW CRW-4816   1.20" "$work/err" || { echo "the offered drive is not listed" >&2; fail=1; }
[ ! -e "$work/r.json" ] || { echo "--watch --record wrote a recording" >&2; fail=1; }
exit $fail
