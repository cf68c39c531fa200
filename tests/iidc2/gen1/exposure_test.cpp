// The readout speed and exposure groups and the exposure of each view: what each write sends to
// the camera, what the camera took, and the limits the sensor's timing puts on the exposure.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

constexpr double k_fastMinimum = 0.0010036691729323308;  // 266,976 clocks of 266 MHz
constexpr double k_slowMinimum = 0.0030207518796992482;  // 803,520 clocks

class iidc2_exposure_test : public test::iidc2_view_test {
 protected:
  void refresh(flags<prop_group> groups) {
    m_view->m_changes.raise(groups);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  }
  // A trigger source other than the internal one: the camera no longer runs free.
  void trigger_externally() {
    property(prop_index::trigger_source).set_value(propvalue::trigger_source::external, 0, true);
  }
  std::vector<uint32_t> writes(std::string_view feature) { return camera().writes_of(feature); }
};

TEST_F(iidc2_exposure_test, readout_speed_ranges_follow_the_offered_speeds) {
  struct row {
    std::string_view model;
    double min, max, step;
    bool writable;
  };
  const row rows[] = {
      {"Z50145-20CU", 1, 2, 1, true},
      {"Z50146-10U", 2, 2, 0, false},
      {"Z50152-20U", 1, 3, 1, true},  // speed 2 lies inside the range although not offered
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.model);
    make(r.model);
    open();
    const zyra_property& speed = property(prop_index::readout_speed);
    EXPECT_EQ(speed.get_min(), r.min);
    EXPECT_EQ(speed.get_max(), r.max);
    EXPECT_EQ(speed.get_step(), r.step);
    EXPECT_EQ(speed.is_writable(), r.writable);
    EXPECT_EQ(speed.get_value(), r.min);
    m_view->close(true).ignore();
  }
}

TEST_F(iidc2_exposure_test, a_speed_set_in_progressive_waits_and_still_marks) {
  make("Z50145-20CU");
  open();
  ASSERT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::progressive), ZYRA_OK);
  zyra_property& speed = property(prop_index::readout_speed);
  speed.add_attribute(prop_attr::writable);  // the mode withdraws it from the host; the handler still holds the rule
  camera().clear_log();
  m_view->m_changes.take(false);
  ASSERT_EQ(m_view->set_readoutspeed_property(speed, 0, 1).code(), ZYRA_OK);
  EXPECT_TRUE(writes("READOUT SPEED").empty());
  EXPECT_EQ(speed.get_aux_value(), 1);
  const auto marked = m_view->m_changes.peek();
  for (prop_group g : {prop_group::system, prop_group::image_format, prop_group::timing, prop_group::contrast_gain,
                       prop_group::exposure}) {
    EXPECT_TRUE(marked.values.has(g)) << static_cast<uint32_t>(g);
    EXPECT_TRUE(marked.attributes.has(g)) << static_cast<uint32_t>(g);
  }
}

TEST_F(iidc2_exposure_test, family1_exposure_follows_the_sensor_clocking) {
  make("Z50145-20CU");
  open();
  trigger_externally();
  refresh(prop_group::exposure);
  const zyra_property& exposure = property(prop_index::exposure_time);
  EXPECT_DOUBLE_EQ(exposure.get_min(), k_slowMinimum);  // the camera reports 10 us
  EXPECT_DOUBLE_EQ(exposure.get_step(), 1e-8);          // the camera reports 1 us
  ASSERT_EQ(set(prop_id::exposure_time, 0.02), ZYRA_OK);
  camera().clear_log();
  ASSERT_EQ(set(prop_id::readout_speed, 2), ZYRA_OK);
  EXPECT_EQ(writes("READOUT SPEED"), (std::vector<uint32_t>{2}));
  // The requested exposure is written again, a step short: 20 ms - 10 ns on a 1 us grid.
  EXPECT_EQ(writes("EXPOSURE TIME"), (std::vector<uint32_t>{20000}));
  refresh(prop_group::exposure);
  EXPECT_DOUBLE_EQ(exposure.get_min(), k_fastMinimum);
  // Running free, the camera's shortest frame interval (1 ms) bounds it instead when shorter.
  property(prop_index::trigger_source).set_value(propvalue::trigger_source::internal, 0, true);
  refresh(prop_group::exposure);
  EXPECT_DOUBLE_EQ(exposure.get_min(), 0.001);
}

TEST_F(iidc2_exposure_test, an_exposure_write_shows_what_the_camera_took) {
  make("Z50146-10U");
  open();
  ASSERT_EQ(set(prop_id::exposure_time, 0.02), ZYRA_OK);
  EXPECT_EQ(camera().value_of("EXPOSURE TIME"), 20000u);
  EXPECT_DOUBLE_EQ(get(prop_id::exposure_time), 0.02);
  ASSERT_EQ(set(prop_id::exposure_time, 20), ZYRA_OK);  // above the maximum: the maximum
  EXPECT_EQ(camera().value_of("EXPOSURE TIME"), 10000000u);
  EXPECT_DOUBLE_EQ(get(prop_id::exposure_time), 10);
  // A refused write keeps property and camera.
  camera().inject_faults("EXPOSURE TIME:write:1");
  EXPECT_EQ(set(prop_id::exposure_time, 0.5), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(camera().value_of("EXPOSURE TIME"), 10000000u);
  EXPECT_DOUBLE_EQ(property(prop_index::exposure_time).get_value(), 10);
}

TEST_F(iidc2_exposure_test, exposure_control_off_fixes_the_exposure) {
  make("Z50145-20CU");
  open();
  const zyra_property& control = property(prop_index::exposure_time_control);
  ASSERT_TRUE(control.is_writable());
  EXPECT_EQ(control.get_value(), propvalue::exposure_time_control::normal);
  ASSERT_EQ(set(prop_id::exposure_time_control, propvalue::exposure_time_control::off), ZYRA_OK);
  EXPECT_EQ(camera().control_of("EXPOSURE TIME"), 0);
  camera().clear_log();
  ASSERT_EQ(set(prop_id::exposure_time, 0.05), ZYRA_OK);
  EXPECT_TRUE(writes("EXPOSURE TIME").empty());
  refresh(prop_group::exposure);
  const zyra_property& exposure = property(prop_index::exposure_time);
  EXPECT_EQ(exposure.get_min(), exposure.get_max());
  EXPECT_EQ(exposure.get_step(), 0);
  // Back to NORMAL: the control byte and the exposure the host asked for.
  ASSERT_EQ(set(prop_id::exposure_time_control, propvalue::exposure_time_control::normal), ZYRA_OK);
  EXPECT_EQ(camera().control_of("EXPOSURE TIME"), 1);
  EXPECT_FALSE(writes("EXPOSURE TIME").empty());
}

TEST_F(iidc2_exposure_test, exposure_control_without_control_byte_is_refused_but_marks) {
  make("Z50146-10U");
  open();
  zyra_property& control = property(prop_index::exposure_time_control);
  EXPECT_FALSE(control.is_readable());  // nothing offered
  const std::vector<int32_t> choices = {1, 2};
  control.set_attribute(flags<prop_attr>::from_word(0x30000));
  control.set_valuelist(choices);
  control.set_value(propvalue::exposure_time_control::normal, 0, true);
  m_view->m_changes.take(false);
  EXPECT_EQ(m_view->set_exposure_property(control, 0, propvalue::exposure_time_control::off).code(),
            ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(control.get_value(), propvalue::exposure_time_control::normal);
  const flags<prop_group> marked = m_view->m_changes.peek().values;
  for (prop_group g : {prop_group::timing, prop_group::exposure, prop_group::output_trigger, prop_group::trigger})
    EXPECT_TRUE(marked.has(g));
  // A value outside the list is refused before anything is marked.
  m_view->m_changes.take(false);
  EXPECT_EQ(m_view->set_exposure_property(control, 0, 4).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(m_view->m_changes.peek().values.none());
}

TEST_F(iidc2_exposure_test, view_exposures_are_refused_or_put_back_whole) {
  make("Z50145-20CU");
  open();
  // Two views, as the sensor mode group publishes them with SPLIT VIEW.
  property(prop_index::number_of_view).set_longrange(1, 2, 1);
  camera().clear_log();
  EXPECT_EQ(m_view->set_view_exposure_time(0.02, 3).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(camera().log().empty());
  ASSERT_EQ(m_view->set_view_exposure_time(0.02, 2).code(), ZYRA_OK);
  EXPECT_EQ(camera().element_of("ARRAY OF EXPOSURE TIME", 0), 10000u);
  EXPECT_EQ(camera().element_of("ARRAY OF EXPOSURE TIME", 1), 20000u);
  double read = 0;
  ASSERT_EQ(m_view->get_view_exposure_time(read, 2).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(read, 0.02);
  // Both views, where the second element's write fails: neither keeps the new exposure.
  m_view->m_properties.view_copy(iidc2_copy_slot::exposure_time + 2)->set_value(0.01, 0, true);
  m_view->m_properties.view_copy(iidc2_copy_slot::exposure_time + 3)->set_value(0.02, 0, true);
  camera().inject_faults("ARRAY OF EXPOSURE TIME:write:2");
  EXPECT_EQ(m_view->set_view_exposure_time(0.05, 0).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(camera().element_of("ARRAY OF EXPOSURE TIME", 0), 10000u);
  EXPECT_EQ(camera().element_of("ARRAY OF EXPOSURE TIME", 1), 20000u);
}

TEST_F(iidc2_exposure_test, the_legacy_readout_speed_request) {
  make("Z50146-10U");  // one speed: READOUT SPEED is not writable
  open();
  camera().clear_log();
  EXPECT_EQ(m_view->set_readoutspeed(1).code(), ZYRA_OK);
  EXPECT_EQ(m_view->set_readoutspeed(2).code(), ZYRAERR_OUTOFRANGE);
  for (const sim::iidc2_transfer& t : camera().log()) EXPECT_FALSE(t.write) << t.feature;
}

// In PROGRESSIVE a free-running camera's frame interval is made of lines of 1 us: the delay
// number holds what the frame waits beyond exposure and readout.
class iidc2_internal_timing_test : public iidc2_exposure_test {
 protected:
  void progressive() {
    zyra_property& mode = property(prop_index::sensor_mode);
    mode.set_attribute(flags<prop_attr>::from_word(0x10000));
    mode.set_value(propvalue::sensor_mode::progressive, 0, true);
    property(prop_index::trigger_source).set_value(propvalue::trigger_source::internal, 0, true);
  }
  uint32_t delay_number() { return camera().value_of("OUTPUT PREHSYNC DELAY NUMBER"); }
};

TEST_F(iidc2_internal_timing_test, the_frame_interval_becomes_delay_lines) {
  make("Z50145-20CU");
  open();
  zyra_property& frame = property(prop_index::internal_frame_interval);
  EXPECT_TRUE(frame.is_readable());
  EXPECT_FALSE(frame.is_writable());
  EXPECT_EQ(m_view->apply_internal_frameinterval(&frame, 0.02).code(), ZYRAERR_UNREACH);
  progressive();
  // 1 line + 10 ms exposure + 2048 lines of readout = 12.049 ms; 12.5 ms waits 451 lines more.
  ASSERT_EQ(m_view->apply_internal_frameinterval(&frame, 0.0125).code(), ZYRA_OK);
  EXPECT_EQ(delay_number(), 451u);
  EXPECT_EQ(camera().value_of("OUTPUT PREHSYNC PULSE NUMBER"), 0u);
  // At or below the camera's shortest interval no line is added.
  ASSERT_EQ(m_view->apply_internal_frameinterval(&frame, 0.001).code(), ZYRA_OK);
  EXPECT_EQ(delay_number(), 0u);
  // A software trigger waits no delay, whatever the request.
  property(prop_index::trigger_source).set_value(propvalue::trigger_source::software, 0, true);
  ASSERT_EQ(m_view->apply_internal_frameinterval(&frame, 0.0125).code(), ZYRA_OK);
  EXPECT_EQ(delay_number(), 0u);
}

TEST_F(iidc2_internal_timing_test, a_line_interval_is_clamped_to_the_clock_counts) {
  make("Z50145-20CU");
  open();
  progressive();
  refresh(prop_group::timing);
  zyra_property& line = property(prop_index::internal_line_interval);
  ASSERT_TRUE(line.is_writable());
  // 1 us is 266 clocks, below the camera's 2,592.
  ASSERT_EQ(m_view->set_internaltiming_property(line, 0, 1e-6).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("HORIZONTAL LINE NUMBER"), 2592u);
  EXPECT_DOUBLE_EQ(line.get_value(), 2592 / 266e6);
}

}  // namespace
}  // namespace zyra
