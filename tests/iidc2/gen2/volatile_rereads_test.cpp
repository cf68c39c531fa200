// The values a second-generation view reads again when the host asks, a queried exposure rounded
// onto the camera's grid and each view's exposure, against a simulated USB 3 camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/coax_view.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

class rereading_view : public viewiidc2usb {
 public:
  using viewiidc2base::property_at;
};

// The camera's exposure counts whole microseconds from 10 us to 10 s with EXPOSURE TIME OFFSET
// 3 us on top: the grid runs 13 us, 14 us, ... 10.000003 s.
class usb3_rereads_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const sim::iidc2_model* row = sim::find_iidc2_model("Z50183-20UP");
    ASSERT_NE(row, nullptr);
    m_grabber = std::make_unique<test::iidc2_grabber>(*row);
    m_view = std::make_unique<rereading_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    const camera_options defaults = default_camera_options();
    ASSERT_TRUE(m_view->open_camera(defaults).succeeded());
  }
  zyra_property& property(uint32_t index) { return m_view->property_at(index); }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  std::unique_ptr<rereading_view> m_view;
};

TEST_F(usb3_rereads_test, a_queried_exposure_rounds_onto_the_grid_above_the_offset) {
  constexpr int32_t k_atOrAbove = 0;
  constexpr auto k_nearest = static_cast<int32_t>(0x80000000u);
  constexpr auto k_single = static_cast<int32_t>(0x81000000u);
  constexpr int32_t k_oneUp = 0x01000000;
  constexpr int32_t k_twoUp = 0x02000000;
  constexpr auto k_oneDown = static_cast<int32_t>(0xFF000000u);
  struct row {
    double candidate;
    int32_t option;
    int32_t answer;
    double value;
  };
  const row rows[] = {
      {20.5e-6, k_atOrAbove, ZYRA_OK, 21e-6},
      {20.4e-6, k_nearest, ZYRA_OK, 20e-6},
      {20.6e-6, k_nearest, ZYRA_OK, 21e-6},
      {20.5e-6, k_single, ZYRA_OK, 21e-6},
      {5e-6, k_atOrAbove, ZYRA_OK, 13e-6},
      {5e-6, k_nearest, ZYRA_OK, 13e-6},
      {20.5e-6, k_oneUp, ZYRA_OK, 22e-6},
      {20.5e-6, k_twoUp, ZYRA_OK, 23e-6},
      {20.5e-6, k_oneDown, ZYRA_OK, 20e-6},
      {13e-6, k_oneDown, ZYRAERR_OUTOFRANGE, 13e-6},
      {10.000003, k_oneUp, ZYRAERR_OUTOFRANGE, 10.000003},
      {20, k_oneUp, ZYRAERR_OUTOFRANGE, 20},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(std::to_string(each.candidate) + " with " + std::to_string(each.option));
    double value = each.candidate;
    EXPECT_EQ(m_view->query_exposure_value(property(prop_index::exposure_time), value, each.option).code(),
              each.answer);
    EXPECT_NEAR(value, each.value, 1e-12);
  }
}

// While the pulse runs continuously there is nothing to read again, and its channel no longer acts;
// a register value the mode does not know is a failed read.
TEST_F(usb3_rereads_test, master_pulse_mode_reads_again_until_it_runs_continuously) {
  zyra_property& mode = property(prop_index::master_pulse_mode);
  zyra_property& source = property(prop_index::master_pulse_trigger_source);
  mode.set_attribute(flags<prop_attr>::from_word(0x90000));  // readable, volatile
  source.set_attribute(flags<prop_attr>::from_word(0x10000));
  ASSERT_TRUE(m_view->regmap()->set_master_pulse_mode(propvalue::master_pulse_mode::burst));
  EXPECT_EQ(m_view->read_masterpulse_value(mode).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_int(), propvalue::master_pulse_mode::burst);
  EXPECT_TRUE(mode.get_attribute().has(prop_attr::is_volatile));
  ASSERT_TRUE(m_view->regmap()->set_master_pulse_mode(propvalue::master_pulse_mode::continuous));
  EXPECT_EQ(m_view->read_masterpulse_value(mode).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_int(), propvalue::master_pulse_mode::continuous);
  EXPECT_FALSE(mode.get_attribute().has(prop_attr::is_volatile));
  EXPECT_FALSE(source.get_attribute().has(prop_attr::effective));
  EXPECT_EQ(m_view->read_masterpulse_value(source).code(), ZYRAERR_NOTSUPPORT);
  mode.set_attribute({});
  EXPECT_EQ(m_view->read_masterpulse_value(mode).code(), ZYRAERR_NOTREADABLE);
}

// Each view's exposure is its element of ARRAY OF EXPOSURE TIME with the offset on top; a view past
// NUMBER OF VIEW is refused.
TEST_F(usb3_rereads_test, each_views_exposure_counts_the_offset_and_stays_within_the_views) {
  zyra_property& views = property(prop_index::number_of_view);
  views.set_longrange(1, 1, 0);
  double seconds = 0;
  EXPECT_EQ(m_view->get_view_exposuretime(2, seconds).code(), ZYRAERR_INVALIDPARAM);
  views.set_longrange(1, 2, 1);
  ASSERT_EQ(m_view->get_view_exposuretime(2, seconds).code(), ZYRA_OK);
  EXPECT_NEAR(seconds, 0.010003, 1e-12);
  gen2_range range;
  ASSERT_EQ(m_view->get_view_exposuretime_range(1, range).code(), ZYRA_OK);
  EXPECT_NEAR(range.minimum, 13e-6, 1e-12);
  EXPECT_NEAR(range.maximum, 10.000003, 1e-9);
  EXPECT_NEAR(range.step, 1e-6, 1e-12);
}

// In PROGRESSIVE the camera times its lines in clocks of its LINE PERIOD, 100000 a second, from
// 2592 to 65535 of them: an interval becomes the clocks that last at least as long, within those.
TEST_F(usb3_rereads_test, a_line_interval_becomes_whole_line_clocks_within_the_cameras_limits) {
  zyra_property& mode = property(prop_index::sensor_mode);
  mode.set_attribute(flags<prop_attr>::from_word(0x30000));
  mode.set_value(propvalue::sensor_mode::progressive, 0, true);
  zyra_property& interval = property(prop_index::internal_line_interval);
  interval.set_attribute(flags<prop_attr>::from_word(0x30000));
  interval.set_range(0, 1, 0);
  struct row {
    double asked;
    double shown;
  };
  const row rows[] = {{0.3, 0.3}, {0.0300001, 0.03001}, {0.0001, 0.02592}, {0.9, 0.65535}};
  for (const row& each : rows) {
    SCOPED_TRACE(each.asked);
    ASSERT_EQ(m_view->set_internaltiming_property(interval, 0, each.asked).code(), ZYRA_OK);
    EXPECT_NEAR(interval.get_value(), each.shown, 1e-12);
  }
  EXPECT_EQ(m_view->set_internaltiming_property(property(prop_index::internal_line_rate), 0, 1000).code(),
            ZYRAERR_NOTWRITABLE);
}

namespace cm = propvalue::capture_mode;

class calibrating_usb_view : public viewiidc2usb {
 public:
  using viewbase::m_opening;
  using viewiidc2base::property_at;
};

class calibrating_coax_view : public viewiidc2coax {
 public:
  using viewbase::m_opening;
  using viewiidc2base::property_at;
};

bool is_volatile(const zyra_property& property) { return property.get_attribute().has(prop_attr::is_volatile); }

// The view opened on the camera, its property list built.
template <typename View>
void open_on(View& view, test::iidc2_grabber& grabber) {
  ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
  ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
  ASSERT_TRUE(view.init_propertylist().succeeded());
}

// A correction switch is volatile only while its own calibration runs with it off, as the capture
// mode the pass has just read says: an opening pass over a calibration mode left from before reads
// NORMAL DATA, and the switch is no longer volatile.
TEST(gen2_correction_marks, a_switch_is_volatile_only_while_its_calibration_runs_with_it_off) {
  const sim::iidc2_model* row = sim::find_iidc2_model("Z50179-1");
  ASSERT_NE(row, nullptr);
  test::iidc2_grabber grabber(*row);
  calibrating_usb_view view;
  ASSERT_NO_FATAL_FAILURE(open_on(view, grabber));
  grabber.camera.set_value("BGS MODE", 0);
  grabber.camera.set_value("SHC MODE", 0);
  zyra_property& mode = view.property_at(prop_index::capture_mode);
  zyra_property& subtract = view.property_at(prop_index::subtract);
  zyra_property& shading = view.property_at(prop_index::shading_correction);
  subtract.set_value(propvalue::off_on::off, 0, true);
  shading.set_value(propvalue::off_on::off, 0, true);
  // A dark calibration runs: the calibration switches SUBTRACT, not SHADING CORRECTION.
  mode.set_value(cm::dark_calibration, 0, true);
  view.update_usb_calibration_properties(true, true);
  EXPECT_TRUE(is_volatile(subtract));
  EXPECT_FALSE(is_volatile(shading));
  // The camera is opened again over the mode left from before.
  view.m_opening = true;
  view.update_usb_calibration_properties(true, true);
  view.m_opening = false;
  EXPECT_EQ(mode.get_int(), cm::normal_data);
  EXPECT_FALSE(is_volatile(subtract));
  EXPECT_TRUE(subtract.is_effective());
  EXPECT_FALSE(is_volatile(shading));
  view.close(true).ignore();
}

// OFFSET RECALIB STATUS counts while a recalibration runs, as the capture mode the pass has just
// read says: an opening pass over OFFSET RECALIB left from before reads NORMAL DATA.
TEST(gen2_correction_marks, the_recalibration_status_counts_only_while_the_recalibration_runs) {
  const sim::iidc2_model* row = sim::find_iidc2_row("Z50159-60-50P");
  ASSERT_NE(row, nullptr);
  test::iidc2_grabber grabber(*row, "1.00");
  grabber.versionText = "1.00";
  calibrating_coax_view view;
  ASSERT_NO_FATAL_FAILURE(open_on(view, grabber));
  zyra_property& mode = view.property_at(prop_index::capture_mode);
  zyra_property& status = view.property_at(prop_index::offset_recalib_status);
  ASSERT_TRUE(status.is_readable());
  mode.set_value(cm::offset_recalib, 0, true);
  view.update_coax_calibration_properties(true, true);
  EXPECT_TRUE(status.is_effective());
  view.m_opening = true;
  view.update_coax_calibration_properties(true, true);
  view.m_opening = false;
  EXPECT_EQ(mode.get_int(), cm::normal_data);
  EXPECT_FALSE(status.is_effective());
  view.close(true).ignore();
}

}  // namespace
}  // namespace zyra
