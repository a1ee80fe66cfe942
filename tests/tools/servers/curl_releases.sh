#!/usr/bin/env bash
# Starts the game server program with a release folder at free ports, fetches
# a file of the folder with curl, query and all, and checks that a path out of
# the folder gets 404.
set -euo pipefail
source "$(dirname "$0")/gameserver_run.sh"
mkdir -p "$out/host/alpha/live/de"
printf 'stored version file' >"$out/host/alpha/live/de/_main.txt.bin"
printf 'secret' >"$out/secret"
start_gameserver 'releases of ' --port 0 --mux-port 0 --releases "$out/host" --release-port 0
address="$(sed -n 's/^releases of .* on \([0-9.]*:[0-9]*\)$/\1/p' "$out/stdout")"
[ -n "$address" ] || { echo "the update host did not start"; cat "$out/stdout"; exit 1; }

body="$(curl --silent --show-error --http1.0 --max-time 10 \
  "http://$address/alpha/live/de/_main.txt.bin?r=1a2b&i=q83vEjRWeJ/+3q2+7wABAg==")"
[ "$body" = "stored version file" ] || { echo "version file: $body"; exit 1; }
status="$(curl --silent --output /dev/null --write-out '%{http_code}' --http1.0 --max-time 10 --path-as-is \
  "http://$address/../secret")"
[ "$status" = "404" ] || { echo "path out of the folder: $status"; exit 1; }
# A folder that does not exist ends the program with 1.
code=0
"$program" --port 0 --mux-port 0 --releases "$out/missing" --release-port 0 >/dev/null 2>&1 || code=$?
[ "$code" = "1" ] || { echo "missing folder: exit code $code"; exit 1; }
echo "ok"
