#!/usr/bin/env bash
# Builds and tests Orvane under the sanitizers; any report fails the run.
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer)
#               and libstdc++'s own assertions: every test, the window's
#               included (offscreen).
#   build-tsan  ThreadSanitizer, without the window: the tests whose requests
#               complete from another thread (label "threads", the
#               request-wait tests of scsi_tests, and the SG_IO manager's
#               held nodes, which a thread of their own closes), and the
#               windows' SCAN command, whose scan runs on a thread of its own.
# Usage: scripts/sanitize.sh [asan|tsan]...   (both when none is named)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(asan tsan)

# Every sanitizer stops the program at its first report; the test then fails.
# intercept_strndup=0: libxkbcommon-x11 (Qt's xcb platform, used by the
# framed-window test under Xvfb) hands strndup a reply that is not NUL-ended
# within its buffer; strndup itself stops at the length, but the sanitizer's
# wrapper scans past it and reports an overflow that does not happen. Orvane's
# own code calls no strndup.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:intercept_strndup=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export QT_QPA_PLATFORM=offscreen
# A test that hangs fails after this many seconds, under its own name: twice
# the limit of an ordinary run, the sanitizers slowing every test down.
timeout=240

# -O1, as the sanitizers' own documentation advises: half the compile time of
# -O2 under ASan, stack traces still whole. Without -DNDEBUG, so assert() counts.
configure() {  # dir, extra cmake arguments...
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DORVANE_WERROR=ON "$@" >/dev/null
}

for part in "${parts[@]}"; do
  case "$part" in
    asan)
      dir="$root/build-asan"
      echo "== sanitize: address,undefined in $dir"
      configure "$dir" -DORVANE_SANITIZE=address,undefined
      cmake --build "$dir"
      # The QEMU end-to-end test boots a VM around a copy of the report tool
      # and has a label of its own; it is not a sanitizer run.
      ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout "$timeout" -LE e2e
      ;;
    tsan)
      dir="$root/build-tsan"
      echo "== sanitize: thread in $dir"
      configure "$dir" -DORVANE_SANITIZE=thread -DORVANE_BUILD_GUI=OFF
      cmake --build "$dir" --target scsi_tests sg_tests hardening_paths_tests hardening_late_tests report_wait_tests \
        report_thread_tests scan_command_tests
      ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout "$timeout" -L threads
      ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout "$timeout" -R '^(ExecScsiRequest|SendAndWait|SgManagerHeld|HeldNodes)\.'
      ;;
    *)
      echo "sanitize.sh: unknown part '$part' (asan or tsan)" >&2
      exit 2
      ;;
  esac
done
