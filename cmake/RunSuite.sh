#!/usr/bin/env bash
# Runs a batch of suites of a test program for ctest: the program and its arguments
# follow. When the leak checker itself crashed while it stopped the threads
# of the program or of a program it ran ("Tracer caught signal"), no leak
# check was made and nothing was found: the batch runs again, up to twice
# more on a busy machine, and the last run's result counts. Every other
# result stands as it is.
set -u
# The suites see no desktop: no display of the user's and no session bus.
# A test that needs an X server starts its own; a library that finds a
# display or a bus would otherwise talk to it (the bus's client library, let
# start through the display, leaves allocations the leak checker reports).
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Kept apart from the tests' own folder, which a test may empty.
output="$(mktemp "${TMPDIR:-/tmp}/suite.XXXXXX")" || exit 2
"$@" >"$output" 2>&1
status=$?
cat "$output"
for again in 1 2; do
  if [ "$status" -ne 0 ] && grep -q "Tracer caught signal" "$output" &&
    grep -q "LeakSanitizer has encountered a fatal error" "$output"; then
    echo "suite: the leak checker's tracer crashed, no check was made; the suite runs once more"
    "$@" >"$output" 2>&1
    status=$?
    cat "$output"
  fi
done
# A tracer that crashes on every try crashes while it reads a thread's
# dynamic thread-local storage: the last run checks for leaks without
# thread-local storage, and the allocations only it holds (listed in the
# suppressions beside this script) are not counted.
if [ "$status" -ne 0 ] && grep -q "Tracer caught signal" "$output" &&
  grep -q "LeakSanitizer has encountered a fatal error" "$output"; then
  echo "suite: the leak checker's tracer crashed on every try; the suite runs once more, checked without thread-local storage"
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}use_tls=0:suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-without-tls.supp" \
    "$@" >"$output" 2>&1
  status=$?
  cat "$output"
fi
rm -f "$output"
exit "$status"
