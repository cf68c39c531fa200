// The line sensor's camera modes against the trigger properties they stand for, and the test
// patterns by kind: tables the camera defines, checked row by row.
#include <gtest/gtest.h>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace sm = propvalue::sensor_mode;
namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace pace = propvalue::pace_control_mode;
namespace enable = propvalue::trigger_enable_active;

// One row of the mode table. The designated initialisers leave unnamed members of `expected` at
// their defaults, and the loop compares all of them, so a member left out of a row still asserts
// something: the row for mode 8 also demands the default pace code and enable.
struct mode_case {
  int32_t mode;
  line_direction direction;
  sensor_class cls;
  trigger_settings expected;
};

TEST(gen1_trigger_modes, each_camera_mode_shows_its_trigger) {
  const mode_case cases[] = {
      // The free-running line: internal; a reverse line is an external edge, a stopped one a
      // synchronised readout.
      {0, line_direction::forward, sensor_class::line, {.sensorMode = sm::line, .source = src::internal}},
      {0,
       line_direction::reverse,
       sensor_class::tdi,
       {.sensorMode = sm::tdi, .source = src::external, .mode = 1, .active = act::edge}},
      {18,
       line_direction::stopped,
       sensor_class::tdi_paced,
       {.sensorMode = sm::tdi, .paceCode = pace::off, .source = src::external, .mode = 1, .active = act::syncreadout}},
      {1,
       line_direction::forward,
       sensor_class::tdi_paced,
       {.sensorMode = sm::tdi, .paceCode = pace::off, .source = src::external, .mode = 1, .active = act::edge}},
      {5,
       line_direction::stopped,
       sensor_class::tdi_paced,
       {.sensorMode = sm::tdi,
        .paceCode = pace::thinning,
        .source = src::external,
        .mode = 1,
        .active = act::syncreadout,
        .enableActive = enable::start}},
      // Mode 6: the software trigger starts the lines, and there is no trigger active.
      {6,
       line_direction::forward,
       sensor_class::tdi_paced,
       {.sensorMode = sm::tdi, .paceCode = pace::thinning, .source = src::software, .mode = 6}},
      {8, line_direction::forward, sensor_class::tdi, {.sensorMode = sm::area, .source = src::internal}},
      {10,
       line_direction::forward,
       sensor_class::tdi_paced,
       {.sensorMode = sm::area, .paceCode = pace::off, .source = src::software, .mode = 1}},
  };
  // Two rows share mode 0 and differ in direction and class, so the mode named in a failure's
  // trace does not single out the row. The values in the failed comparison do.
  for (const mode_case& each : cases) {
    // The last argument stays false for the whole table; the two checks after the loop pass true
    // for a camera that offers mode 18.
    const trigger_settings got = trigger_from_mode(each.mode, each.direction, each.cls, false);
    const trigger_settings& want = each.expected;
    SCOPED_TRACE(each.mode);
    EXPECT_EQ(got.sensorMode, want.sensorMode);
    EXPECT_EQ(got.paceCode, want.paceCode);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.active, want.active);
    EXPECT_EQ(got.enableActive, want.enableActive);
  }
  // Where the camera offers mode 18, the start enable is its own mode and every other is always.
  EXPECT_EQ(trigger_from_mode(18, line_direction::forward, sensor_class::line, true).enableActive, enable::start);
  // The table's forward row for mode 0 has the same mode, direction and class, but expects the
  // default enable. With the flag true the answer must be an explicit `always`.
  EXPECT_EQ(trigger_from_mode(0, line_direction::forward, sensor_class::line, true).enableActive, enable::always);
}

// The opposite direction to the test above, but not its exact inverse. Mode 10 is shown there with
// a software source, while here an internal source asks for it.
TEST(gen1_trigger_modes, the_trigger_properties_ask_for_their_camera_mode) {
  struct derive_case {
    int32_t sensor, pace, source, enable, mode;
  };
  // Several settings lead to one mode: thinning with an external or an internal source gives 5,
  // and only the software source gives 6. Mode 0 is also the answer where no special mode fits, as
  // for TDI with pace off and a software source, or with an interval pace.
  const derive_case cases[] = {
      {sm::area, pace::off, src::internal, 0, 10},     {sm::area, 0, src::internal, 0, 8},
      {sm::line, 0, src::internal, enable::start, 18}, {sm::line, 0, src::external, enable::always, 0},
      {sm::tdi, 0, src::internal, enable::start, 18},  {sm::tdi, pace::off, src::external, 0, 1},
      {sm::tdi, pace::off, src::software, 0, 0},       {sm::tdi, pace::thinning, src::external, 0, 5},
      {sm::tdi, pace::thinning, src::internal, 0, 5},  {sm::tdi, pace::thinning, src::software, 0, 6},
      {sm::tdi, pace::interval, src::external, 0, 0},
  };
  for (const derive_case& each : cases)
    EXPECT_EQ(derive_operating_mode(each.sensor, each.pace, each.source, each.enable), each.mode)
        << each.sensor << " " << each.pace << " " << each.source;
}

// Kinds go in pairs that share a selector: 2 and 3 both have selector 3, the even one plain and
// the odd one inverted. Kinds 1 and 12 lie on either side of the kinds that have a pattern and
// must give no code at all.
TEST(gen1_trigger_modes, a_test_pattern_kind_is_its_pattern_and_its_inverted_twin) {
  const struct {
    int32_t kind;
    std::optional<pattern_code> code;
  } cases[] = {
      {2, pattern_code{0, 3}}, {3, pattern_code{1, 3}},  {4, pattern_code{0, 0}}, {7, pattern_code{1, 1}},
      {8, pattern_code{0, 2}}, {11, pattern_code{1, 8}}, {1, std::nullopt},       {12, std::nullopt},
  };
  for (const auto& each : cases) {
    const std::optional<pattern_code> got = testpattern_code(each.kind);
    // This has to be an ASSERT: the lines below dereference both optionals, which is allowed only
    // when both hold a code.
    ASSERT_EQ(got.has_value(), each.code.has_value()) << each.kind;
    // Both are empty here, so the row has passed and there is nothing more to compare.
    if (!got) continue;
    EXPECT_EQ(got->inverted, each.code->inverted) << each.kind;
    EXPECT_EQ(got->selector, each.code->selector) << each.kind;
  }
}

}  // namespace
}  // namespace zyra
