#!/usr/bin/env bash
# orvane-report --json over every bus file the repository holds (the sample,
# data/, the hardening and fuzz buses) gives exactly the output kept in
# every-bus/: the same bytes on stdout, the same exit status, and for a bus
# that cannot be used the same message. A change of output is a change of
# what the program tells its users; it shows here first.
#
#   every_bus_test.sh REPORT SOURCE-ROOT            compare
#   every_bus_test.sh REPORT SOURCE-ROOT --update   write every-bus/ anew
#                                                   (then read its diff)
set -uo pipefail
report="$1"
root="$2"
update="${3:-}"
refs="$root/tests/report/every-bus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0

buses=(--sample)
for f in "$root"/data/*.json "$root"/tests/hardening/buses/*.json "$root"/fuzz/corpus/bus_file/*.json \
         "$root"/tests/report/reports-before-media/*.bus.json; do
  buses+=("${f#"$root"/}")
done

seen=()
for bus in "${buses[@]}"; do
  if [ "$bus" = --sample ]; then
    name=sample; args=(--sample)
  else
    name="$(echo "${bus%.json}" | tr '/' '_')"; args=(--bus "$root/$bus")
  fi
  seen+=("$name")
  (cd "$root" && "$report" --json "${args[@]}" >"$work/out" 2>"$work/err" </dev/null)
  status=$?
  # The message names the file by the path it was given: the path from the
  # source root, so that it reads the same in every checkout.
  sed -i "s#$root/##g" "$work/err"
  { cat "$work/out"; echo "exit status: $status"; [ "$status" -eq 0 ] || cat "$work/err"; } >"$work/got"
  if [ "$update" = --update ]; then
    cp "$work/got" "$refs/$name.out"
  elif [ ! -f "$refs/$name.out" ]; then
    echo "$bus: no reference every-bus/$name.out (run with --update and read the diff)" >&2; fail=1
  elif ! cmp -s "$work/got" "$refs/$name.out"; then
    echo "$bus: output differs from every-bus/$name.out:" >&2
    diff "$refs/$name.out" "$work/got" | head -40 >&2
    fail=1
  fi
done

for ref in "$refs"/*.out; do
  name="$(basename "$ref" .out)"
  printf '%s\n' "${seen[@]}" | grep -qx -- "$name" ||
    { echo "every-bus/$name.out: no such bus file any more" >&2; fail=1; }
done
exit $fail
