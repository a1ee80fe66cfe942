# Sourced by the game server program's checks: a scratch folder "$out" and
# the program started in the background, both cleaned up on exit.
#   start_gameserver LINE OPTION... starts "$program" with the options and
#   waits (up to 5 s) for its standard output to hold a line beginning
#   with LINE; the output is in "$out/stdout".
#   write_registration writes a batch registering Curler (the command line,
#   "\n" and the keyed digest of the command line) to "$out/batch".
#   post_batch ADDRESS POSTs it to http://ADDRESS/qv47/server as the game
#   does and prints the answer.
program="$1"
out="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT

start_gameserver() {
  local line="$1"
  shift
  "$program" "$@" >"$out/stdout" &
  server=$!
  for _ in $(seq 100); do
    grep -q "^$line" "$out/stdout" && break
    sleep 0.05
  done
}

write_registration() {
  printf '%s\n%s' \
    'command=register&nick=Curler&pass=0123456789abcdef0123456789abcdef&email=curl@example.org&firstname=Cu&lastname=Rl&birthyear=1990&fk_country=1&zipcode=1234&male=1&clientedition=full&language=en&hardwareinfo=&installationid=' \
    'f3537b59313c6ba841ab49c6d1a77bcf' >"$out/batch"
}

post_batch() {
  curl --silent --show-error --http1.0 --max-time 10 \
    -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$out/batch" \
    "http://$1/qv47/server"
}
