#!/usr/bin/env bash
# Fails on an include that breaks the floors of docs/architecture.md: a folder under src/ that
# includes a folder on a higher floor, or another folder of its own floor (on the family floor, a
# family that includes a part of another that the document's table of uses does not list), a
# folder under src/ that includes what lies beside the module, and an example that includes more
# than the public headers. The floors and the uses are read from the document itself.
# Usage: scripts/check-floors.sh [ROOT] (the repository by default).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
document=docs/architecture.md
[ -f "$document" ] || { echo "check-floors: no $document" >&2; exit 2; }

# "floor FOLDER N" for each folder of the floor table, "use FROM PART" for each row of the uses.
rules=$(awk '
  function paths(cell, kind, number,   rest, name) {
    rest = cell
    while (match(rest, /`[^`]+`/)) {
      name = substr(rest, RSTART + 1, RLENGTH - 2)
      if (kind == "floor") print "floor", name, number
      else if (kind == "use") print "use", from, name
      else print "example", name
      rest = substr(rest, RSTART + RLENGTH)
    }
  }
  /^\| *floor *\| *folder/ { table = "floor"; next }
  /^\| *family folder *\| *may use/ { table = "use"; next }
  /^\| *the example may include/ { table = "example"; next }
  /^\|/ && table != "" {
    split($0, cell, "|")
    if (cell[2] ~ /^ *-+ *$/) next
    if (table == "floor") { number = cell[2]; gsub(/ /, "", number); paths(cell[3], "floor", number) }
    else if (table == "use") { from = cell[2]; gsub(/[ `]/, "", from); print "from", from; paths(cell[3], "use") }
    else paths(cell[2], "example")
    next
  }
  { table = "" }
' "$document")
grep -q '^floor ' <<<"$rules" || { echo "check-floors: $document has no floor table" >&2; exit 2; }

# Every quoted include of the module's sources and of the examples, as "FILE:LINE:INCLUDED".
includes=$(find src examples -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' \
  -o -name '*.cpp' -o -name '*.cxx' \) -exec grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' {} + 2>/dev/null |
  sed -E 's/^([^:]+:[0-9]+:)[^"]*"([^"]*)".*/\1\2/' || true)

awk -v rules="$rules" '
  BEGIN {
    n = split(rules, row, "\n")
    for (i = 1; i <= n; ++i) {
      split(row[i], word, " ")
      if (word[1] == "floor") { name = word[2]; sub(/\/$/, "", name); floor[name] = word[3] + 0 }
      else if (word[1] == "from") { uses[word[2]] = uses[word[2]] "" }
      else if (word[1] == "use") { uses[word[2]] = uses[word[2]] " " word[3] }
      else if (word[1] == "example") { examples = examples " " word[2] }
    }
    beside["sim"] = beside["tests"] = beside["bench"] = beside["examples"] = 1
    family = floor["simpleviews"]
  }
  # Whether INCLUDED starts with one of the space-separated PREFIXES.
  function among(included, prefixes,   parts, count, i) {
    count = split(prefixes, parts, " ")
    for (i = 1; i <= count; ++i) if (index(included, parts[i]) == 1) return 1
    return 0
  }
  # Whether a row of the uses lets FILE (under src/) include INCLUDED.
  function listed(file, included,   from) {
    for (from in uses) {
      if (index(file, "src/" from) != 1) continue
      if (among(included, uses[from])) return 1
    }
    return 0
  }
  {
    split($0, at, ":")
    file = at[1]; line = at[2]; included = substr($0, length(file) + length(line) + 3)
    split(file, path, "/"); split(included, target, "/")
    top = target[1]
    if (path[1] == "examples") {
      if (top != "examples" && !among(included, examples))
        fault(file, line, included, "an example includes only the public headers and what the document lists")
      next
    }
    own = path[2]
    if (top in beside) { fault(file, line, included, "the module includes nothing of " top "/"); next }
    if (!(top in floor) || top == own) next
    if (!(own in floor)) { fault(file, line, included, "src/" own "/ is on no floor of the document"); next }
    if (floor[top] > floor[own]) fault(file, line, included, top "/ is on a higher floor than " own "/")
    else if (floor[top] == floor[own] && !(floor[own] == family && listed(file, included)))
      fault(file, line, included, top "/ and " own "/ share a floor, and the document lists no such use")
  }
  function fault(file, line, included, why) {
    printf "%s:%s: includes \"%s\": %s\n", file, line, included, why
    ++faults
  }
  END {
    if (faults > 0) {
      printf "check-floors: %d include(s) break the floors of docs/architecture.md\n", faults
      exit 1
    }
  }
' <<<"$includes"
