#!/usr/bin/env bash
# Shows the module at work with the simulated bridge: scripts/demo.sh
# It builds the release products, registers the simulated bridge in a registry of its own and runs
# the example host, printing each command as it would be typed and what the module answers. The
# registry, the picture and the record stay in build/demo/, and the last line printed lets a user go
# on by hand from the project's folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ ccache googletest libgtest-dev libgmock-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "${ZYRA_JOBS:-$(nproc)}" --target zyradig brgsim zyra-capture >/dev/null
bin=build/release/bin
demo=build/demo

# The bridge is found through the registry like any other; the module lies beside it.
mkdir -p "$demo"
rm -f "$demo/frame.pgm" "$demo/frames.zyimg"
cat >"$demo/zyra.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Vantrel\ZYRA\Modules\sim]
"path"="brgsim.dll"
REG
export ZYRA_REGISTRY="$PWD/$demo/zyra.reg"
export PATH="$PWD/$bin:$PATH"

# Shows each command as it would be typed, a word with a space in quotes.
run() {
  local shown="\$" word
  for word in "$@"; do
    case "$word" in
      *" "*) shown+=" \"$word\"" ;;
      *) shown+=" $word" ;;
    esac
  done
  echo "$shown"
  "$@"
}

# The simulated models by family, with the first few names of each: the full list runs to a line a
# model. A family is told by its description, or a direct camera by its name.
summarise_models() {
  awk '
    $2 == "VEXA" { family = "VEXA serial-command cameras" }
    $2 != "VEXA" && /GenICam/ { family = "GenICam line cameras" }
    $2 == "IIDC2" { family = "IIDC2 register cameras" }
    /USB camera/ { family = "USB feature cameras" }
    $1 ~ /^direct/ { family = "direct grabber cameras" }
    !family { family = "other simulated cameras" }
    {
      if (!(family in count)) order[++families] = family
      if (count[family]++ < 3) names[family] = names[family] (count[family] > 1 ? ", " : "") $1
      ++total; family = ""
    }
    END {
      printf "The simulated bridge offers %d models (zyra-capture models lists each with a line on it):\n", total
      for (i = 1; i <= families; ++i) {
        f = order[i]
        more = count[f] > 3 ? ", ..." : ""
        printf "%5d %s: %s%s\n", count[f], f, names[f], more
      }
    }'
}

zyra-capture models | summarise_models
# Enumeration loads the bridge and asks it for its channels, one camera a channel: the analog
# camera is camera 0, the USB camera, whose exposure time can be set, camera 1.
echo "\$ export ZYRA_SIM_CAMERAS=analog,usb13"
export ZYRA_SIM_CAMERAS=analog,usb13
run zyra-capture list
run zyra-capture props 0
# A sequence of four frames at 20 ms, recorded into a record file; the newest goes to a picture.
run zyra-capture grab 1 --set "EXPOSURE TIME=0.02" --frames 4 --out "$demo/frame.pgm" --record "$demo/frames.zyimg"
echo "The registry $demo/zyra.reg, the picture and the record stay. To go on by hand from this folder:"
# Printed as it is to be typed: the shell that reads it expands $PWD there.
echo 'export ZYRA_REGISTRY="$PWD/build/demo/zyra.reg" ZYRA_SIM_CAMERAS=analog,usb13 PATH="$PWD/build/release/bin:$PATH"'
