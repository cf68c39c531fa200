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
# Enumeration loads the bridge and asks it for its channels. A camera kind whose driver is not
# built gives no camera, and the host hears why.
if ! run list; then
  echo "(no camera driver is built yet)"
fi
