// The timing classes against values worked by hand from the sensors' clocks and line counts.
#include <gtest/gtest.h>

#include <cmath>

#include "iidc2/gen1/timing_models.h"
#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Compares the line time, minimum exposure and invalid exposure period of two timing classes with
// figures worked out from clock counts. The timing objects are made in the tests and take their
// inputs from the view's property table, so each test sets properties first and then asks the
// object. SetUp gives them a common start: area mode, internal normal trigger, edge, and a single
// readout speed.
class iidc2_timing_test : public test::iidc2_view_test {
 protected:
  void SetUp() override {
    make("Z50148-1");  // no timing object of its own: the test makes the one it asks
    set(prop_index::sensor_mode, propvalue::sensor_mode::area);
    set(prop_index::trigger_source, propvalue::trigger_source::internal);
    set(prop_index::trigger_mode, propvalue::trigger_mode::normal);
    set(prop_index::trigger_active, propvalue::trigger_active::edge);
    // With one speed in the range, speed 1 is also the fastest. Widening the range to 2 makes the
    // same speed the slow one.
    property(prop_index::readout_speed).set_range(1, 1, 1);
    set(prop_index::readout_speed, 1);
  }
  // Takes a prop_index and hides the fixture's set, which other tests call with a prop_id.
  void set(uint32_t index, double value) { property(index).set_value(value, 0, true); }
  property_table& table() { return m_view->m_properties; }
};

// 2592 clocks at 266 MHz are about 9.74 microseconds a line; the slow line of 8640 clocks is about
// 32.48.
constexpr double k_fastLine = 2592 / 266e6;
constexpr double k_slowLine = 8640 / 266e6;

TEST_F(iidc2_timing_test, z50145_clocks_by_readout_speed) {
  timinginfo_z50145 timing;
  EXPECT_DOUBLE_EQ(timing.get_linetime(table()), k_fastLine);
  // 266976 clocks are 103 fast lines of 2592.
  EXPECT_DOUBLE_EQ(timing.get_minexposure(table()), 266976 / 266e6);
  property(prop_index::readout_speed).set_range(1, 2, 1);
  EXPECT_DOUBLE_EQ(timing.get_linetime(table()), k_slowLine);
  // 803520 clocks are 93 slow lines of 8640, so the minimum changes in its line count as well as
  // in its line time.
  EXPECT_DOUBLE_EQ(timing.get_minexposure(table()), 803520 / 266e6);
  set(prop_index::readout_speed, 2);
  EXPECT_DOUBLE_EQ(timing.get_linetime(table()), k_fastLine);
  EXPECT_DOUBLE_EQ(timing.get_clockfrequency(), 266e6);
}

TEST_F(iidc2_timing_test, z50145_invalid_exposure_period) {
  timinginfo_z50145 timing;
  struct period_case {
    const char* what;
    int32_t mode;
    int32_t source;
    int32_t active;
    double exposure;
    double interval;
    bool minimumBlank;
    double expected;
  };
  // With the internal trigger, the shorter of exposure and interval is taken from the longer,
  // until the exposure is long: 0.2 against 0.15 gives blank lines plus 0.1, not 0.05. That blank
  // is one line less than for sync readout, 4 and 7 lines against 5 and 8.
  const period_case cases[] = {
      {"progressive", propvalue::sensor_mode::progressive, 1, 1, 0.01, 0.02, false, 10 * k_fastLine},
      {"dual light sheet", propvalue::sensor_mode::dual_light_sheet, 2, 1, 0.01, 0.02, false, 10 * k_fastLine},
      {"interval above the exposure", 1, 1, 1, 0.01, 0.03, false, 0.03 - 0.01},
      {"short exposure above the interval", 1, 1, 1, 0.05, 0.03, false, 0.05 - 0.03},
      {"long exposure, standard blank", 1, 1, 1, 0.2, 0.15, false, 4 * k_fastLine + 0.1},
      {"long exposure, minimum blank", 1, 1, 1, 0.2, 0.15, true, 7 * k_fastLine + 0.1},
      {"edge trigger", 1, 2, propvalue::trigger_active::edge, 0.01, 0.02, false, 10 * k_fastLine},
      {"sync readout, standard blank", 1, 2, propvalue::trigger_active::syncreadout, 0.01, 0.02, false, 5 * k_fastLine},
      {"sync readout, minimum blank", 1, 2, propvalue::trigger_active::syncreadout, 0.01, 0.02, true, 8 * k_fastLine},
      {"point", 1, 2, propvalue::trigger_active::point, 0.01, 0.02, false, 0},
  };
  // The table keeps its values between cases, so each round sets every input that varies; the
  // trigger mode stays normal from SetUp.
  for (const period_case& c : cases) {
    SCOPED_TRACE(c.what);
    set(prop_index::sensor_mode, c.mode);
    set(prop_index::trigger_source, c.source);
    set(prop_index::trigger_active, c.active);
    set(prop_index::exposure_time, c.exposure);
    zyra_property& blank = property(prop_index::sync_readout_system_blank);
    blank.set_attribute(flags<prop_attr>::from_word(0x10000));
    set(prop_index::sync_readout_system_blank, c.minimumBlank ? propvalue::sync_readout_system_blank::minimum
                                                              : propvalue::sync_readout_system_blank::standard);
    // A minimum blank of 6 extra lines makes 6 + 2 blank lines; the standard blank has 5.
    EXPECT_NEAR(timing.get_invalid_exposure_period(table(), c.interval, 6), c.expected, 1e-12);
  }
}

TEST_F(iidc2_timing_test, imx25x_invalid_exposure_period) {
  // The argument is the clocks per line: 444 at 74.25 MHz are about 5.98 microseconds.
  timinginfo_sonyIMX25x family4(444);
  const double line = 444 / 74.25e6;
  EXPECT_DOUBLE_EQ(family4.get_linetime(table()), line);
  EXPECT_EQ(family4.get_minexposure(table()), 0);
  set(prop_index::trigger_source, propvalue::trigger_source::external);
  set(prop_index::trigger_active, propvalue::trigger_active::edge);
  EXPECT_DOUBLE_EQ(family4.get_invalid_exposure_period(table(), 0.01, 0), (3 + 1) * line);
  set(prop_index::trigger_active, propvalue::trigger_active::syncreadout);
  EXPECT_DOUBLE_EQ(family4.get_invalid_exposure_period(table(), 0.01, 0), (14 + 1) * line);
  set(prop_index::trigger_source, propvalue::trigger_source::internal);
  set(prop_index::exposure_time, 0.001);
  // Both times are rounded up to whole lines before the subtraction: 1673 + 4 - 168 = 1509 lines,
  // about 9.02 ms. Rounding the difference instead could be a line off.
  const double lines = std::ceil(0.01 / line) + 4 - std::ceil(0.001 / line);
  EXPECT_DOUBLE_EQ(family4.get_invalid_exposure_period(table(), 0.01, 0), lines * line);
}

}  // namespace
}  // namespace zyra
