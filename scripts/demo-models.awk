# The simulated models by family, with the first few names of each, from the lines of
# `zyra-capture models`: the full list runs to a line a model. A family is told by its description,
# or a direct camera by its name. scripts/demo.sh prints it, and the README shows what it prints.
$2 == "VEXA" { family = "VEXA serial-command cameras" }
$2 != "VEXA" && /GenICam/ { family = "GenICam line cameras" }
/USB camera/ { family = "USB feature cameras" }
/flat panel/ { family = "flat panels" }
/sensor that its bridge describes/ { family = "sensors their bridge describes" }
/second-generation line sensor/ { family = "command-set line sensors" }
/first-generation/ { family = "first-generation line sensors" }
/IEEE 1394/ { family = "IIDC cameras on IEEE 1394" }
/IIDC camera on USB 2/ { family = "IIDC cameras on USB 2" }
/features in the bridge/ { family = "cameras with their features in the bridge" }
$2 == "IIDC2" { family = "IIDC2 register cameras" }
/text-command|sensor-command|register-protocol|register dictionary/ { family = "special-purpose serial cameras" }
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
}
