#!/usr/bin/env bash
# Orvane's benchmarks, from one command; run by hand, not in CI:
#
#   bench/run.sh [ROUNDS]
#
# Builds build-bench (Release, with the window programs and the benchmarks)
# and prints five tables; the raw results go to build-bench/bench-results/.
#   1. start-up: exec to first paint, orvane-demo against an empty Qt window
#      (startup.py, under Xvfb)
#   2. scan cost: ScanScsiBus over simulated buses (orvane_bench)
#   3. inspection: orvane-report against the floor, a plain program sending
#      the same commands, and wodim, cdrskin and cd-info, inside a QEMU guest
#      (qemu-inspect.sh)
#   4. the wait: ExecScsiRequest and SendAndWait against the manager's time
#      (orvane_bench)
#   and how much code the inspection programs run (footprint.sh, valgrind)
# ROUNDS (default 20) is the number of side-by-side rounds of 1 and 3.
# The machine is shared: run when `uptime` shows little load, and read the
# ratios, not the absolute times.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
rounds="${1:-20}"
results="$build/bench-results"

for peer in wodim cdrskin cd-info; do
  command -v "$peer" >/dev/null && continue
  echo "run.sh: installing the peers of the inspection benchmark (wodim, cdrskin, libcdio-utils)"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    wodim cdrskin libcdio-utils >/dev/null
  break
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_BENCH=ON -DORVANE_BUILD_GUI=ON \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_WERROR=ON >/dev/null
cmake --build "$build"
mkdir -p "$results"

{
  echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "commit:  $(git -C "$root" rev-parse --short HEAD)"
  echo "cpu:     $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "memory:  $(free -h | awk '/^Mem:/ { print $2 }')"
  echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) at the start"
} | tee "$results/machine.txt"

"$build/bench/orvane_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/orvane_bench.json" --benchmark_out_format=json >/dev/null 2>"$results/orvane_bench.log"
python3 "$root/bench/gbench_table.py" "$results/orvane_bench.json"
python3 "$root/bench/startup.py" "$build" "$rounds"
bash "$root/bench/qemu-inspect.sh" "$build" "$rounds"
bash "$root/bench/footprint.sh" "$build" | tee "$results/footprint.txt"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) at the end" | tee -a "$results/machine.txt"
