#!/bin/sh
# Runs a Windows test program under wine: under-wine.sh WINE PROGRAM [ARGUMENT]... A program that
# crashes may end with exit code 0 there once wine's debugger has shown the crash, so a program
# passes only when it also printed the test framework's closing count. One that fails says how it
# ended: one that ends while the framework holds its error output, as it does while a death test
# starts its child, leaves no other trace.
wine="$1"
shift
output=$(mktemp)
status_file=$(mktemp)
trap 'rm -f "$output" "$status_file"' EXIT
{
  "$wine" "$@" 2>&1
  echo "$?" >"$status_file"
} | tee "$output"
status=$(cat "$status_file")
if [ "$status" -eq 0 ] && ! grep -q '^\[==========\] .* ran\.' "$output"; then
  echo "the program ended with exit code 0 but without the closing count of its tests"
  exit 1
fi
[ "$status" -eq 0 ] || echo "the program ended with exit code $status"
exit "$status"
