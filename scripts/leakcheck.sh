#!/usr/bin/env bash
# Valgrind's memcheck over start-up and INFO on every kind of drive answer:
# no block left unreleased (of any kind, "still reachable" included), no
# read of an uninitialised byte, no invalid access. Any error fails the run.
#   - hardening_paths_tests: every answer the simulated bus can give,
#     requests completed late from another thread among them;
#   - orvane-report over the hardening bus files and the sample bus, as text
#     and as JSON, over a bus file it must refuse, and on this machine's own
#     drives (whatever the pass-through manager finds, none included);
#   - the unit tests of the request, disc and report code.
# Builds in build-hard (the release flags, no sanitizers, no window), or in
# the folder given as the first argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-hard}"

echo "== leakcheck: building in $dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_GUI=OFF -DORVANE_WERROR=ON >/dev/null
cmake --build "$dir" --target hardening_paths_tests orvane-report scsi_tests disc_tests report_tests

# Valgrind's own exit status for an error is one the programs never use.
vg=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all
    --errors-for-leak-kinds=all --track-origins=yes --num-callers=30 --quiet)
failed=0
check() {  # expected exit status, command...
  local want="$1"; shift
  local log; log="$(mktemp)"
  local status=0
  "${vg[@]}" --log-file="$log" "$@" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne "$want" ] || [ -s "$log" ]; then
    echo "leakcheck: FAILED (exit $status, expected $want): ${*##*/}"
    cat "$log"
    failed=1
  else
    echo "leakcheck: clean: ${*#$dir/}"
  fi
  rm -f "$log"
}

check 0 "$dir/tests/hardening/hardening_paths_tests"
report="$dir/src/report/orvane-report"
# Exit status 1: the bus has no manager to ask (the listing says so).
for bus in every-answer:0 aspi-incomplete:1 manager-unusable:1 no-drives:0; do
  check "${bus#*:}" "$report" --bus "$root/tests/hardening/buses/${bus%:*}.json"
  check "${bus#*:}" "$report" --json --bus "$root/tests/hardening/buses/${bus%:*}.json"
done
check 0 "$report" --sample
check 0 "$report" --json --sample
# This machine's drives, through the pass-through manager: without the
# kernel's SCSI layer (a container) there is no manager to ask.
machine=0
[ -d /sys/class/scsi_host ] || machine=1
check "$machine" "$report"
check 2 "$report" --bus "$root/tests/hardening/buses/not-a-bus.json"
check 2 "$report" --bus "$root/tests/hardening/buses/no-such-file.json"
check 0 "$dir/tests/scsi/scsi_tests"
check 0 "$dir/tests/disc/disc_tests"
check 0 "$dir/tests/report/report_tests"

if [ "$failed" -ne 0 ]; then
  echo "leakcheck: memcheck found errors" >&2
  exit 1
fi
echo "leakcheck: every run clean"
