# Sourced by the game server program's checks: a scratch folder "$out" and
# the program started in the background, both cleaned up on exit.
#   start_gameserver LINE OPTION... starts "$program" with the options and
#   waits (up to 5 s) for its standard output to hold a line beginning
#   with LINE; the output is in "$out/stdout".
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
