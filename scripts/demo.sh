#!/usr/bin/env bash
# Shows the module at work with the simulated bridge: scripts/demo.sh
# It builds the release products, registers the simulated bridge in a registry of its own, and runs
# the example host. Each step prints the command it runs and what the module answers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ ccache googletest libgtest-dev libgmock-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "${ZYRA_JOBS:-$(nproc)}" --target zyradig brgsim zyra-capture >/dev/null
bin="$PWD/build/release/bin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bridge is found through the registry like any other; the module lies beside it.
cat >"$work/zyra.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Vantrel\ZYRA\Modules\sim]
"path"="brgsim.dll"
REG
export ZYRA_REGISTRY="$work/zyra.reg"
# The pictures and records land in the same scratch folder.
cd "$work"

# Shows each command as it would be typed, a word with a space in quotes.
run() {
  local shown="\$ zyra-capture" word
  for word in "$@"; do
    case "$word" in
      *" "*) shown+=" \"$word\"" ;;
      *) shown+=" $word" ;;
    esac
  done
  echo "$shown"
  "$bin/zyra-capture" "$@"
}

run models
# Enumeration loads the bridge and asks it for its channels, one camera a channel: the analog
# camera is camera 0, the USB camera, whose exposure time can be set, camera 1.
export ZYRA_SIM_CAMERAS=analog,usb13
run list
run props 0
# A sequence of four frames at 20 ms, recorded into a record file; the newest goes to a picture.
run grab 1 --set "EXPOSURE TIME=0.02" --frames 4 --out frame.pgm --record frames.zyimg
echo "frame.pgm: $(head -n 3 frame.pgm | tr '\n' ' ')followed by 16-bit pixels, $(wc -c <frame.pgm) bytes"
echo "frames.zyimg: $(wc -c <frames.zyimg) bytes"
