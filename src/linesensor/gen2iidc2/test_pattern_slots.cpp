#include "linesensor/gen2iidc2/test_pattern_slots.h"

#include "iidc2/regmap/register_map.h"

namespace zyra {
namespace {

// Each family's capability bit and the camera pattern type that selects it, in slot order.
struct family_row {
  uint32_t cap;
  int32_t type;
};
constexpr std::array<family_row, test_pattern_slots::families> k_families = {{
    {0x2, 2},   // flat
    {0x4, 4},   // horizontal gradation
    {0x8, 6},   // vertical gradation
    {0x10, 8},  // diagonal
}};

}  // namespace

test_pattern_slots load_test_pattern_slots(iidc2regmap& regmap) {
  test_pattern_slots out;
  const std::optional<uint32_t> caps = regmap.get_test_pattern_caps();
  if (!caps) return out;
  out.mask = *caps;
  if (!regmap.has_test_pattern_parameter()) return out;
  for (size_t slot = 0; slot < k_families.size(); ++slot) {
    if ((*caps & k_families[slot].cap) == 0) continue;
    if (!regmap.set_test_pattern(k_families[slot].type)) continue;
    const std::optional<iidc2rangeinfo> range = regmap.get_test_pattern_parameter_range();
    if (!range) continue;
    // The map orders the limits and holds the current value within them.
    out.slots[slot] = pattern_parameter{range->minimum, range->maximum, range->step, range->value};
  }
  return out;
}

}  // namespace zyra
