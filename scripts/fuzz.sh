#!/usr/bin/env bash
# Builds a fuzzing harness of tests/fuzz and runs it: scripts/fuzz.sh HARNESS SECONDS, or
# scripts/fuzz.sh all SECONDS for every harness, ZYRA_FUZZ_JOBS of them at once (default: half the
# cores). Each starts from its seeds in tests/fuzz/seeds/HARNESS and keeps what it finds in
# build/fuzz/corpus/HARNESS; a crash, a leak or an input that runs longer than ten seconds fails the
# run and leaves the input in build/fuzz/findings/HARNESS/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh HARNESS|all SECONDS" >&2
  exit 2
fi
seconds=$2
mapfile -t known < <(find tests/fuzz -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)
if [ "$1" = all ]; then
  harnesses=("${known[@]}")
elif printf '%s\n' "${known[@]}" | grep -qx -- "$1"; then
  harnesses=("$1")
else
  echo "no harness $1; there are: ${known[*]}" >&2
  exit 2
fi

scripts/ensure-packages.sh cmake ninja-build ccache clang-14 libclang-rt-14-dev googletest libgtest-dev libgmock-dev
cmake --preset fuzz >/dev/null
nice -n 10 cmake --build --preset fuzz -j "${ZYRA_JOBS:-$(nproc)}" --target "${harnesses[@]/#/fuzz_}"

# One harness, its output in build/fuzz/NAME.log.
run_harness() {
  local name=$1 corpus=build/fuzz/corpus/$1 findings=build/fuzz/findings/$1
  mkdir -p "$corpus" "$findings"
  build/fuzz/bin/"fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "tests/fuzz/seeds/$name" >"build/fuzz/$name.log" 2>&1
}

jobs=${ZYRA_FUZZ_JOBS:-$(($(nproc) / 2))}
[ "$jobs" -ge 1 ] || jobs=1
declare -A running=()
failed=()
# Waits for one run to end and notes whether it failed.
reap() {
  local pid
  wait -n -p pid "${!running[@]}" || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for name in "${harnesses[@]}"; do
  [ "${#running[@]}" -lt "$jobs" ] || reap
  run_harness "$name" &
  running[$!]=$name
done
while [ "${#running[@]}" -gt 0 ]; do reap; done

for name in "${harnesses[@]}"; do
  runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$name.log" | grep -o '[0-9]*$' || echo 0)
  echo "== fuzz $name: ${runs:-0} inputs in ${seconds} s"
done
if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    echo "== fuzz $name failed:"
    grep -a -A30 -m1 -E '^==[0-9]+==|runtime error|Timeout|out-of-memory|deadly signal' "build/fuzz/$name.log" | head -40
  done
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
