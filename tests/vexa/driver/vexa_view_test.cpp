// Opening a VEXA view: the checks before anything is sent, the read-back of every command with the
// grabber's reply switch around it, and the first pass over the feature groups.
#include <gtest/gtest.h>

#include "vexa_view_fixture.h"

namespace zyra {
namespace {

// SHT starts at 100 on the simulated camera, and the open test sets a default of 50, so a "50"
// read back there can only come from a write. The model is a function-local static: it is built on
// the first call, and each fixture made from it refers to the same object.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{.model = "Z6199-01",
                                     .firmware = "1.00",
                                     .commands = {{.name = "CAI T", .value = "Z6199-01", .readOnly = true},
                                                  {.name = "VER", .value = "1.00", .readOnly = true},
                                                  {.name = "CFG", .value = "0", .readOnly = true},
                                                  {.name = "LTV", .value = "4.01", .readOnly = true},
                                                  {.name = "SHT", .value = "100"},
                                                  {.name = "AMD", .value = "N"}}};
  return model;
}

// A feature group that records the bits of each update.
class recording_group : public feature_group {
 public:
  // Answers ZYRA_OK after keeping a copy of the bits, so the open runs on as it would with a
  // working group and the test can look at the passes afterwards.
  result update(const group_changes& changes) override {
    updates.push_back(changes);
    return ZYRA_OK;
  }
  result set(zyra_property&, int32_t, double) override { return ZYRA_OK; }
  result read(zyra_property&, int32_t) override { return ZYRA_OK; }
  std::vector<group_changes> updates;
};

struct vexa_view_open : vexa_view_fixture {
  vexa_view_open() : vexa_view_fixture(camera_model()) {}

  // Uses EXPECT_TRUE because an ASSERT macro returns without a value, which does not compile in a
  // function that returns a reference. A failed identification is therefore reported, and the test
  // still runs on with the view.
  test_vexa_view& identified_view() {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", k_testType, ident_flag::cfg), nullptr));
    return v;
  }
  // Filters the grabber's record of item writes down to the reply switch and keeps their order. A
  // result of {1, 0} therefore means switched on once, then off once, with no further write to
  // that item.
  std::vector<int32_t> switch_item_sets() const {
    std::vector<int32_t> sets;
    for (const auto& [item, value] : channel.setValues) {
      if (item == GRABITEM_010011A1) sets.push_back(value);
    }
    return sets;
  }
};

TEST_F(vexa_view_open, a_camera_in_its_configuration_mode_is_not_opened) {
  test_vexa_view& v = identified_view();
  // The mode is placed in the view's copy of CFG, while the simulated camera still answers 0. The
  // unchanged log size below shows that the refusal comes before the first command goes out.
  v.camera().m_cmdCFG.store_value(1);
  const size_t sent = camera.log().size();
  EXPECT_EQ(v.open(nullptr).code(), ZYRAERR_CAMERACONFIGMODE);
  EXPECT_EQ(camera.log().size(), sent);
}

TEST_F(vexa_view_open, a_firmware_level_other_than_the_model_needs_fails_and_restores_the_grabber) {
  test_vexa_view& v = identified_view();
  cmd_text& ltv = v.camera().m_cmdLTV;
  ltv.m_state.set(cmd_state::readable);
  // The simulated camera reports LTV 4.01, so a needed level of 4.02 cannot match. The mismatch
  // comes to light with the switch already on, which is why the error path too must write the 0
  // and put the reply timeout mode back to 1.
  ltv.set_default("4.02");
  v.camera().m_replyTimeoutMode = 1;
  EXPECT_EQ(v.open(nullptr).code(), ZYRAERR_FIRMWARELEVEL);
  EXPECT_EQ(switch_item_sets(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(v.camera().m_replyTimeoutMode, 1);
}

TEST_F(vexa_view_open, the_open_reads_every_command_back_and_updates_every_group_once_with_all_bits) {
  test_vexa_view& v = identified_view();
  v.camera().m_cmdSHT.set_range(1, 1000, 1, 50);
  auto group = std::make_unique<recording_group>();
  // The reference is taken before the pointer is moved. Moving a unique_ptr leaves the object
  // where it is, so the reference stays good while the view holds the group.
  recording_group& exposure = *group;
  v.groups().install(feature_slot::exposure, std::move(group));
  ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  EXPECT_EQ(camera.value("SHT"), "50");  // a writable command gets its default
  EXPECT_EQ(switch_item_sets(), (std::vector<int32_t>{1, 0}));
  ASSERT_FALSE(exposure.updates.empty());
  EXPECT_EQ(exposure.updates.front().values.value(), 0x4u);
  EXPECT_EQ(exposure.updates.front().attributes.value(), 0x4u);
  v.close(false).ignore();
}

TEST_F(vexa_view_open, capture_preparation_sends_what_setters_left_pending) {
  test_vexa_view& v = identified_view();
  v.camera().m_cmdAMD.allow_letters("NE");
  ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  v.commands().store_command_char(v.camera().m_cmdAMD, 'E');
  EXPECT_EQ(camera.value("AMD"), "N");
  v.setup_capture(1, 1).ignore();  // what the grabber makes of the rest is the grabber view's
  EXPECT_EQ(camera.value("AMD"), "E");
  v.close(false).ignore();
}

TEST_F(vexa_view_open, candidate_values_round_on_the_camera_s_grids) {
  test_vexa_view& v = identified_view();
  cmd_time& delay = v.camera().m_cmdATD;
  // On a grid of 0.001 the value 0.0104 lies at 10.4 steps. The expected 0.011 is step 11, so the
  // delay is rounded up; rounding to the nearest step would give 0.010.
  delay.set_range(0, 1, 0.001);
  delay.m_state.set(cmd_state::readable).set(cmd_state::writable);
  zyra_property* trigger_delay = v.m_properties.device(prop_index::trigger_delay);
  ASSERT_NE(trigger_delay, nullptr);
  double value = 0.0104;
  EXPECT_EQ(v.query_propertyvalue(trigger_delay, value, 0).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value, 0.011);
  // No timing model: no exposure is valid.
  value = 0.01;
  EXPECT_EQ(v.query_propertyvalue(v.m_properties.device(prop_index::exposure_time), value, 0).code(),
            ZYRAERR_INVALIDVALUE);
}

// Two camera types with a border of 4 pixels around the area they read, one without a sensor.
void setup_bordered_camera(vexa_camstate& camera) {
  setup_test_camera(camera);
  camera.m_margin = 4;
}
void setup_bordered_sensorless_camera(vexa_camstate& camera) {
  // Unlike the row above, this one does not call setup_test_camera, so the camera gets a channel
  // mask and a border but no sensor size.
  camera.m_channelMask = 0x1;
  camera.m_margin = 4;
}
constexpr model_setup_row k_borderedSetups[] = {{.type = k_testType, .setup = setup_bordered_camera},
                                                {.type = k_accessoryType, .setup = setup_bordered_sensorless_camera}};

TEST_F(vexa_view_open, a_camera_that_names_no_sensor_has_no_frame_whatever_border_it_adds) {
  for (const auto& [type, sized] : {std::pair{k_testType, true}, std::pair{k_accessoryType, false}}) {
    test_vexa_view& v = make_view();
    v.use_setup_rows(k_borderedSetups);
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", type, ident_flag::cfg), nullptr));
    ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
    subarraylimits limits{};
    frameregion full{};
    frameregion region{};
    // The border of 4 is the same in both rounds, so the sensor alone decides the answer. If a
    // border counted as a size, the accessory type would report a frame made of nothing but its
    // margin.
    EXPECT_EQ(v.calc_binned_regions(limits, full, region), sized) << type;
    v.close(false).ignore();
  }
}

}  // namespace
}  // namespace zyra
