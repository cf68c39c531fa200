#!/usr/bin/env bash
# Checks that files compile from their own includes, without the precompiled headers that the
# builds put in front of them and without the other files of a test program's batch: each C and C++
# file of the release configuration is parsed once, and nothing is generated.
# scripts/check-includes.sh [FILE]... (no file: every file of the tree)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ googletest libgtest-dev libgmock-dev

jobs="${ZYRA_JOBS:-$(nproc)}"
build=build/includes
cmake --preset release -B "$build" -DZYRA_PCH=OFF -DZYRA_UNITY=OFF -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= \
  >/dev/null

# The files asked for, as the compilation database names them; every file when none is named.
wanted=()
for file in "$@"; do wanted+=(-e "-c $PWD/$file\$"); done
[ ${#wanted[@]} -gt 0 ] || wanted=(-e .)

# One command a line from the compilation database, run in the build folder, its output and
# dependency file dropped for a parse alone.
cd "$build"
sed -n 's/^  "command": "\(.*\)",$/\1/p' compile_commands.json |
  sed -e 's/\\\\/\x01/g' -e 's/\\"/"/g' -e 's/\x01/\\/g' \
    -e 's/ -MD -MT [^ ]* -MF [^ ]*//' -e 's/ -o [^ ]* / -fsyntax-only /' |
  { grep "${wanted[@]}" || true; } |
  tr '\n' '\0' |
  xargs -0 -r -P "$jobs" -n 1 sh -c 'eval "$0"' ||
  { echo "a file does not compile from its own includes" >&2; exit 1; }
echo "the files compile from their own includes"
