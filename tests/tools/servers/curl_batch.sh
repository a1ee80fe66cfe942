#!/usr/bin/env bash
# Starts the game server program at a free port, POSTs a hand-written
# one-command batch with curl and checks the answers: the account is stored,
# and the same nickname a second time is taken, also after a restart on the
# same data folder.
set -euo pipefail
source "$(dirname "$0")/gameserver_run.sh"
start_gameserver 'multiplexer on ' --port 0 --path /qv47/server --mux-port 0 --mux-config "$out" --data "$out/data"
address="$(sed -n 's/^listening on \([0-9.]*:[0-9]*\).*/\1/p' "$out/stdout")"
[ -n "$address" ] || { echo "the server did not start"; exit 1; }

write_registration
post() { post_batch "$address"; }
first="$(post; echo x)"
second="$(post; echo x)"
expected_first=$'register;0\nx'
expected_second=$'register;17;Nickname taken\nx'
[ "$first" = "$expected_first" ] || { echo "first answer: ${first%x}"; exit 1; }
[ "$second" = "$expected_second" ] || { echo "second answer: ${second%x}"; exit 1; }
# Another path is not the game server's.
status="$(curl --silent --output /dev/null --write-out '%{http_code}' --http1.0 --max-time 10 \
  --data-binary "@$out/batch" "http://$address/other")"
[ "$status" = "404" ] || { echo "other path: $status"; exit 1; }

# The multiplexer's port answers "/mux" too, and the game's MuxConfig.xml
# lies in the run folder as the game reads it there: scrambled.
mux="$(sed -n 's/^multiplexer on \([0-9.]*:[0-9]*\)$/\1/p' "$out/stdout")"
opened="$(curl --silent --show-error --http1.0 --max-time 10 --data-binary 'open&199&5' "http://$mux/mux")"
[[ "$opened" =~ ^open[1-9][0-9]*$ ]] || { echo "mux open: $opened"; exit 1; }
[ -s "$out/MuxConfig.xml" ] || { echo "no MuxConfig.xml"; exit 1; }
if grep -q 'muxconfig' "$out/MuxConfig.xml"; then echo "MuxConfig.xml is plain"; exit 1; fi

# Stopped and started again on the same data folder, it knows the account.
kill "$server"
wait "$server" || { echo "the server did not end cleanly"; exit 1; }
server=""
[ -s "$out/data/gameserver.sqlite" ] || { echo "no database in the data folder"; exit 1; }
start_gameserver 'multiplexer on ' --port 0 --mux-port 0 --data "$out/data"
address="$(sed -n 's/^listening on \([0-9.]*:[0-9]*\).*/\1/p' "$out/stdout")"
again="$(post; echo x)"
[ "$again" = "$expected_second" ] || { echo "after the restart: ${again%x}"; exit 1; }

# A data folder that cannot be made is an error.
touch "$out/file"
if "$program" --port 0 --mux-port 0 --data "$out/file/data" 2>"$out/stderr"; then
  echo "a data folder inside a file was accepted"; exit 1
fi
grep -q 'cannot create' "$out/stderr" || { echo "stderr: $(cat "$out/stderr")"; exit 1; }
echo "ok"
