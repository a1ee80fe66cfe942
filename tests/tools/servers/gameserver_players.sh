#!/usr/bin/env bash
# The game server program serves several players at once and keeps what it
# answered: silent connections on the batch, release and multiplexer ports
# do not delay another client's answer; an overlong request is refused
# before it is read; a database shell holding a read transaction turns a
# registration into a server error, and the same registration goes through
# once the shell is gone; a second server on the same data folder refuses
# to start with one line and exit code 1.
set -euo pipefail
source "$(dirname "$0")/gameserver_run.sh"
mkdir -p "$out/host/alpha"
printf 'release' >"$out/host/alpha/file.txt"
start_gameserver 'multiplexer on ' --port 0 --mux-port 0 --releases "$out/host" --release-port 0 \
  --data "$out/data"
field() { sed -n "s/^$1 \([0-9.]*\):\([0-9]*\).*/\2/p" "$out/stdout"; }
port="$(field 'listening on')"
release_port="$(sed -n 's/^releases of .* on [0-9.]*:\([0-9]*\)$/\1/p' "$out/stdout")"
mux_port="$(field 'multiplexer on')"
[ -n "$port" ] && [ -n "$release_port" ] && [ -n "$mux_port" ] || { echo "not started"; cat "$out/stdout"; exit 1; }

# A second server on the folder: one line, exit code 1, the first untouched.
code=0
"$program" --port 0 --mux-port 0 --data "$out/data" >/dev/null 2>"$out/second" || code=$?
[ "$code" = "1" ] || { echo "second server: exit code $code"; exit 1; }
[ "$(wc -l <"$out/second")" = "1" ] && grep -q 'in use by another game server' "$out/second" ||
  { echo "second server said: $(cat "$out/second")"; exit 1; }

# Five silent connections on each port, then one client on each, timed.
for p in "$port" "$release_port" "$mux_port"; do
  for _ in 1 2 3 4 5; do
    exec {fd}<>"/dev/tcp/127.0.0.1/$p"
  done
done
write_registration
post() { post_batch "127.0.0.1:$port"; }
timed() {
  local begin=$EPOCHREALTIME
  "$@"
  local took=$(( (${EPOCHREALTIME/./} - ${begin/./}) / 1000 ))
  [ "$took" -lt 1500 ] || { echo "$* took $took ms beside silent connections" >&2; exit 1; }
}
fetched="$(timed curl --silent --show-error --http1.0 --max-time 10 "http://127.0.0.1:$release_port/alpha/file.txt")"
[ "$fetched" = "release" ] || { echo "release file: $fetched"; exit 1; }
opened="$(timed curl --silent --show-error --http1.0 --max-time 10 --data-binary 'open&199&5' \
  "http://127.0.0.1:$mux_port/mux")"
[[ "$opened" =~ ^open[1-9][0-9]*$ ]] || { echo "mux open: $opened"; exit 1; }

# A request announced at 1 GB is refused at once, unread.
exec {big}<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /qv47/server HTTP/1.0\r\nContent-Length: 1073741824\r\n\r\n' >&$big
read -r -t 5 status <&$big || true
[ "${status%$'\r'}" = "HTTP/1.0 413 Request Entity Too Large" ] || { echo "1 GB request: $status"; exit 1; }

# A reader in a transaction for three seconds: the registration cannot be
# committed and is answered as a server error; afterwards it is stored.
{ printf 'BEGIN;\nSELECT count(*) FROM accounts;\n'; sleep 3; printf 'COMMIT;\n'; } |
  sqlite3 "$out/data/gameserver.sqlite" >/dev/null &
shell=$!
sleep 0.3
locked="$(post; echo x)"
[ "$locked" = $'register;8;Server error: the change could not be stored\nx' ] ||
  { echo "under the reader: ${locked%x}"; exit 1; }
wait "$shell"
stored="$(post; echo x)"
[ "$stored" = $'register;0\nx' ] || { echo "after the reader: ${stored%x}"; exit 1; }

kill "$server"
wait "$server" || { echo "the server did not end cleanly"; exit 1; }
server=""
[ "$(sqlite3 "$out/data/gameserver.sqlite" "SELECT count(*) FROM accounts WHERE nickname = 'Curler'")" = "1" ] ||
  { echo "Curler is not stored"; exit 1; }
echo "ok"
