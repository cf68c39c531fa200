#!/bin/sh
# Builds the benchmarks in release and runs them; ends with one line a row: name ratio target.
set -eu
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ libbenchmark-dev
build=build/bench
launcher=""
if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYRA_BUILD_BENCH=ON -DZYRA_BUILD_TESTS=OFF $launcher >/dev/null
cmake --build "$build" --target zyra_bench -j"${ZYRA_JOBS:-3}" >/dev/null
"$build/bin/zyra_bench" "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[0-9.]+$/ && $3 ~ /^[0-9.]+$/'
