#!/bin/sh
# orvane-report --record on the command line: the recording replays to the
# same JSON; an existing file is kept unless --force is given; a file that
# cannot be written costs the report nothing but gives exit status 2.
#   record_cli_test.sh ORVANE_REPORT WORK_DIR
set -u
report="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() {
  echo "record_cli_test: $*" >&2
  exit 1
}

"$report" --sample --json --record "$work/rec.json" > "$work/made.json" || fail "recording failed"
"$report" --json --bus "$work/rec.json" > "$work/replayed.json" || fail "replay failed"
cmp -s "$work/made.json" "$work/replayed.json" || fail "the replay differs from the report that made the recording"

cp "$work/rec.json" "$work/kept.json"
"$report" --sample --record "$work/rec.json" > "$work/out" 2> "$work/err"
[ $? -eq 2 ] || fail "an existing file: exit status not 2"
[ -s "$work/out" ] && fail "an existing file: a report was made all the same"
grep -q "rec.json: already exists (--force replaces it)" "$work/err" || fail "an existing file: message $(cat "$work/err")"
cmp -s "$work/rec.json" "$work/kept.json" || fail "an existing file was changed"
"$report" --sample --json --record "$work/rec.json" --force > /dev/null || fail "--force did not replace the file"

"$report" --sample --json --record "$work/no-such-folder/rec.json" > "$work/out" 2> "$work/err"
[ $? -eq 2 ] || fail "an unwritable file: exit status not 2"
cmp -s "$work/out" "$work/made.json" || fail "an unwritable file: the report was not printed whole"
grep -q "no-such-folder/rec.json: cannot be written" "$work/err" || fail "an unwritable file: message $(cat "$work/err")"
[ "$(ls "$work")" = "err
kept.json
made.json
out
rec.json
replayed.json" ] || fail "files left behind: $(ls "$work")"
rm -rf "$work"
