#!/usr/bin/env bash
# A tower in the time of its slowest drive: a simulated tower of N drives
# (8 by default) that answer INQUIRY at once and every command about the disc
# after 0.5 s, as drives spinning up do, against the same with one drive.
#   1. orvane-report over all drives, one-shot: the wall time.
#   2. orvane-report --watch, all discs inserted at once (at the second poll):
#      the time from the first reports to the last drive's new report.
#   3. The idle watch of N drives (no delays): CPU per minute, as
#      bench/watch_idle.sh measures it.
#   4. --scan over N drives, each reading a disc of 4096 sectors at
#      4000 kB/s (about 2 s), one-shot and as the watch's first round: the
#      wall time against one drive.
#   5. The processor time of a scan whose every reply takes 50 ms (each
#      request pending meanwhile), against its wall time.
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

# scan_tower N KBPS DELAY_US: N drives on N adapters, each with a disc of
# 4096 sectors read at KBPS; DELAY_US above 0: every reply comes that late.
scan_tower() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
n, kbps, delay = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
inquiry = "05 80 05 32 1f 00 00 00 4f 52 56 53 49 4d 20 20 43 44 2d 52 57 20 43 52 57 2d 34 38 31 36 20 20 31 2e 32 30"
def device():
    d = {"target": 0, "inquiry": {"data": inquiry},
         "read_disc_information": {"data": "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a 00 00 00 00 00 00 00 00 00 00"},
         "read_atip": {"data": "00 1a 00 00 50 00 84 00 61 18 01 00 4f 3b 4a 00 06 30 00 00 00 00 00 00 00 00 00 00"},
         "commands": {"4a 01": {"data": "00 06 04 10 00 02 00 00"}, "00": {"data": ""}},
         "sectors": {"count": 4096, "kbps": kbps}}
    if delay:
        d["delay_us"] = delay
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

# watch_first BUS N: seconds from the start to the Nth first report (its
# scan done).
watch_first() {
  local out="$work/first.jsonl" t0 t1
  t0=$(now)
  "$report" --watch --json --scan --bus "$1" >"$out" 2>/dev/null </dev/null &
  local pid=$!
  while [ "$(wc -l <"$out")" -lt $((1 + $2)) ]; do sleep 0.01; done
  t1=$(now)
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$t1 - $t0" | bc
}

scan_tower "$drives" 4000 0 >"$work/scan-n.json"
scan_tower 1 4000 0 >"$work/scan-1.json"
one=$(t0=$(now); "$report" --bus "$work/scan-1.json" --scan --json >/dev/null; echo "$(now) - $t0" | bc)
many=$(t0=$(now); "$report" --bus "$work/scan-n.json" --scan --json >/dev/null; echo "$(now) - $t0" | bc)
printf -- '--scan, 1 drive:   %.2f s\n' "$one"
printf -- '--scan, %d drives: %.2f s (%.2f times)\n' "$drives" "$many" "$(echo "$many / $one" | bc -l)"
one=$(watch_first "$work/scan-1.json" 1)
many=$(watch_first "$work/scan-n.json" "$drives")
printf -- '--watch --scan, first report of 1 drive:   %.2f s\n' "$one"
printf -- '--watch --scan, first reports of %d drives: %.2f s (%.2f times)\n' "$drives" "$many" \
  "$(echo "$many / $one" | bc -l)"

# 64 sectors a read at 4000 kB/s plus 50 ms a reply: about 80 replies.
scan_tower 1 4000 50000 >"$work/late.json"
python3 - "$work/late.json" <<'PY'
import json, sys
bus = json.load(open(sys.argv[1]))
bus["adapters"][0]["devices"][0]["sectors"]["count"] = 2048
json.dump(bus, open(sys.argv[1], "w"))
PY
/usr/bin/time -f '%U %S %e' -o "$work/late.time" "$report" --bus "$work/late.json" --scan --json >/dev/null
read -r user sys wall <"$work/late.time"
printf 'scan over replies of 50 ms: %.2f s wall, %.3f s processor (%.1f %%)\n' "$wall" "$(echo "$user + $sys" | bc)" \
  "$(echo "($user + $sys) * 100 / $wall" | bc -l)"
