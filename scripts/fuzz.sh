#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang++, with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer) and runs each on its seed
# corpus in fuzz/corpus/<target>.
# Usage: scripts/fuzz.sh [--runs N | --seconds S] [target...]
#   --runs N     inputs per target (default 20000: the short run of CI)
#   --seconds S  run each target for S seconds instead
#   targets      bus_file, disc_steps, discovery, media_id, spti, scan, layout (default: all seven)
# New inputs go to build-fuzz/corpus/<target>, crashes to
# build-fuzz/artifacts/; the seed corpus in the tree is only read.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-fuzz"
limit=(-runs=20000)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) limit=(-runs="$2"); shift 2 ;;
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(bus_file disc_steps discovery media_id spti scan layout)

echo "== fuzz: building in $dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_GUI=OFF -DORVANE_WERROR=ON >/dev/null
cmake --build "$dir" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$t"
  work="$dir/corpus/$t"
  mkdir -p "$work"
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  echo "== fuzz: $t ${limit[*]}"
  start=$(date +%s)
  "$dir/fuzz/fuzz_$t" "${limit[@]}" "${dict[@]}" -seed=1 -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" "$work" "$seeds" 2>"$dir/fuzz-$t.log" || {
      tail -n 60 "$dir/fuzz-$t.log"
      echo "fuzz.sh: fuzz_$t failed; the input is in $dir/artifacts/" >&2
      exit 1
    }
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$dir/fuzz-$t.log" | tr '\n' ' '
  echo "($(( $(date +%s) - start )) s)"
done
