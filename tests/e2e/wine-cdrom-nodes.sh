#!/usr/bin/env bash
# The limit of Wine's that the watch of the Wine end-to-end test is arranged
# around (init-wine.sh): one process reaches at most five CD-ROM nodes, and
# the node of a drive plugged back, a new inode, is one more.
#
#   wine-cdrom-nodes.sh BUILD_DIR PROGRAM
#
# PROGRAM is wine-cdrom-nodes.exe (wine_cdrom_nodes_windows.cpp). In a
# prefix of its own, BUILD_DIR/wineprefix-cdrom-nodes, the letters D: to G:
# lead to four plain files, as D: to H: lead to the guest's sr nodes there.
# One process asks the four (four entries of Wine's table); G:'s file is
# put aside and a new one made in its place, a new inode as a drive plugged
# back has (the fifth entry: answered); then once more (a sixth node: Wine
# answers ERROR_INVALID_FUNCTION to every request, for the rest of the
# process). A process started then reaches it. The old files stay, so that
# no new file takes an inode Wine has seen.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR PROGRAM" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
program="$(readlink -f "$2")"
command -v wine >/dev/null || { echo "wine-cdrom-nodes: no wine, skipped"; exit 77; }
fail() {
  echo "wine-cdrom-nodes: FAIL: $*" >&2
  exit 1
}

export WINEPREFIX="$build/wineprefix-cdrom-nodes" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
[ -d "$WINEPREFIX/dosdevices" ] || fail "wineboot made no prefix at $WINEPREFIX"
nodes="$build/wine-cdrom-nodes"
rm -rf "$nodes"
mkdir -p "$nodes"
for letter in d e f g; do
  : > "$nodes/$letter"
  ln -sfn "$nodes" "$WINEPREFIX/dosdevices/$letter:"
  ln -sfn "$nodes/$letter" "$WINEPREFIX/dosdevices/$letter::"
done

run="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$run"' EXIT
mkfifo "$run/in"
wine "$program" D E F G < "$run/in" > "$run/out" 2> "$run/err" &
pid=$!
exec 3> "$run/in"
# round N: waits until the process has answered its Nth round (its lines
# end in CR LF).
round() {
  local t=0
  while [ "$(grep -c '^--' "$run/out" || true)" -lt "$1" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$run/out" "$run/err")"
    [ "$t" -lt 1200 ] || fail "no round $1 after two minutes: $(cat "$run/out")"
    sleep 0.1
    t=$((t + 1))
  done
}
round 1
for plugged in 1 2; do
  mv "$nodes/g" "$nodes/g.$plugged"
  : > "$nodes/g"
  echo >&3
  round $((plugged + 1))
done
exec 3>&-
wait "$pid"
pid=""
wine "$program" G < /dev/null > "$run/fresh" 2>> "$run/err"

# The device number is all the plain files answer.
numbers() { tr -d '\r' < "$1" | sed 's/ address [0-9]*$//'; }
expected="D: number 0
E: number 0
F: number 0
G: number 0
--
D: number 0
E: number 0
F: number 0
G: number 0
--
D: number 0
E: number 0
F: number 0
G: number 1
--"
if [ "$(numbers "$run/out")" != "$expected" ] || [ "$(numbers "$run/fresh")" != "$(printf 'G: number 0\n--')" ]; then
  echo "--- one process, G: plugged back twice:" >&2
  cat "$run/out" >&2
  echo "--- a process started then:" >&2
  cat "$run/fresh" >&2
  fail "Wine's CD-ROM table is not the five entries per process that init-wine.sh works around" \
    "(where it reaches more, the watch there may keep D:, E: and F:)"
fi
cat "$run/out"
echo "wine-cdrom-nodes: a sixth node is refused in the process that asked five, reached by a new one"
