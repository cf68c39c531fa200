// The trigger values that the model's pattern slots offer in the present sensor mode, and the
// present mode letters shown as TRIGGER SOURCE, TRIGGER ACTIVE and TRIGGER MODE.
#include "vexa/features/trigger_modes.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace tmode = propvalue::trigger_mode;

const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-04",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-04", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = sim::vexa_value::letter, .letters = "NEP"},
                   {.name = "EMD", .value = "E", .kind = sim::vexa_value::letter, .letters = "ELS"}}};
  return model;
}

// Test patterns: "AMD" 'E' is the normal external mode, 'P' the PIV mode; "EMD" picks the active.
constexpr vexa_modepattern k_internal{.amd = 'N'};
constexpr vexa_modepattern k_edge{.amd = 'E', .emd = 'E'};
constexpr vexa_modepattern k_level{.amd = 'E', .emd = 'L'};
constexpr vexa_modepattern k_pivEdge{.amd = 'P', .emd = 'E'};
constexpr vexa_modepattern k_pivLevel{.amd = 'P', .emd = 'L'};

// A model family whose only internal mode is "AMD" 'N'.
constexpr int32_t k_familyAmdN = 12;

struct trigger_modes : vexa_view_fixture {
  trigger_modes() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-04", k_testType, ident_flag::cfg), nullptr));
    state().m_cmdAMD.allow_letters("NEP");
    state().m_cmdEMD.allow_letters("ELS");
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    state().m_modePatterns = {};
    state().m_family = k_familyAmdN;
  }
  ~trigger_modes() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  zyra_property& property(size_t index) { return *view->m_properties.device(index); }
  void offer(int slot, vexa_modepattern pattern) { state().m_modePatterns[static_cast<size_t>(slot)] = pattern; }
  void letters(char amd, char emd, int32_t trigger_state) {
    state().m_cmdAMD.store_value(amd);
    state().m_cmdEMD.store_value(emd);
    state().m_triggerState = trigger_state;
  }
  void in_sensor_mode(int32_t mode) {
    zyra_property& sensor = property(prop_index::sensor_mode);
    sensor.set_attribute(prop_attr::readable | prop_attr::writable);
    sensor.set_value(mode, 0, true);
  }
  std::vector<int32_t> list(size_t index) {
    const std::span<const int32_t> values = property(index).get_valuelist();
    return {values.begin(), values.end()};
  }
};

constexpr int32_t k_stateInternal = 1;
constexpr int32_t k_stateExternal = 3;
constexpr int32_t k_stateMasterPulse = 5;

TEST_F(trigger_modes, one_external_pattern_offers_its_source_and_active_only) {
  offer(0, k_internal);
  offer(5, k_edge);
  letters('N', 'E', k_stateInternal);
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(list(prop_index::trigger_source), (std::vector<int32_t>{src::internal, src::external}));
  EXPECT_EQ(list(prop_index::trigger_active), std::vector<int32_t>{act::edge});
  EXPECT_EQ(list(prop_index::trigger_mode), std::vector<int32_t>{tmode::normal});
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::internal);
  // The internal source takes no active.
  EXPECT_FALSE(property(prop_index::trigger_active).is_effective());
  EXPECT_FALSE(property(prop_index::trigger_active).is_writable());
}

TEST_F(trigger_modes, under_piv_the_actives_are_those_that_exist_with_piv) {
  offer(0, k_internal);
  offer(5, k_edge);
  offer(6, k_level);
  offer(9, k_pivEdge);
  offer(10, k_pivLevel);
  letters('P', 'E', k_stateExternal);  // mode code 9
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(list(prop_index::trigger_active), (std::vector<int32_t>{act::edge, act::level}));
  EXPECT_EQ(list(prop_index::trigger_mode), (std::vector<int32_t>{tmode::normal, tmode::piv}));
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::external);
  EXPECT_EQ(property(prop_index::trigger_mode).get_int(), tmode::piv);
  EXPECT_EQ(property(prop_index::trigger_active).get_int(), act::edge);
  EXPECT_TRUE(property(prop_index::trigger_active).is_effective());
}

TEST_F(trigger_modes, a_piv_pattern_alone_narrows_the_active_to_its_own) {
  offer(0, k_internal);
  offer(5, k_edge);
  offer(6, k_level);
  offer(9, k_pivEdge);
  letters('P', 'E', k_stateExternal);
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(list(prop_index::trigger_active), std::vector<int32_t>{act::edge});
  EXPECT_EQ(property(prop_index::trigger_active).get_attribute().has(prop_attr::writable), false);
}

TEST_F(trigger_modes, the_master_pulse_source_offers_normal_and_edge_only) {
  offer(0, k_internal);
  offer(5, k_edge);
  offer(9, k_pivEdge);
  offer(63, vexa_modepattern{.amd = 'E', .emd = 'S'});
  state().m_featureOptions.set(feature_option::esc_p_master_pulse);
  state().m_cmdPMD.allow_letters("NS");
  letters('E', 'S', k_stateMasterPulse);  // mode code 19
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::master_pulse);
  // What can start the pulse (the internal slot 0, the external slots 5 and 9), and the pulse.
  EXPECT_EQ(list(prop_index::trigger_source), (std::vector<int32_t>{src::internal, src::external, src::master_pulse}));
  EXPECT_EQ(list(prop_index::trigger_mode), std::vector<int32_t>{tmode::normal});
  EXPECT_EQ(list(prop_index::trigger_active), std::vector<int32_t>{act::edge});
}

TEST_F(trigger_modes, a_code_without_mode_keeps_a_valid_mode_value) {
  offer(0, k_internal);
  offer(5, k_edge);
  offer(8, vexa_modepattern{.amd = 'E', .emd = 'S'});
  letters('E', 'S', k_stateExternal);  // mode code 8: external start
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(property(prop_index::trigger_mode).get_int(), tmode::start);
  letters('N', 'E', k_stateInternal);  // mode code 2 names no mode
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::internal);
  EXPECT_EQ(property(prop_index::trigger_mode).get_int(), tmode::start);
}

TEST_F(trigger_modes, split_view_offers_the_burst_mode_with_the_software_source) {
  offer(48, k_internal);
  offer(53, k_level);  // software edge; its letters differ from the present ones
  offer(62, k_edge);
  in_sensor_mode(propvalue::sensor_mode::split_view);
  state().m_triggerState = 4;  // software: the mode code of slot 62 is 64
  state().m_cmdAMD.store_value('E');
  state().m_cmdEMD.store_value('E');
  update_triggermode_properties(view->context(), true, true);
  EXPECT_EQ(state().get_modecode(), 64);
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::software);
  // Slot 62 offers the external source, and the burst mode with the software one.
  EXPECT_EQ(list(prop_index::trigger_source), (std::vector<int32_t>{src::internal, src::external, src::software}));
  EXPECT_EQ(list(prop_index::trigger_mode), (std::vector<int32_t>{tmode::normal, tmode::shiftroi_burst}));
}

TEST_F(trigger_modes, both_flags_clear_change_nothing) {
  offer(0, k_internal);
  offer(5, k_edge);
  property(prop_index::trigger_source).clear_valuelist();
  update_triggermode_properties(view->context(), false, false);
  EXPECT_TRUE(list(prop_index::trigger_source).empty());
}

TEST_F(trigger_modes, the_grabber_is_told_how_frames_start) {
  offer(0, k_internal);
  offer(14, vexa_modepattern{.amd = 'E', .emd = 'L'});
  letters('E', 'L', 4);  // software edge, mode code 13
  channel.setValues.clear();
  update_triggermode_properties(view->context(), true, false);
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::software);
  EXPECT_EQ(channel.last_set(GRABITEM_ACQUISITION_COMMAND), 1);
  channel.setValues.clear();
  letters('N', 'E', k_stateInternal);
  update_triggermode_properties(view->context(), true, false);
  EXPECT_FALSE(channel.last_set(GRABITEM_ACQUISITION_COMMAND).has_value());
  state().m_softwareStartMode = 1;
  update_triggermode_properties(view->context(), true, false);
  EXPECT_EQ(channel.last_set(GRABITEM_ACQUISITION_COMMAND), 1);
}

}  // namespace
}  // namespace zyra
