#!/usr/bin/env bash
# Builds the module and runs its tests: scripts/test.sh [release|clang|asan|tsan|windows]...
# The default is release; clang builds as release does with the other compiler; asan also checks
# for undefined behaviour; windows cross-compiles the DLL and runs the tests under wine. Products
# land in build/<preset>/bin/. ZYRA_PCH=OFF builds without precompiled headers, ZYRA_UNITY=OFF
# compiles each test file alone.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release)
needs_windows=false
needs_clang=false
needs_bench=false
for preset in "${presets[@]}"; do
  case "$preset" in
    release) ;;
    asan | tsan) needs_bench=true ;;
    clang) needs_clang=true ;;
    windows) needs_windows=true ;;
    *) echo "usage: scripts/test.sh [release|clang|asan|tsan|windows]..." >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++ ccache googletest libgtest-dev libgmock-dev)
$needs_clang && packages+=(clang-14)
# The sanitized builds run the benchmarks' own checks.
$needs_bench && packages+=(libbenchmark-dev)
$needs_windows && packages+=(g++-mingw-w64-x86-64-posix wine wine64)
scripts/ensure-packages.sh "${packages[@]}"

jobs="${ZYRA_JOBS:-$(nproc)}"

# One wine server for all test processes, so that each starts in a tenth of a second; its own
# output must not hold the test runner's pipes open. It starts before the prefix is made ready, since
# the first wine program would start a server of its own that ends soon after it. Each checkout has a
# wine prefix of its own, since named pipes and mutexes are shared by every process of a prefix.
wine_started=false
start_wine() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}"
  mkdir -p "$WINEPREFIX"
  wine_started=true
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot --init >/dev/null 2>&1 || true
}

# The lasting wine server ends with the test run that uses it, and, should the script end early,
# with the script: it never stays behind. So do the prefixes of the parts of the long test
# programs, whose test fixtures end and remove them unless the run was cut short. A server that
# does not end within a minute of being told is not waited for longer.
stop_wine() {
  if $wine_started; then
    wineserver -k >/dev/null 2>&1 || true
    for prefix in build/windows/wine-prefixes/*/; do
      [ -d "$prefix" ] || continue
      { WINEPREFIX="$PWD/$prefix" wineserver -k; WINEPREFIX="$PWD/$prefix" timeout 60 wineserver -w; } >/dev/null 2>&1 || true
      rm -rf "$prefix"
    done
    wine_started=false
  fi
}

# Each preset's tests run while the next preset builds: a build takes every core for a while, a test
# run mostly waits on a few long cases at its end. The builds run at a lower priority, so that the
# tests keep their pace. Each test run writes build/<preset>/ctest.log, shown once it has ended.
runs=()
# A build that fails ends the script only once the test runs already started have ended.
trap 'wait; stop_wine' EXIT
for preset in "${presets[@]}"; do
  echo "== $preset: build"
  cmake --preset "$preset" -DZYRA_PCH="${ZYRA_PCH:-ON}" ${ZYRA_UNITY:+-DZYRA_UNITY="$ZYRA_UNITY"} >/dev/null
  nice -n 10 cmake --build --preset "$preset" -j "$jobs"
  [ "$preset" = windows ] && start_wine
  # Each of the thread sanitizer's test processes keeps several threads busy at many times their
  # pace: half as many of them at once keep their captures within their waits.
  test_jobs="$jobs"
  [ "$preset" = tsan ] && test_jobs=$(((jobs + 1) / 2))
  ctest --preset "$preset" -j "$test_jobs" >"build/$preset/ctest.log" 2>&1 &
  runs+=("$preset:$!")
done

# What went wrong in each failed test of a run, from its full log: the case that was running, each
# failure with the lines that explain it, and the text a failing child process left; a few lines a
# test, so that all of them show at the end of a long log.
digest_lines=12
digest_width=300
failure_digest() {
  local log="build/$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk -v keep="$digest_lines" -v width="$digest_width" '
    function note(text) { if (count < keep) { lines = lines "  " substr(text, 1, width) "\n"; ++count } }
    / Testing: / { name = $NF; lines = ""; count = 0; running = ""; after = 0 }
    /^\[ RUN      \]/ { running = $0 }
    after > 0 { note($0); --after; next }
    /: Failure$|^the error output it held:$/ { note($0); after = 3; next }
    /^ *Result: |^ *Exited with|^\[  DEATH   \]|^\[  FAILED  \]|hangs|^the program ended with/ { note($0) }
    /^Test Failed\./ { printf "%s, the last case to start %s\n%s", name, running, lines }
  ' "$log"
}

# What each test program covers, by its name in ctest; a program split into parts runs as
# NAME.0, NAME.1, ...
covers() {
  case "$1" in
    base) echo "results and texts, tracing, threads and sync objects, registry, XML, INI, options, model tables" ;;
    bridge) echo "bridge libraries, the loader chain, the grab object and the models a bridge names" ;;
    discovery) echo "enumeration, camera slots and pairs, the table of driver factories" ;;
    flatpanel) echo "flat panels and the sensors their bridge describes: commands, models, exposure, frame gate" ;;
    frames) echo "image formats and regions, frame buffers, time stamp and frame rings, the frame copier" ;;
    iidc) echo "IIDC cameras on IEEE 1394 and USB 2: identification, feature groups, capture" ;;
    iidc2) echo "IIDC2 register cameras: register map, feature loading, operations" ;;
    imageops) echo "dark, shading and defect corrections, their calibration data and kernels" ;;
    linesensor_gen1) echo "first-generation line sensors and the cameras with their features in the bridge" ;;
    linesensor_gen2base) echo "the second-generation line sensors' shared base" ;;
    linesensor_gen2cmd) echo "command-set line sensors: commands, probe, readouts, calibrations" ;;
    linesensor_gen2iidc2) echo "IIDC2 line sensors on CoaXPress and USB 3: open, timing, modes, triggers, calibrations" ;;
    multiview) echo "combined cameras: pairing, merged properties, the frame synchroniser, combined frames" ;;
    module) echo "zyraproc, the module and camera objects, init options, last errors, buffers, waits, records" ;;
    platform) echo "the operating-system layer: files, libraries, memory, pipes, processes, registry, threads" ;;
    recording) echo "record files: layout, blocks, queue, writer, sessions" ;;
    check_floors) echo "scripts/check-floors.sh refuses an include that breaks the floors of docs/architecture.md" ;;
    simpleviews) echo "analog, direct, file playback, USB feature and GenICam cameras" ;;
    specialline) echo "special-purpose serial cameras: text, sensor, register and dictionary protocols" ;;
    system) echo "the built module through zyraproc with the simulated bridge: every family, faults, hosts, zyra-capture" ;;
    vexa) echo "VEXA serial-command cameras: commands, setups, features, timing models, driver" ;;
    viewcore) echo "the property model, change groups, camera view bases, capture workers, frame information" ;;
    *) echo "not described here: add it to scripts/test.sh" ;;
  esac
}
describe_programs() {
  local preset=$1 name shown=" "
  echo "== what each test program covers"
  while read -r name; do
    name=${name%.*}
    case "$shown" in *" $name "*) continue ;; esac
    shown+="$name "
    printf '%-20s %s\n' "$name" "$(covers "$name")"
  done < <(ctest --preset "$preset" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
}

failed=()
for run in "${runs[@]}"; do
  preset=${run%%:*}
  status=0
  wait "${run#*:}" || status=$?
  # The wine server of the test run ends with it, and with it the programs it keeps.
  [ "$preset" != windows ] || stop_wine
  echo "== $preset: tests"
  cat "build/$preset/ctest.log"
  [ "$status" -eq 0 ] || failed+=("$preset")
done
# The digests are read before the programs are listed: a listing by ctest writes its own empty
# LastTest.log over the one of the run.
digests=""
for preset in "${failed[@]}"; do
  digests+="== $preset: what failed"$'\n'"$(failure_digest "$preset")"$'\n'
done
describe_programs "${presets[0]}"
if [ ${#failed[@]} -gt 0 ]; then
  printf '%s' "$digests"
  echo "tests failed: ${failed[*]}" >&2
  exit 1
fi
