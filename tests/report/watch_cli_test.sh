#!/usr/bin/env bash
# orvane-report --watch on the sample stack of three discs: JSON Lines, one
# record per report, each line whole, and SIGTERM ends it with status 0.
# Refusals: --watch with --record, and a --drive that is not offered.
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
