#!/usr/bin/env bash
# A tower in the time of its slowest drive: a simulated tower of N drives
# (8 by default) that answer INQUIRY at once and every command about the disc
# after 0.5 s, as drives spinning up do, against the same with one drive.
#   1. orvane-report over all drives, one-shot: the wall time.
#   2. orvane-report --watch, all discs inserted at once (at the second poll):
#      the time from the first reports to the last drive's new report.
#   3. The idle watch of N drives (no delays): CPU per minute, as
#      bench/watch_idle.sh measures it.
# Usage: bench/tower.sh [REPORT [N [IDLE-SECONDS]]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
report="${1:-$root/build/src/report/orvane-report}"
drives="${2:-8}"
idle="${3:-60}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# tower N DELAY_US WATCH: a bus of N drives on N adapters. WATCH: the disc
# is absent at start and inserted at the second poll.
tower() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
n, delay, watch = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "watch"
def late(reply):
    if delay:
        reply["delay_us"] = delay
    return reply
inquiry = "05 80 05 32 1f 00 00 00 4f 52 56 53 49 4d 20 20 43 44 2d 52 57 20 43 52 57 2d 34 38 31 36 20 20 31 2e 32 30"
capacity = late({"data": "00 00 12 34 00 00 08 00"})
info = late({"data": "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a 00 00 00 00 00 00 00 00 00 00"})
atip = late({"data": "00 1a 00 00 50 00 84 00 61 18 01 00 4f 3b 4a 00 06 30 00 00 00 00 00 00 00 00 00 00"})
not_ready = late({"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"})
def device():
    d = {"target": 0, "inquiry": {"data": inquiry}, "read_disc_information": info, "read_atip": atip}
    if watch:
        d["read_capacity"] = [not_ready, capacity]
        d["commands"] = {
            "4a 01": [late({"data": "00 06 04 10 00 00 00 00"}), late({"data": "00 06 04 10 02 02 00 00"}),
                      late({"data": "00 06 04 10 00 02 00 00"})],
            "00": [late({"sense": "70 00 06 00 00 00 00 0a 00 00 00 00 28 00"}), late({"data": ""})],
        }
    else:
        d["read_capacity"] = capacity
        d["commands"] = {"4a 01": late({"data": "00 06 04 10 00 02 00 00"}), "00": late({"data": ""})}
    return d
print(json.dumps({"adapters": [{"identifier": "SIM", "devices": [device()]} for _ in range(n)]}))
PY
}

now() { date +%s.%N; }

oneshot() {  # BUS: seconds of one run
  local t0 t1
  t0=$(now)
  "$report" --bus "$1" --json >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc
}

# watch_to_last BUS N: seconds from the first reports printed to the Nth new
# report.
watch_to_last() {
  local out="$work/watch.jsonl" first="" last="" lines
  "$report" --watch --json --bus "$1" >"$out" 2>/dev/null </dev/null &
  local pid=$!
  while :; do
    lines=$(wc -l <"$out")
    [ -z "$first" ] && [ "$lines" -ge $((1 + $2)) ] && first=$(now)
    [ "$lines" -ge $((1 + 2 * $2)) ] && { last=$(now); break; }
    sleep 0.01
  done
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$last - $first" | bc
}

tower "$drives" 500000 report >"$work/tower-n.json"
tower 1 500000 report >"$work/tower-1.json"
tower "$drives" 500000 watch >"$work/watch-n.json"
tower 1 500000 watch >"$work/watch-1.json"
tower "$drives" 0 report >"$work/idle-n.json"

one=$(oneshot "$work/tower-1.json")
many=$(oneshot "$work/tower-n.json")
printf 'orvane-report, 1 drive:  %.2f s\n' "$one"
printf 'orvane-report, %d drives: %.2f s (%.2f times)\n' "$drives" "$many" "$(echo "$many / $one" | bc -l)"
one=$(watch_to_last "$work/watch-1.json" 1)
many=$(watch_to_last "$work/watch-n.json" "$drives")
printf 'watch, 1 disc inserted, to its report:      %.2f s\n' "$one"
printf 'watch, %d discs inserted at once, to the last: %.2f s (%.2f times)\n' "$drives" "$many" \
  "$(echo "$many / $one" | bc -l)"
echo "idle watch of $drives drives:"
"$root/bench/watch_idle.sh" "$report" "$idle" --bus "$work/idle-n.json"
