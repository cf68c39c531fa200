// The combined trigger type a line sensor writes: its master pulse and sequential trigger are only
// read back, so a write takes them as an external source and a NORMAL mode.
#include <gtest/gtest.h>

#include "iidc2/common/trigger_types.h"

namespace zyra {
namespace {

struct type_case {
  int32_t source;
  int32_t mode;
  int32_t active;
  int32_t type;
};

constexpr trigger_type_rule k_lineSensor{.pulseAndSequentialShownOnly = true};

TEST(line_trigger_types, each_combination_writes_its_combined_type) {
  const type_case cases[] = {
      {1, 1, 1, 1},   // internal, whatever the mode
      {1, 6, 2, 1},   //
      {2, 1, 1, 2},   // external edge
      {2, 1, 2, 3},   // external level
      {2, 1, 3, 4},   // external sync readout
      {2, 6, 2, 5},   // external start, whatever the activation
      {3, 1, 1, 16},  // software edge
      {3, 6, 1, 17},  // software start
      {3, 9, 1, 16},  // a sequential mode is written as NORMAL
      {2, 9, 2, 3},   //
      {4, 1, 1, 2},   // the master pulse is written as an external source
      {4, 1, 3, 4},   //
  };
  for (const type_case& each : cases) {
    EXPECT_EQ(combined_trigger_type(each.source, each.mode, each.active, k_lineSensor), each.type)
        << each.source << " " << each.mode << " " << each.active;
  }
}

// Other cameras keep their master-pulse and sequential types.
TEST(line_trigger_types, without_the_rule_the_pulse_and_sequence_keep_their_types) {
  EXPECT_EQ(combined_trigger_type(4, 1, 3, {}), 0x101);
  EXPECT_EQ(combined_trigger_type(3, 9, 1, {}), 0x12);
}

}  // namespace
}  // namespace zyra
