// The trigger of the simulated line camera, whose trigger features are kept per selector entry and
// which switches the partner of a selector off by itself.
#include "simpleviews/genicam/trigger_features.h"

#include "genicam_fixture.h"

namespace zyra {
namespace {

// Each test gets a fresh camera with its trigger lines already loaded. The state ties the calls
// together: it holds the selector entry that carries the line trigger and the tables that map
// source names to connector numbers.
class genicam_trigger : public test::genicam_camera {
 protected:
  void SetUp() override { genicam_load_trigger_lines(m_grabber, m_state); }
  // "?" equals neither "On" nor "Off", so a selector entry without a mode fails the comparison
  // instead of throwing on an empty optional.
  std::string mode_of(const char* selector) { return m_device.trigger_text(selector, "TriggerMode").value_or("?"); }

  genicam_trigger_state m_state;
};

TEST_F(genicam_trigger, external_edge_and_syncreadout_switch_their_selector_on) {
  ASSERT_EQ(genicam_apply_trigger(m_grabber, m_state, trigger_code::source_external, trigger_code::active_edge).code(),
            ZYRA_OK);
  // The successful apply also records its selector in the state. Later polarity, divider and
  // connector calls work under that entry.
  EXPECT_EQ(text_of(m_state.selector), "LineStart");
  EXPECT_EQ(mode_of("LineStart"), "On");
  int32_t source = 0, mode = 0, active = 0;
  genicam_get_trigger_mode(m_grabber, source, mode, active);
  EXPECT_EQ(source, trigger_code::source_external);
  EXPECT_EQ(active, trigger_code::active_edge);

  ASSERT_EQ(
      genicam_apply_trigger(m_grabber, m_state, trigger_code::source_external, trigger_code::active_syncreadout).code(),
      ZYRA_OK);
  EXPECT_EQ(text_of(m_state.selector), "ExposureEnd");
  EXPECT_EQ(mode_of("LineStart"), "Off");  // the camera's own switching
  genicam_get_trigger_mode(m_grabber, source, mode, active);
  EXPECT_EQ(active, trigger_code::active_syncreadout);
}

TEST_F(genicam_trigger, internal_turns_off_every_line_selector_and_leaves_the_enable_trigger) {
  // The enable trigger lives under "FrameBurstStart", in the same camera feature as the line
  // triggers but under another selector entry. Switching it on first shows that choosing the
  // internal source does not touch it.
  ASSERT_TRUE(genicam_set_enable_active(m_grabber, trigger_code::enable_burst));
  ASSERT_TRUE(genicam_set_trigger_mode(m_grabber, trigger_code::source_external, trigger_code::active_edge));
  const auto before = m_state.selector;
  // A selector that refuses is passed over.
  m_device.fail_write("TriggerSelector", 1);
  // The result is OK although one selector refused, so success here does not prove that every line
  // trigger is off.
  EXPECT_EQ(genicam_apply_trigger(m_grabber, m_state, trigger_code::source_internal, 0).code(), ZYRA_OK);
  EXPECT_EQ(mode_of("FrameBurstStart"), "On");
  // Internal needs no selector of its own, so the state keeps the one chosen last.
  EXPECT_EQ(m_state.selector, before);
  // LineStart was the refused selector: it stays on. Internal comes back once it is off too.
  EXPECT_EQ(mode_of("LineStart"), "On");
  EXPECT_EQ(genicam_apply_trigger(m_grabber, m_state, trigger_code::source_internal, 0).code(), ZYRA_OK);
  EXPECT_EQ(mode_of("LineStart"), "Off");
  int32_t source = 0, mode = 0, active = 0;
  genicam_get_trigger_mode(m_grabber, source, mode, active);
  EXPECT_EQ(source, trigger_code::source_internal);
}

TEST_F(genicam_trigger, an_unusable_active_or_a_refused_write_is_an_invalid_parameter) {
  // An edge trigger would choose "LineStart". Starting from "ExposureEnd" lets the check below
  // tell whether the refused choice leaked into the state.
  set_text(m_state.selector, "ExposureEnd");
  // 2 is not among the active values the camera offers, which are 1 and 3.
  EXPECT_EQ(genicam_apply_trigger(m_grabber, m_state, trigger_code::source_external, 2).code(), ZYRAERR_INVALIDPARAM);
  m_device.fail_write("TriggerMode", 1);
  EXPECT_EQ(genicam_apply_trigger(m_grabber, m_state, trigger_code::source_external, trigger_code::active_edge).code(),
            ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(text_of(m_state.selector), "ExposureEnd");  // a refused choice does not carry the trigger
  EXPECT_FALSE(genicam_set_trigger_mode(m_grabber, trigger_code::source_external, 5));
}

TEST_F(genicam_trigger, mode_values_offer_what_the_selectors_take) {
  intset sources, modes, actives;
  ASSERT_TRUE(genicam_trigger_mode_values(m_grabber, sources, modes, actives));
  EXPECT_EQ(std::vector<int32_t>(sources.values().begin(), sources.values().end()), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(std::vector<int32_t>(actives.values().begin(), actives.values().end()), (std::vector<int32_t>{1, 3}));
  // A camera whose "TriggerMode" cannot be switched off has no internal trigger.
  m_device.set_entries("TriggerMode", {{"On", "On"}});
  // New sets keep the values of the first call from mixing with this answer, where only the
  // external source, 2, may remain.
  intset s2, m2, a2;
  ASSERT_TRUE(genicam_trigger_mode_values(m_grabber, s2, m2, a2));
  EXPECT_EQ(std::vector<int32_t>(s2.values().begin(), s2.values().end()), (std::vector<int32_t>{2}));
}

TEST_F(genicam_trigger, connectors_come_from_display_names_and_only_line0_and_line1_are_offered) {
  EXPECT_EQ(text_of(m_state.triggerLines[0].name), "Line0");
  EXPECT_EQ(m_state.triggerLines[0].value, 2);  // BNC
  EXPECT_EQ(m_state.triggerLines[1].value, 3);  // Multi
  EXPECT_EQ(m_state.triggerLines[2].value, 4);  // SMA
  // The enable lines have connector numbers of their own: the first row is 5 here, while the first
  // trigger line is 2.
  EXPECT_EQ(m_state.enableLines[0].value, 5);
  EXPECT_EQ(m_state.enableLines[2].value, 8);

  // The connector calls below act under the selector in the state, so an external edge trigger is
  // applied first to make that "LineStart".
  ASSERT_EQ(genicam_apply_trigger(m_grabber, m_state, trigger_code::source_external, trigger_code::active_edge).code(),
            ZYRA_OK);
  intset values;
  ASSERT_TRUE(genicam_trigger_connector_values(m_grabber, m_state, values));
  // The third row has a connector too, 4, but it is left out of the values offered.
  EXPECT_EQ(std::vector<int32_t>(values.values().begin(), values.values().end()), (std::vector<int32_t>{2, 3}));
  // Connector 3 is looked up in the table, found in the second row, and written to the camera as
  // that row's name, "Line1". The read below goes the opposite way, from name to number.
  EXPECT_TRUE(genicam_set_trigger_connector(m_grabber, m_state, 3));
  EXPECT_EQ(m_device.trigger_text("LineStart", "TriggerSource"), "Line1");
  EXPECT_EQ(m_device.trigger_text("FrameBurstStart", "TriggerSource"), "Line0");  // apart per selector
  int32_t connector = 0;
  EXPECT_TRUE(genicam_get_trigger_connector(m_grabber, m_state, connector));
  EXPECT_EQ(connector, 3);

  // A read-only source offers only what it holds.
  m_device.set_access("TriggerSource", sim::gc_access::read_only);
  intset fixed;
  ASSERT_TRUE(genicam_trigger_connector_values(m_grabber, m_state, fixed));
  EXPECT_EQ(fixed.count(), 1);
}

TEST(genicam_trigger_lines, a_ninth_source_is_not_recorded_and_rows_keep_what_they_held) {
  auto features = sim::genicam_device::every_feature("Z50178-10E03");
  test::genicam_grabber grabber(features);
  std::vector<sim::gc_entry> sources;
  // Ten sources meet a table that ends at "Line7". The second one has a display name that matches
  // no connector, which tests both limits in one load.
  for (int i = 0; i < 10; ++i)
    sources.push_back({"Line" + std::to_string(i), i == 1 ? "Opto" : "BNC " + std::to_string(i)});
  grabber.device.set_entries("TriggerSource", sources);
  genicam_trigger_state state;
  // 99 is a marker: it survives only if loading leaves the row of an unknown connector alone.
  state.triggerLines[1].value = 99;
  genicam_load_trigger_lines(grabber, state);
  // Source 7 is in row 7, so the unknown source at position 1 keeps its place and later rows do
  // not move up. "BNC 7" still gives 2, so the text after the connector name does not matter.
  EXPECT_EQ(state.triggerLines[7].value, 2);
  EXPECT_EQ(text_of(state.triggerLines[7].name), "Line7");
  EXPECT_EQ(state.triggerLines[1].value, 99);  // "Opto" stands for no connector
  // A name that is not in the table gives 0, and below, a connector number that is not in it gives
  // an empty name.
  EXPECT_EQ(genicam_line_value(state.triggerLines, "Line8"), 0);
  feature_text name{};
  genicam_line_name(state.triggerLines, 42, name);
  EXPECT_TRUE(text_of(name).empty());
}

TEST_F(genicam_trigger, enable_active_and_polarity) {
  int32_t code = 0;
  ASSERT_TRUE(genicam_get_enable_active(m_grabber, code));
  // Before anything is set, neither enable selector is on, which reads as always enabled.
  EXPECT_EQ(code, trigger_code::enable_always);
  ASSERT_TRUE(genicam_set_enable_active(m_grabber, trigger_code::enable_start));
  ASSERT_TRUE(genicam_get_enable_active(m_grabber, code));
  EXPECT_EQ(code, trigger_code::enable_start);
  ASSERT_TRUE(genicam_set_enable_active(m_grabber, trigger_code::enable_burst));
  ASSERT_TRUE(genicam_get_enable_active(m_grabber, code));
  EXPECT_EQ(code, trigger_code::enable_burst);
  // Start and burst exclude each other: choosing burst leaves "AcquisitionStart" off, although the
  // start choice had just been made.
  EXPECT_EQ(mode_of("AcquisitionStart"), "Off");
  ASSERT_TRUE(genicam_set_enable_active(m_grabber, trigger_code::enable_always));
  EXPECT_EQ(mode_of("FrameBurstStart"), "Off");
  EXPECT_FALSE(genicam_set_enable_active(m_grabber, 3));
  intset values;
  ASSERT_TRUE(genicam_enable_active_values(m_grabber, values));
  EXPECT_EQ(std::vector<int32_t>(values.values().begin(), values.values().end()), (std::vector<int32_t>{2, 4, 6}));

  ASSERT_TRUE(genicam_set_enable_polarity(m_grabber, 1));
  // The enable polarity goes to the enable selector's entry only; the line trigger's activation
  // must stay as it was.
  EXPECT_EQ(m_device.trigger_text("FrameBurstStart", "TriggerActivation"), "FallingEdge");
  EXPECT_EQ(m_device.trigger_text("LineStart", "TriggerActivation"), "RisingEdge");
  EXPECT_FALSE(genicam_set_enable_polarity(m_grabber, 3));
}

TEST(genicam_trigger_lines, the_line_trigger_starts_under_the_entry_the_camera_holds) {
  test::genicam_grabber grabber(sim::genicam_device::every_feature("Z50178-10E03"));
  // The entry has to be set before the lines are loaded, because loading is what copies the
  // camera's current selector into the state. The fixture loads in SetUp, too early for this, so
  // the test builds its own grabber.
  grabber.device.set_text("TriggerSelector", "ExposureEnd");
  genicam_trigger_state state;
  genicam_load_trigger_lines(grabber, state);
  EXPECT_EQ(text_of(state.selector), "ExposureEnd");
  ASSERT_TRUE(genicam_set_trigger_divider(grabber, state, 4));
  EXPECT_EQ(grabber.device.trigger_text("ExposureEnd", "TriggerDivider"), "4");
}

TEST_F(genicam_trigger, features_under_an_empty_selector_fail) {
  int32_t code = 0;
  double divider = 0;
  // With no selector entry to work under, the calls must fail rather than read or write whatever
  // entry the camera happens to hold.
  set_text(m_state.selector, "");
  EXPECT_FALSE(genicam_get_trigger_polarity(m_grabber, m_state, code));
  EXPECT_FALSE(genicam_set_trigger_divider(m_grabber, m_state, 4));
  set_text(m_state.selector, "ExposureEnd");
  EXPECT_TRUE(genicam_set_trigger_divider(m_grabber, m_state, 4));
  EXPECT_TRUE(genicam_get_trigger_divider(m_grabber, m_state, divider));
  EXPECT_EQ(divider, 4);
  // The divider of 4 was written under "ExposureEnd" alone, and "LineStart" keeps its 1.
  EXPECT_EQ(m_device.trigger_text("LineStart", "TriggerDivider"), "1");
}

}  // namespace
}  // namespace zyra
