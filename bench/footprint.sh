#!/usr/bin/env bash
# How much code each inspection program runs, on this host: the distinct
# basic blocks executed (valgrind's exp-bbv) and the instructions. Under the
# QEMU guest's software emulation every block is translated the first time
# it runs, so a short-lived program's time there follows the first count
# more than the second.
#
#   footprint.sh BUILD_DIR
#
# The host has no SCSI drives: orvane-report finds none, and inspect-floor
# is given /dev/null, which refuses the commands at once.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
command -v valgrind >/dev/null || { echo "footprint: valgrind is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

measure() {
  local name="$1"
  shift
  valgrind --tool=exp-bbv --bb-out-file="$work/bb.out" --pc-out-file="$work/pc.out" --interval-size=100000 \
    "$@" >/dev/null 2>&1 || true
  python3 - "$name" "$work/bb.out" <<'P'
import re, sys
name, path = sys.argv[1], sys.argv[2]
blocks, total = set(), 0
with open(path) as f:
    for line in f:
        if line.startswith("T"):
            blocks.update(int(m.group(1)) for m in re.finditer(r":(\d+):\d+", line))
        elif "Total instructions:" in line:
            total = int(line.split(":")[1])
print(f"{name:<16}{len(blocks):>8}{total:>14}")
P
}

echo "Code run on this host (valgrind exp-bbv): distinct basic blocks, instructions"
printf '%-16s%8s%14s\n' program blocks instructions
measure floor "$build/bench/inspect-floor" /dev/null
measure cxx-floor "$build/bench/cxx-floor"
measure orvane-version "$build/src/report/orvane-report" --version
measure orvane-report "$build/src/report/orvane-report"
