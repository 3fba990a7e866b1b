#!/usr/bin/env bash
# Runs one Windows program under Wine in a private prefix: $WINEPREFIX when
# set, else wineprefix/ beside this build's CMakeCache.txt (the build folder
# of the program, found upwards from it). The prefix is made on first use; a
# persistent wineserver keeps later starts short. Wine's own chatter is off.
# The exit status is the program's.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  dir="$(cd "$(dirname "$1")" && pwd)"
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir="$(dirname "$dir")"; done
  [ "$dir" != / ] || dir="$(cd "$(dirname "$1")" && pwd)"
  export WINEPREFIX="$dir/wineprefix"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One maker at a time: ctest starts several tests at once.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
  flock -u 9
fi
wineserver -p >/dev/null 2>&1 || true
# Wine may start its background services from this run, and they would keep
# a pipe given as stdout open after the program ends (a caller reading to the
# end would wait for ever): the program writes into files, shown afterwards.
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
