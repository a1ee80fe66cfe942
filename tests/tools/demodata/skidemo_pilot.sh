#!/bin/sh
# The demo program records the pilot's qualifying runs for the game's option
# -pilot: one race-data text a line per credit; a track without a pilot, a
# file that cannot be written or a wrong command line fails with nothing
# written.
set -e
skidemo="$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
fail() { echo "$1"; exit 1; }
"$skidemo" generate "$folder/data" online > /dev/null
"$skidemo" pilot "$folder/data" 1 3 1000 2 "$folder/pilot.txt" > /dev/null
[ "$(grep -c . "$folder/pilot.txt")" = 2 ] || fail "not two runs: $(cat "$folder/pilot.txt")"
[ "$(sort -u "$folder/pilot.txt" | wc -l)" = 2 ] || fail "the two credits gave the same run"
[ ! -e "$folder/pilot.txt.new" ] || fail "the file written beside was left"

status=0
"$skidemo" pilot "$folder/data" 5 3 1000 1 "$folder/none.txt" 2> "$folder/error.txt" > /dev/null || status=$?
[ "$status" = 1 ] || fail "a track without a pilot ended with $status"
grep -q 'no pilot for track 5' "$folder/error.txt" || fail "no reason: $(cat "$folder/error.txt")"
[ ! -e "$folder/none.txt" ] || fail "a file was written for a track without a pilot"

status=0
"$skidemo" pilot "$folder/data" 7 4 1000 1 "$folder/missing/pilot.txt" 2> "$folder/error.txt" > /dev/null || status=$?
[ "$status" = 1 ] || fail "an unwritable file ended with $status"
grep -q 'cannot write' "$folder/error.txt" || fail "no reason: $(cat "$folder/error.txt")"

status=0
"$skidemo" pilot "$folder/data" 7 4 1000 "$folder/pilot.txt" > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "a command line without the count ended with $status"
echo "the pilot's runs recorded, the failures refused"
