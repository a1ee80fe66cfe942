#!/bin/sh
# The demo program scrambles its standard input into a file with the file's
# name as key; the same again gives the bytes back, another name other bytes.
set -e
skidemo="$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf -- '-game alpha\n-edition demo\n-language en\n' > plain
"$skidemo" scramble config.bin < plain
if cmp -s plain config.bin; then echo "config.bin is not scrambled"; exit 1; fi
"$skidemo" scramble other.bin < plain
if cmp -s config.bin other.bin; then echo "the key is not the name"; exit 1; fi
"$skidemo" scramble config.bin < config.bin
cmp plain config.bin
if "$skidemo" scramble 2> /dev/null; then echo "no file named, yet it succeeded"; exit 1; fi
echo "scrambled and back"
