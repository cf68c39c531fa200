# The simulated models by family, with the first few names of each that give a camera, from the
# lines of `zyra-capture models`: a heading "# FAMILY (N)" for each family, then a line a model.
# scripts/demo.sh prints it, and the README shows what it prints.
/^# / {
  family = substr($0, 3); sub(/ \([0-9]+\)$/, "", family)
  order[++families] = family
  next
}
{
  ++count[family]; ++total
  if (index($0, "(no camera alone: ") > 0) next
  if (shown[family]++ < 3) names[family] = names[family] (shown[family] > 1 ? ", " : "") $1
}
END {
  printf "The simulated bridge offers %d models (zyra-capture models lists each with a line on it):\n", total
  for (i = 1; i <= families; ++i) {
    f = order[i]
    more = count[f] > 3 ? ", ..." : ""
    printf "%5d %s: %s%s\n", count[f], f, names[f], more
  }
}
