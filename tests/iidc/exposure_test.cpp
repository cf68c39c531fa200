// The exposure group: the range the exposure feature and the model rules give, the exposure and
// exposure-control writes, and what a refused write leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "iidc_fixture.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

using exposure = iidc_view_test;
constexpr int32_t k_shutterFeature = 14;

TEST_F(exposure, offers_the_range_of_the_shutter_feature_and_fixes_a_single_value) {
  open(model_row("Z6113-05"));
  zyra_property& time = device(prop_index::exposure_time);
  EXPECT_TRUE(time.is_writable());
  EXPECT_DOUBLE_EQ(time.get_min(), held_float(1e-5));
  EXPECT_DOUBLE_EQ(time.get_max(), 10);
  EXPECT_DOUBLE_EQ(value(prop_id::exposure_time), held_float(0.01));  // what the camera holds
  EXPECT_EQ(listed(device(prop_index::exposure_time_control)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(value(prop_id::exposure_time_control), 2);
  m_view->close(true).ignore();

  sim::iidc_model fixed = model_row("Z6113-05");
  fixed.features[0].min = fixed.features[0].max = 0.02;
  open(fixed);
  EXPECT_FALSE(device(prop_index::exposure_time).is_writable());
  EXPECT_EQ(set(prop_id::exposure_time, 0.03), ZYRAERR_NOTWRITABLE);
}

TEST_F(exposure, writes_the_feature_and_keeps_the_value_when_refused) {
  open(model_row("Z6113-05"));
  // The time goes as asked, off the microsecond grid too, and reads back as the float the camera
  // holds.
  ASSERT_EQ(set(prop_id::exposure_time, 0.0123456789), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_shutterFeature).back().value, 0.0123456789);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_EQ(value(prop_id::exposure_time), held_float(0.0123456789));

  // Models that take whole milliseconds: 0.0101 s goes as 0.011 s; one on the grid stays.
  m_view->m_modelFlags2.set(iidc_model_flag2::whole_ms_exposure);
  ASSERT_EQ(set(prop_id::exposure_time, 0.0101), ZYRA_OK);
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, k_shutterFeature).back().value, 0.011);
  ASSERT_EQ(set(prop_id::exposure_time, 0.009), ZYRA_OK);
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, k_shutterFeature).back().value, 0.009);

  m_grabber->camera.fail_write(k_shutterFeature, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::exposure_time, 0.5), ZYRAERR_NOCONNECTION);
  EXPECT_DOUBLE_EQ(device(prop_index::exposure_time).get_value(), held_float(0.009));
  EXPECT_EQ(set(prop_id::exposure_time, std::nan("")), ZYRAERR_INVALIDVALUE);
}

// OFF fixes the exposure: a "Z6113" camera exposes while it reads out, 20 ms as the camera
// reports it; the others at what the camera holds, 10 ms.
TEST_F(exposure, exposure_control_off_fixes_the_exposure_at_the_readout_or_at_what_the_camera_holds) {
  struct fixed_case {
    const char* model;
    double fixed;
  };
  for (const fixed_case& c : {fixed_case{"Z6113-05", 0.02}, fixed_case{"Z59001-01", 0.01}}) {
    open(model_row(c.model));
    ASSERT_EQ(set(prop_id::exposure_time_control, 1), ZYRA_OK) << c.model;
    ASSERT_TRUE(m_view->update_properties().succeeded());
    const zyra_property& time = device(prop_index::exposure_time);
    EXPECT_FLOAT_EQ(time.get_min(), c.fixed) << c.model;
    EXPECT_FLOAT_EQ(time.get_max(), c.fixed) << c.model;
    m_view->close(true).ignore();
  }
}

TEST_F(exposure, exposure_control_switches_the_grabber_item) {
  open(model_row("Z6113-05"));
  ASSERT_EQ(set(prop_id::exposure_time_control, 1), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EXPOSURE_CONTROL), 0x2000000);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  zyra_property& time = device(prop_index::exposure_time);
  EXPECT_FALSE(time.is_writable());
  const size_t before = writes_to(m_grabber->camera, k_shutterFeature).size();
  ASSERT_EQ(set(prop_id::exposure_time_control, 2), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EXPOSURE_CONTROL), 0x1000000);
  EXPECT_EQ(writes_to(m_grabber->camera, k_shutterFeature).size(), before + 1);  // the exposure again
  // A value the list does not hold is refused before the camera hears of it.
  EXPECT_TRUE(result{set(prop_id::exposure_time_control, 3)}.failed());
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EXPOSURE_CONTROL), 0x1000000);
}

// The emulated global exposure of the first exposure kind starts once every line is read: 1024
// lines and 45 more of 1100 clocks at 74.25 MHz are 15837 us, less the 8.68 us the sensor settles.
// In TDI the exposure is a line rate: t = D / (B r), here D = 1000 and bundles of B = 3 lines.
// The rates [100, 50000] give the exposures [t(50000), t(100)] with step 0, and a time at either
// end reads back as that end from the rate the camera holds.
TEST_F(exposure, a_tdi_rate_range_gives_the_exposure_range_its_end_rates_read_back_as) {
  sim::iidc_model camera = model_row("Z6120-01");
  camera.features.push_back({.index = 256, .flags = 0x20000, .min = 100, .max = 50000, .step = 1, .initial = 1000});
  camera.lineRateDivisor = 1000;
  for (sim::iidc_bridge_property& property : camera.properties) {
    if (property.id == 0x00400250) property.initial = 3;
  }
  open(camera);
  ASSERT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::tdi), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  const auto exposure_of = [](double rate) { return 1000 / (3 * rate); };
  zyra_property& time = device(prop_index::exposure_time);
  EXPECT_DOUBLE_EQ(time.get_min(), exposure_of(50000));
  EXPECT_DOUBLE_EQ(time.get_max(), exposure_of(100));
  EXPECT_EQ(time.get_step(), 0);
  for (const double end : {exposure_of(50000), exposure_of(100)}) {
    ASSERT_EQ(set(prop_id::exposure_time, end), ZYRA_OK) << end;
    ASSERT_TRUE(m_view->update_properties().succeeded());
    EXPECT_GE(time.get_value(), time.get_min()) << end;
    EXPECT_LE(time.get_value(), time.get_max()) << end;
    EXPECT_DOUBLE_EQ(time.get_value(), end);
  }
}

TEST_F(exposure, an_emulated_global_exposure_starts_at_the_readout_of_its_lines) {
  open(model_row("Z6113-05"));
  m_view->m_classes.exposureKind = 1;
  zyra_property& global = device(prop_index::trigger_global_exposure);
  global.set_value(4, 0, true);
  global.set_effective(true);
  exposure_range range;
  ASSERT_TRUE(m_view->get_exposure_range(range).succeeded());
  EXPECT_DOUBLE_EQ(range.min, 15828e-6);
  EXPECT_DOUBLE_EQ(range.initial, 15828e-6);
  global.set_effective(false);  // the camera's own minimum then
  ASSERT_TRUE(m_view->get_exposure_range(range).succeeded());
  EXPECT_DOUBLE_EQ(range.min, held_float(1e-5));
}

TEST_F(exposure, an_externally_triggered_camera_of_the_fixed_minimum_kind_starts_at_its_minimum) {
  open(model_row("Z6113-05"));
  m_view->m_classes.exposureKind = 3;
  m_view->m_minExposureTime = 0.001;
  ASSERT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_DOUBLE_EQ(device(prop_index::exposure_time).get_min(), held_float(0.001));  // a hair above, as a float
  ASSERT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::internal), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_DOUBLE_EQ(device(prop_index::exposure_time).get_min(), held_float(1e-5));
}

}  // namespace
}  // namespace zyra::test
