#!/usr/bin/env bash
# The hardening checks of CI, one after another; the first that fails ends
# the run with its status:
#   1. sanitize.sh   every test under ASan+UBSan (build-asan), the threaded
#                    tests under TSan (build-tsan)
#   2. fuzz.sh       each libFuzzer target for 20000 inputs on its corpus
#                    (build-fuzz)
#   3. leakcheck.sh  Valgrind memcheck over every kind of answer (build-hard)
# Each step prints how long it took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

total_start=$(date +%s)
step() {
  local name="$1"; shift
  local start; start=$(date +%s)
  "$@"
  echo "== hardening: $name took $(( $(date +%s) - start )) s"
}
step "sanitizers" "$root/scripts/sanitize.sh" asan tsan
step "fuzzing" "$root/scripts/fuzz.sh" --runs 20000
step "leak check" "$root/scripts/leakcheck.sh"
echo "== hardening: all checks passed in $(( $(date +%s) - total_start )) s"
