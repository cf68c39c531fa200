#!/usr/bin/env bash
# scripts/check-floors.sh over small trees that hold the repository's docs/architecture.md and one
# file with one include each: the includes that the floors and the document's tables allow pass,
# every other one fails and is named by its file and line.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../.." && pwd)
check=$repository/scripts/check-floors.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | included | expected: pass, or a part of the fault's text
cases='
src/vexa/driver/a.cpp|viewcore/grab_view.h|pass
src/viewcore/toolkit/a.h|simpleviews/analog_view.h|is on a higher floor
src/frames/a.cpp|module/module.h|is on a higher floor
src/bridge/a.cpp|recording/record_file.h|share a floor
src/iidc/a.cpp|vexa/commands/integer_command.h|share a floor
src/specialline/sensor_camera.h|vexa/commands/integer_command.h|pass
src/specialline/a.cpp|vexa/driver/view.h|share a floor
src/iidc/usb/usb_view.h|iidc2/common/frame_footers.h|pass
src/iidc/a.h|iidc2/common/frame_footers.h|share a floor
src/linesensor/gen2iidc2/a.cpp|iidc2/regmap/registers.h|pass
src/linesensor/gen2iidc2/a.cpp|iidc2/gen1/view.h|share a floor
src/linesensor/gen1/a.cpp|simpleviews/fixed_sensor.h|share a floor
src/multiview/a.cpp|vexa/commands/integer_command.h|share a floor
src/viewcore/a.cpp|sim/host/zyra_host.h|includes nothing of sim/
src/newfamily/a.cpp|base/result.h|is on no floor
src/vexa/a.cpp|zyra/host.h|pass
examples/zyra-capture/a.cpp|zyra/host.h|pass
examples/zyra-capture/a.cpp|examples/zyra-capture/grab.h|pass
examples/zyra-capture/a.cpp|sim/host/zyra_host.h|pass
examples/zyra-capture/a.cpp|platform/text.h|an example includes only
examples/zyra-capture/a.cpp|viewcore/property.h|an example includes only
'

passed=0
failed=0
while IFS='|' read -r file included expected; do
  [ -n "$file" ] || continue
  tree=$work/tree$((passed + failed))
  mkdir -p "$tree/docs" "$tree/$(dirname "$file")"
  cp "$repository/docs/architecture.md" "$tree/docs/"
  printf '// two lines before\n#include <cstdint>\n#include "%s"\n' "$included" >"$tree/$file"
  output=$("$check" "$tree" 2>&1)
  status=$?
  if [ "$expected" = pass ]; then
    ok=$([ $status -eq 0 ] && echo yes || echo no)
  else
    ok=$([ $status -eq 1 ] && grep -qF "$file:3: includes \"$included\"" <<<"$output" &&
      grep -qF "$expected" <<<"$output" && echo yes || echo no)
  fi
  if [ "$ok" = yes ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $file including $included: expected $expected, got exit $status:"
    echo "$output"
  fi
done <<<"$cases"

# A tree without the document is refused, not passed.
mkdir -p "$work/bare/src/base"
if "$check" "$work/bare" >/dev/null 2>&1; then
  failed=$((failed + 1))
  echo "FAILED: a tree without docs/architecture.md passed"
else
  passed=$((passed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
