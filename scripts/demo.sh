#!/usr/bin/env bash
# Shows the module at work with the simulated bridge: scripts/demo.sh
# It builds the release products, registers the simulated bridge in a registry of its own, and runs
# the example host. Each step prints the command it runs and what the module answers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ ccache googletest libgtest-dev libgmock-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "${ZYRA_JOBS:-$(nproc)}" --target zyradig brgsim zyra-capture >/dev/null
bin=build/release/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bridge is found through the registry like any other; the module lies beside it.
cat >"$work/zyra.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Vantrel\ZYRA\Modules\sim]
"path"="brgsim.dll"
REG
export ZYRA_REGISTRY="$work/zyra.reg"

run() {
  echo "\$ zyra-capture $*"
  "$bin/zyra-capture" "$@"
}

run models
# Enumeration loads the bridge and asks it for its channels; the analog camera on the first one
# is camera 0.
export ZYRA_SIM_CAMERAS=analog
run list
run props 0
# A sequence of four frames; the newest goes to a picture file.
run grab 0 --frames 4 --out "$work/frame.pgm"
echo "frame.pgm: $(head -n 3 "$work/frame.pgm" | tr '\n' ' ')followed by 16-bit pixels, $(wc -c <"$work/frame.pgm") bytes"
