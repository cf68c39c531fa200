// Exposure time, line interval and line rate against the simulated camera: units, scaling, the
// switching of the camera's own rate control, and rounding onto its grid.
#include "simpleviews/genicam/timing_features.h"

#include <cmath>

#include "genicam_fixture.h"
#include "simpleviews/genicam/feature_tables.h"

namespace zyra {
namespace {

using test::genicam_camera;

// The query option with only its top bit set asks for the nearest grid point. Option 0 asks for
// the next point at or above the value.
constexpr auto k_nearest = static_cast<int32_t>(0x80000000u);
// One step is 2^24 in the option, positive for up and negative for down. The low 24 bits stay zero
// in both constants.
constexpr int32_t k_oneStepUp = 0x1000000;
constexpr int32_t k_oneStepDown = -0x1000000;

// The camera's line interval counts microseconds (Mult 1, Div 1,000,000), raw 10 to 1000.
TEST_F(genicam_camera, line_interval_and_rate_are_scaled_by_mult_and_div) {
  // 25.5 us times Div / Mult is 25.5 counts, and the write keeps the whole part, 25. Reading that
  // back as a rate gives 1 / 25 us = 40000 Hz.
  EXPECT_TRUE(genicam_set_line_interval(m_grabber, 0.0000255));
  EXPECT_EQ(m_device.number("AcquisitionLineInterval"), 25);  // a time between two steps truncates
  double hertz = 0;
  EXPECT_TRUE(genicam_get_line_rate(m_grabber, hertz));
  EXPECT_DOUBLE_EQ(hertz, 40000);
  double min = 0, max = 0, step = 0;
  ASSERT_TRUE(genicam_line_rate_range(m_grabber, min, max, step));
  // Rate is the inverse of the interval, so the ends swap: the longest interval, 1000 us, gives
  // the lowest rate, and the shortest, 10 us, gives the highest.
  EXPECT_DOUBLE_EQ(min, 1000);
  EXPECT_DOUBLE_EQ(max, 100000);
  // Rates are not evenly spaced. The step reported is the gap between the two lowest rates, 1 /
  // 999 us - 1 / 1000 us, about 1.001 Hz, which is the smallest gap on the grid.
  EXPECT_DOUBLE_EQ(step, 1 / 0.000999 - 1000);
}

// Every rate that lies on the grid sets its own count: without the lift, about a third of them
// land one count short, so a rate the camera itself offered could not be set.
TEST_F(genicam_camera, every_rate_on_the_grid_sets_its_own_count) {
  int32_t wrong = 0;
  for (int32_t raw = 10; raw <= 1000; ++raw) {
    double hertz = 0;
    m_device.set_number("AcquisitionLineInterval", raw);
    ASSERT_TRUE(genicam_get_line_rate(m_grabber, hertz));
    ASSERT_TRUE(genicam_set_line_rate(m_grabber, std::nullopt, hertz));
    if (m_device.number("AcquisitionLineInterval") != raw) ++wrong;
    double seconds = 0;
    // The interval makes the same round trip, starting from the count that the rate write left
    // behind. A rate that lands on the wrong count can therefore be counted twice for one raw
    // value.
    ASSERT_TRUE(genicam_get_line_interval(m_grabber, seconds));
    ASSERT_TRUE(genicam_set_line_interval(m_grabber, seconds));
    if (m_device.number("AcquisitionLineInterval") != raw) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(genicam_camera, a_scale_or_count_below_one_is_a_failed_read) {
  double value = 0, min = 0, max = 0, step = 0;
  for (const char* feature : {"AcquisitionLineIntervalDiv", "AcquisitionLineIntervalMult"}) {
    // A zero Div would mean dividing by zero and a zero Mult would make every interval zero, which
    // has no rate. Both have to be refused before any arithmetic on them.
    m_device.set_number(feature, 0);
    EXPECT_FALSE(genicam_get_line_rate(m_grabber, value)) << feature;
    EXPECT_FALSE(genicam_set_line_interval(m_grabber, 0.0001)) << feature;
    // The query takes its value by reference, so the assignment inside the call hands it a known
    // 1000 Hz in each round.
    EXPECT_EQ(genicam_query_line_rate(m_grabber, value = 1000, 0).code(), ZYRAERR_NOTSUPPORT) << feature;
    m_device.set_number(feature, 1);
  }
  // The loop put 1 into both features. Div needs its real value back, so that the next failure
  // comes from the zero count and not from the scale.
  m_device.set_number("AcquisitionLineIntervalDiv", 1000000);
  m_device.set_number("AcquisitionLineInterval", 0);
  EXPECT_FALSE(genicam_get_line_interval(m_grabber, value));
  m_device.set_number("GainDiv", 0);
  EXPECT_FALSE(get_scaled_value(m_grabber, genicam::gain, value));
  EXPECT_FALSE(get_scaled_range(m_grabber, genicam::gain, min, max, step));
}

TEST_F(genicam_camera, exposure_time_is_written_in_the_unit_of_its_description) {
  // The feature is described in us, so 0.01 s is written as 10000. The read divides it back to
  // seconds.
  EXPECT_TRUE(genicam_set_exposure_time(m_grabber, std::nullopt, 0.01));
  EXPECT_EQ(m_device.number("ExposureTime"), 10000);
  double seconds = 0;
  EXPECT_TRUE(genicam_get_exposure_time(m_grabber, seconds));
  EXPECT_DOUBLE_EQ(seconds, 0.01);
  double min = 0, max = 0, step = 0;
  ASSERT_TRUE(genicam_exposure_time_range(m_grabber, min, max, step));
  EXPECT_DOUBLE_EQ(min, 1e-6);
  EXPECT_DOUBLE_EQ(max, 0.1);
  EXPECT_DOUBLE_EQ(step, 1e-6);  // Mult / Div is seconds already
}

TEST(genicam_exposure, a_unit_other_than_us_is_taken_as_seconds) {
  auto features = sim::genicam_device::every_feature("Z50178-10E03");
  for (sim::gc_feature& feature : features) {
    if (feature.name == "ExposureTime")
      feature = {.name = "ExposureTime", .type = sim::gc_type::floating, .max = 1, .unit = "s"};
  }
  test::genicam_grabber grabber(features);
  EXPECT_TRUE(genicam_set_exposure_time(grabber, std::nullopt, 0.01));
  // The number stored is 0.01 rounded to float. Comparing it with the double 0.01 would fail,
  // because the two differ after about eight digits.
  EXPECT_EQ(grabber.device.number("ExposureTime"), static_cast<double>(0.01F));
}

TEST_F(genicam_camera, sync_exposure_control_switches_the_camera_before_a_write) {
  // The test starts from a mode that neither write wants, so each switch shows up as a change.
  m_device.set_text("ExposureMode", "TriggerControlled");
  EXPECT_TRUE(genicam_set_line_rate(m_grabber, line_rate_control::sync_exposure, 20000));
  EXPECT_EQ(m_device.text("ExposureMode"), "Off");
  EXPECT_EQ(m_device.number("AcquisitionLineRateEnable"), 1);
  // 20000 Hz is an interval of 50 us, hence 50 counts.
  EXPECT_EQ(m_device.number("AcquisitionLineInterval"), 50);

  // The two writes need opposite settings. A line rate wants the exposure mode "Off" and the
  // camera's rate enabled, while an exposure time wants "Timed" and the rate disabled. Under this
  // control, whichever value is written last decides the mode.
  EXPECT_TRUE(genicam_set_exposure_time(m_grabber, line_rate_control::sync_exposure, 0.00002));
  EXPECT_EQ(m_device.text("ExposureMode"), "Timed");
  EXPECT_EQ(m_device.number("AcquisitionLineRateEnable"), 0);

  // Without the control effective nothing is switched; a refused switch stops the write.
  m_device.set_text("ExposureMode", "TriggerControlled");
  EXPECT_TRUE(genicam_set_line_rate(m_grabber, std::nullopt, 25000));
  EXPECT_EQ(m_device.text("ExposureMode"), "TriggerControlled");
  m_device.fail_write("ExposureMode", 1);
  EXPECT_FALSE(genicam_set_line_rate(m_grabber, line_rate_control::sync_exposure, 20000));
  // The count is still 40, from the 25000 Hz written above; 20000 Hz would have made it 50. The
  // mode switch has to come before the interval write, so that a refusal leaves the old rate in
  // place.
  EXPECT_EQ(m_device.number("AcquisitionLineInterval"), 40);
}

TEST_F(genicam_camera, line_rate_control_reads_from_mode_and_enable) {
  struct control_case {
    const char* mode;
    bool enabled;
    int32_t code;  // 0: refused
  };
  // Only "Timed" together with an enabled rate reads as 2. Each other pair here reads as 1,
  // including modes that are not "Timed" while the rate is enabled.
  for (const control_case c : {control_case{"Timed", true, 2}, control_case{"Timed", false, 1},
                               control_case{"Off", true, 1}, control_case{"TriggerControlled", true, 1}}) {
    m_device.set_text("ExposureMode", c.mode);
    m_device.set_number("AcquisitionLineRateEnable", c.enabled ? 1 : 0);
    // Starting from 0, which no row expects, makes a call that returns true without setting the
    // code visible.
    int32_t code = 0;
    EXPECT_TRUE(genicam_get_linerate_control(m_grabber, code)) << c.mode;
    EXPECT_EQ(code, c.code) << c.mode << c.enabled;
  }
  EXPECT_TRUE(genicam_set_linerate_control(m_grabber, line_rate_control::prioritize_linerate));
  EXPECT_EQ(m_device.text("ExposureMode"), "Timed");
  EXPECT_EQ(m_device.number("AcquisitionLineRateEnable"), 1);
  EXPECT_FALSE(genicam_set_linerate_control(m_grabber, 3));
  intset values;
  EXPECT_TRUE(genicam_linerate_control_values(m_grabber, values));
  EXPECT_EQ(values.count(), 2);
}

TEST_F(genicam_camera, gain_and_temperature_snap_to_their_step) {
  m_device.set_number("GainDiv", 10);
  // The divisor sets the step here and does not divide the value: with steps of 0.1, 7.26 goes to
  // the nearest, 7.3. Truncating would give 7.2.
  m_device.set_number("Gain", 7.26);
  double value = 0;
  EXPECT_TRUE(get_scaled_value(m_grabber, genicam::gain, value));
  EXPECT_DOUBLE_EQ(value, 7.3);
  EXPECT_TRUE(get_scaled_value(m_grabber, genicam::temperature, value));
  EXPECT_DOUBLE_EQ(value, 31.3);
}

struct grid_case {
  const char* what;
  double value;
  int32_t option;
  double expected;  // NaN: out of range
};

// The exposure grid is 1 us to 100 ms in steps of 1 us.
TEST_F(genicam_camera, exposure_queries_round_and_step_on_the_grid) {
  const double nan = std::nan("");
  // Steps count from the rounded point, not from the value asked for: 10.2 us first rounds up to
  // 11 us, then one step up gives 12 us and one step down gives 10 us. Values outside the grid are
  // first brought to its nearest end, so stepping outward from there finds no point and is out of
  // range.
  const grid_case cases[] = {
      {"at or above", 10.2e-6, 0, 11e-6},
      {"a hair above a point is that point", 10e-6 + 1e-13, 0, 10e-6},
      {"nearest, a tie goes down", 10.5e-6, k_nearest, 10e-6},
      {"nearest", 10.6e-6, k_nearest, 11e-6},
      {"below the grid", 0, 0, 1e-6},
      {"above the grid", 1, 0, 0.1},
      {"one step up", 10.2e-6, k_oneStepUp, 12e-6},
      {"one step down", 10.2e-6, k_oneStepDown, 10e-6},
      {"up from the top", 1, k_oneStepUp, nan},
      {"down from the bottom", 0, k_oneStepDown, nan},
  };
  for (const grid_case& c : cases) {
    double value = c.value;
    const result answer = genicam_query_exposure_time(m_grabber, value, c.option);
    if (std::isnan(c.expected)) {
      EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << c.what;
      // A refused query leaves the caller's value as it was.
      EXPECT_EQ(value, c.value) << c.what;
    } else {
      EXPECT_EQ(answer.code(), ZYRA_OK) << c.what;
      // The tolerance is a millionth of the 1 us step, so a neighbouring grid point cannot pass.
      EXPECT_NEAR(value, c.expected, 1e-12) << c.what;
    }
  }
  m_device.set_number("ExposureTimeMult", 0);
  // The step starts at -1 so that the 0 expected below must have been written by the call.
  double seconds = 0, min = 0, max = 0, step = -1;
  EXPECT_TRUE(genicam_exposure_time_range(m_grabber, min, max, step));
  EXPECT_EQ(step, 0);
  // The range can still be read with a step of 0, but there is no grid to round onto, so the query
  // is refused as not supported.
  EXPECT_EQ(genicam_query_exposure_time(m_grabber, seconds = 1e-5, 0).code(), ZYRAERR_NOTSUPPORT);
}

// The rate grid is 1/(n us) for n = 10 ... 1000.
TEST_F(genicam_camera, line_rate_queries_round_as_rates) {
  const double nan = std::nan("");
  // 25.5 us is about 39216 Hz, between 38462 Hz (26 us) and 40000 Hz (25 us), and rounds up to
  // 40000 Hz. From there one step up is the shorter interval of 24 us, and one step down is 26 us.
  // Rounding the interval upwards instead would pick the lower rate.
  const grid_case cases[] = {
      {"between two rates: the higher", 1 / 25.5e-6, 0, 1 / 25e-6},
      {"on a rate", 40000, 0, 40000},
      {"nearest in Hz", 1 / 25.2e-6, k_nearest, 1 / 25e-6},
      {"nearest in Hz, other side", 1 / 25.8e-6, k_nearest, 1 / 26e-6},
      {"one step up from the rounded rate", 1 / 25.5e-6, k_oneStepUp, 1 / 24e-6},
      {"one step down", 1 / 25.5e-6, k_oneStepDown, 1 / 26e-6},
      {"up from the highest", 100000, k_oneStepUp, nan},
      {"down from the lowest", 1000, k_oneStepDown, nan},
      {"above the highest", 1e9, 0, 100000},
  };
  for (const grid_case& c : cases) {
    double value = c.value;
    const result answer = genicam_query_line_rate(m_grabber, value, c.option);
    if (std::isnan(c.expected)) {
      EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << c.what;
    } else {
      EXPECT_EQ(answer.code(), ZYRA_OK) << c.what;
      // The tolerance is relative, because the expected rates span from 1000 to 100000 Hz.
      EXPECT_NEAR(value, c.expected, c.expected * 1e-12) << c.what;
    }
  }
}

TEST_F(genicam_camera, bundle_time_is_lines_times_interval_times_binning) {
  // The fractional height checks that only whole lines count: 4.7 becomes 4, and 4 lines x 25 us x
  // binning 2 is 200 us.
  const bundle_height bundle{.value = 4.7, .min = 1, .max = 64};
  double seconds = 0;
  EXPECT_TRUE(genicam_get_bundle_time(m_grabber, bundle, 2, seconds));
  EXPECT_DOUBLE_EQ(seconds, 4 * 25e-6 * 2);
  double min = 0, max = 0, step = 0;
  EXPECT_TRUE(genicam_bundle_time_range(m_grabber, bundle, min, max, step));
  // The shortest bundle is 1 line at 10 us and the longest 64 lines at 1000 us, or 64 ms. The
  // range call takes no binning, so the factor 2 from above is absent.
  EXPECT_DOUBLE_EQ(min, 10e-6);
  EXPECT_DOUBLE_EQ(max, 64 * 1000e-6);
  bool available = false, writable = false;
  // The second argument decides alone here: the same camera is refused with false and reported
  // available and writable with true.
  EXPECT_FALSE(genicam_line_interval_access_linemode(m_grabber, false, available, writable));
  EXPECT_TRUE(genicam_line_interval_access_linemode(m_grabber, true, available, writable));
  EXPECT_TRUE(available && writable);
}

}  // namespace
}  // namespace zyra
