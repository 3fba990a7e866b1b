#!/usr/bin/env bash
# What an idle watch costs: runs `orvane-report --watch` for SECONDS (60 by
# default) and prints the CPU time it used, user and system, per minute, and
# the commands it sent per drive and second.
#   bench/watch_idle.sh [REPORT [SECONDS [ARGS...]]]
# ARGS default to the simulated stack of three discs (data/stack-bus.json),
# which is idle after its third disc, some 8 s in. On real drives give
# e.g. "--drive /dev/sr0"; the commands are then counted with strace (SG_IO
# ioctls) when strace is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
report="${1:-$root/build/src/report/orvane-report}"
seconds="${2:-60}"
shift $(( $# > 2 ? 2 : $# ))
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--bus "$root/data/stack-bus.json")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)

if [ ${#args[@]} -gt 0 ] && [ "${args[0]}" != --bus ] && command -v strace >/dev/null; then
  strace -f -e trace=ioctl -o "$work/trace" "$report" --watch "${args[@]}" >"$work/out" 2>&1 &
else
  "$report" --watch "${args[@]}" >"$work/out" 2>&1 &
fi
pid=$!
sleep 10  # the first reports and, on the stack, its three discs
# The program itself (under strace, its child).
target=$(pgrep -P "$pid" orvane-report || echo "$pid")
read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$target/stat")
sleep "$seconds"
read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$target/stat")
kill -TERM "$target"
wait "$pid" || true
awk -v u=$((u1 - u0)) -v s=$((s1 - s0)) -v t="$tick" -v secs="$seconds" 'BEGIN {
  printf "idle %d s: CPU %.3f s user + %.3f s system = %.3f s per minute\n", secs, u / t, s / t, (u + s) / t * 60 / secs }'
if [ -f "$work/trace" ]; then
  echo "SG_IO commands during the whole run: $(grep -c 'SG_IO' "$work/trace")"
fi
