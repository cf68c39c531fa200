// The range of TEST PATTERN ADDITIONAL PARAMETER for each family of test patterns the camera
// offers (flat, horizontal gradation, vertical gradation, diagonal), kept in the family's own slot
// so that a camera offering only some families never gives one family another's range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zyra {

class iidc2regmap;

struct pattern_parameter {
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  double current = 0;  // within minimum and maximum
};

struct test_pattern_slots {
  static constexpr int32_t families = 4;
  uint32_t mask = 0;  // the camera's test-pattern capabilities, 0 without any
  std::array<std::optional<pattern_parameter>, families> slots{};
};

// Selects each offered family's pattern in turn and reads its parameter's range; leaves the last
// family selected, so the caller puts the camera's pattern back.
test_pattern_slots load_test_pattern_slots(iidc2regmap& regmap);

}  // namespace zyra
