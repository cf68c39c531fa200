#!/bin/sh
# Runs a Windows test program under wine: under-wine.sh WINE PROGRAM [ARGUMENT]... A program that
# crashes may end with exit code 0 there once wine's debugger has shown the crash, so a program
# passes only when it also printed the test framework's closing count. One that fails says how it
# ended. While a death test runs its child, the framework holds the program's error output in a
# file of the prefix's temporary folder and shows it once the child has ended; a program that ends
# meanwhile leaves the file behind, and its text is shown here.
#
# The program writes into a file, not a pipe: a process that wine starts for it (its children, or
# the prefix's own services when they start anew) may outlive it, and would hold a pipe, and with
# it the test runner, open for ever. A program that runs past ZYRA_WINE_LIMIT seconds (default
# 1200) is ended with the processes it started.
wine="$1"
shift
limit="${ZYRA_WINE_LIMIT:-1200}"
output=$(mktemp)
started=$(mktemp)
trap 'rm -f "$output" "$started"' EXIT
timeout --kill-after=30 "$limit" "$wine" "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "the program ran past $limit s and was ended"
  exit 1
fi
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
