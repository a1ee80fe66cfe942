#!/bin/sh
# The demo program records a run on each of the edition's tracks, each to
# the finish, and replays it with the same times.
set -e
skidemo="$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$skidemo" generate "$folder/data" > /dev/null
for track in 18 7; do
  "$skidemo" record "$folder/data" "$folder/run$track" 120 "$track" > "$folder/record.txt"
  grep -q '^status finished' "$folder/record.txt" || { cat "$folder/record.txt"; exit 1; }
  "$skidemo" replay "$folder/data" "$folder/run$track" > "$folder/replay.txt"
  grep -q '^times as recorded' "$folder/replay.txt" || { cat "$folder/replay.txt"; exit 1; }
done
echo "recorded and replayed both edition tracks"
