#!/bin/sh
# Runs a Windows test program under wine: under-wine.sh WINE PROGRAM [ARGUMENT]... A program that
# crashes may end with exit code 0 there once wine's debugger has shown the crash, so a program
# passes only when it also printed the test framework's closing count. One that fails says how it
# ended. While a death test runs its child, the framework holds the program's error output in a
# file of the prefix's temporary folder and shows it once the child has ended; a program that ends
# meanwhile leaves the file behind, and its text is shown here.
wine="$1"
shift
output=$(mktemp)
status_file=$(mktemp)
started=$(mktemp)
trap 'rm -f "$output" "$status_file" "$started"' EXIT
{
  "$wine" "$@" 2>&1
  echo "$?" >"$status_file"
} | tee "$output"
status=$(cat "$status_file")
if [ "$status" -eq 0 ] && ! grep -q '^\[==========\] .* ran\.' "$output"; then
  echo "the program ended with exit code 0 but without the closing count of its tests"
  exit 1
fi
[ "$status" -eq 0 ] && exit 0
echo "the program ended with exit code $status"
find "${WINEPREFIX:-$HOME/.wine}/drive_c/users" -name 'gte*.tmp' -newer "$started" 2>/dev/null |
  while read -r held; do
    echo "the error output it held:"
    cat "$held"
  done
exit "$status"
