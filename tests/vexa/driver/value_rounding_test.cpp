#include "vexa/driver/value_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../state_fixture.h"
#include "vexa/commands/timinginfo.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

constexpr int32_t k_nearest = static_cast<int32_t>(value_rounding::nearest);
constexpr int32_t k_up1 = 0x01000000;
constexpr int32_t k_down1 = static_cast<int32_t>(0xFF000000u);

TEST(value_rounding, rates_round_on_the_interval_grid_with_steps_reversed) {
  // Intervals of 10 to 100 us in steps of 10 us: rates of 100000 down to 10000 per second.
  const timing_range intervals{.min = 10e-6, .max = 100e-6, .step = 10e-6};
  struct row {
    double rate;
    int32_t option;
    double expected;  // 0 for a refusal
  };
  const row rows[] = {
      {.rate = 30000, .option = 0, .expected = 1 / 30e-6},  // not below the rate: the shorter interval
      {.rate = 30000, .option = k_nearest, .expected = 1 / 30e-6},
      {.rate = 26000, .option = k_nearest, .expected = 1 / 40e-6},  // nearer as a rate, not as an interval
      {.rate = 30000, .option = k_up1, .expected = 1 / 20e-6},
      {.rate = 30000, .option = k_down1, .expected = 1 / 40e-6},
      {.rate = 5000, .option = 0, .expected = 1 / 100e-6},  // below the slowest rate
      {.rate = 5000, .option = k_down1, .expected = 0},
      {.rate = 1e6, .option = 0, .expected = 1 / 10e-6},  // above the fastest rate
      {.rate = 1e6, .option = k_up1, .expected = 0},
  };
  for (const row& r : rows) {
    double value = r.rate;
    const result answer = round_on_reciprocal_grid(value, 1.0, intervals, r.option);
    if (r.expected == 0) {
      EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << r.rate << " " << r.option;
    } else {
      EXPECT_EQ(answer.code(), ZYRA_OK) << r.rate << " " << r.option;
      EXPECT_DOUBLE_EQ(value, r.expected) << r.rate << " " << r.option;
    }
  }
  // A line speed without a cell size has nothing to scale, and stays finite.
  double speed = 3.5;
  EXPECT_EQ(round_on_reciprocal_grid(speed, 0, intervals, 0).code(), ZYRA_OK);
  EXPECT_EQ(speed, 0);
  const timing_range from_zero{.min = 0, .max = 100e-6, .step = 10e-6};
  double rate = 1e9;
  EXPECT_EQ(round_on_reciprocal_grid(rate, 1.0, from_zero, 0).code(), ZYRAERR_INVALIDVALUE);
}

TEST(value_rounding, the_line_interval_rounds_on_the_hln_grid_down_to_its_bottom_point) {
  vexa_camstate camera;
  camera.m_timingClock = 1e6;
  give(camera.m_cmdHLN, 100, 1000, 10, 100);  // 100 us to 1 ms in steps of 10 us
  struct row {
    double value;
    int32_t option;
    double expected;  // 0 for ZYRAERR_OUTOFRANGE
  };
  const row rows[] = {
      {.value = 100e-6, .option = k_nearest, .expected = 100e-6},  // the bottom point is valid
      {.value = 50e-6, .option = k_nearest, .expected = 100e-6},
      {.value = 104e-6, .option = k_nearest, .expected = 100e-6},
      {.value = 110e-6 - 1e-12, .option = 0, .expected = 110e-6},  // within a millionth of a step
      {.value = 111e-6, .option = 0, .expected = 120e-6},
      {.value = 1000e-6, .option = k_up1, .expected = 0},
  };
  for (const row& r : rows) {
    double value = r.value;
    const result answer = query_line_interval(camera, value, r.option);
    if (r.expected == 0) {
      EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << r.value;
    } else {
      EXPECT_EQ(answer.code(), ZYRA_OK) << r.value;
      EXPECT_NEAR(value, r.expected, 1e-15) << r.value;
    }
  }
}

TEST(value_rounding, the_trigger_delay_comes_from_the_first_delay_command_that_is_writable) {
  vexa_camstate camera;
  double value = 0.0104;
  EXPECT_EQ(query_trigger_delay(camera, value, 0).code(), ZYRAERR_INVALIDVALUE);  // no delay command

  // Whole microseconds of the integer "ATD".
  give(camera.m_cmdATDLong, 0, 1000, 10, 0);
  value = 12.3e-6;
  EXPECT_EQ(query_trigger_delay(camera, value, 0).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value, 20e-6);
  value = 1000e-6;
  EXPECT_EQ(query_trigger_delay(camera, value, k_up1).code(), ZYRAERR_OUTOFRANGE);

  // The real "ATD" comes first.
  give(camera.m_cmdATD, 0, 1, 0.001, 0);
  value = 0.0104;
  EXPECT_EQ(query_trigger_delay(camera, value, 0).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value, 0.011);
  value = 0.0104;
  EXPECT_EQ(query_trigger_delay(camera, value, k_nearest).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value, 0.010);

  // "USO" comes before both: counts of the pulse unit after its offset.
  camera.m_usoOffset = 5e-6;
  camera.m_uswUnit = 1e-6;
  give(camera.m_cmdUSO, 0, 100, 1, 0);
  value = 10.2e-6;
  EXPECT_EQ(query_trigger_delay(camera, value, 0).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value, 11e-6);
}

// Exposures of whole milliseconds from 1 ms to 1 s.
struct millisecond_model : timinginfo {
  bool get_exposurerange(const vexa_camstate&, timing_range& range) const override {
    range = {.min = 0.001, .max = 1, .step = 0.001};
    return true;
  }
  std::optional<double> get_linetime(const vexa_camstate&) const override { return 0.0; }
  std::optional<double> get_readouttime(const vexa_camstate&) const override { return 0.0; }
  timing_status step_exposure(const vexa_camstate&, double& time, int32_t a) const override {
    const double ms = (a == 0 ? std::ceil(time * 1000 - 1e-9) : std::round(time * 1000)) + a;
    if (ms < 1 || ms > 1000) return timing_status::out_of_range;
    time = ms / 1000;
    return timing_status::done;
  }
};

TEST(value_rounding, exposures_step_with_the_timing_model_within_its_range) {
  vexa_camstate camera;
  double value = 0.01;
  EXPECT_EQ(query_exposure_time(camera, value, 0).code(), ZYRAERR_INVALIDVALUE);  // no timing model
  camera.m_timing = std::make_unique<millisecond_model>();
  constexpr int32_t k_single = static_cast<int32_t>(value_rounding::nearest_single);
  struct row {
    double value;
    int32_t option;
    double expected;  // 0 for ZYRAERR_OUTOFRANGE
  };
  const row rows[] = {
      {.value = 0.0101, .option = 0, .expected = 0.011},
      {.value = 0.0104, .option = k_nearest, .expected = 0.010},
      {.value = 0.0105, .option = k_nearest, .expected = 0.011},       // a tie takes the longer exposure
      {.value = 0.0100000001, .option = k_single, .expected = 0.010},  // within a float of the lower one
      {.value = 0.0106, .option = k_single, .expected = 0.011},
      {.value = 5, .option = 0, .expected = 1},  // clamped to the range
      {.value = 0.010, .option = k_up1, .expected = 0.011},
      {.value = 0.010, .option = k_down1, .expected = 0.009},
      {.value = 1, .option = k_up1, .expected = 0},  // already at the end
      {.value = 0.001, .option = k_down1, .expected = 0},
      {.value = 0.0001, .option = k_up1, .expected = 0.001},  // clamped upwards: no step
  };
  for (const row& r : rows) {
    value = r.value;
    const result answer = query_exposure_time(camera, value, r.option);
    if (r.expected == 0) {
      EXPECT_EQ(answer.code(), ZYRAERR_OUTOFRANGE) << r.value << " " << r.option;
    } else {
      EXPECT_EQ(answer.code(), ZYRA_OK) << r.value << " " << r.option;
      EXPECT_NEAR(value, r.expected, 1e-12) << r.value << " " << r.option;
    }
  }
}

// Exposures of whole 0.7 ms lines, from 1 ms to 1 s, after a readout of 10 ms. Its steps know no
// range; with `failsAtTop` a step past the top fails instead.
struct line_model : timinginfo {
  static constexpr double k_line = 0.0007;
  bool failsAtTop = false;
  bool get_exposurerange(const vexa_camstate&, timing_range& range) const override {
    range = {.min = 0.001, .max = 1, .step = k_line};
    return true;
  }
  std::optional<double> get_linetime(const vexa_camstate&) const override { return 0.0; }
  std::optional<double> get_readouttime(const vexa_camstate&) const override { return 0.01; }
  timing_status step_exposure(const vexa_camstate&, double& time, int32_t a) const override {
    const double lines = std::ceil(time / k_line - 1e-9) + a;
    if (failsAtTop && lines * k_line > 1) return timing_status::out_of_range;
    time = lines * k_line;
    return timing_status::done;
  }
};

TEST(value_rounding, the_nearest_exposure_lies_in_the_exposure_range_and_not_the_host_range) {
  struct row {
    double value;
    bool failsAtTop;
    double expected;
  };
  const row rows[] = {
      {.value = 0.001, .failsAtTop = false, .expected = 0.0014},  // the line below is under the range
      {.value = 0.5, .failsAtTop = false, .expected = 0.4998},
      {.value = 1, .failsAtTop = false, .expected = 1},  // the line above the top is limited to it
      {.value = 1, .failsAtTop = true, .expected = 1},
  };
  for (const row& r : rows) {
    vexa_camstate camera;
    auto model = std::make_unique<line_model>();
    model->failsAtTop = r.failsAtTop;
    camera.m_timing = std::move(model);
    double value = r.value;
    ASSERT_EQ(query_exposure_time(camera, value, k_nearest).code(), ZYRA_OK) << r.value;
    EXPECT_NEAR(value, r.expected, 1e-12) << r.value << " " << r.failsAtTop;
  }
}

// Exposures on a 1 ms grid, each frame read out 0.1 s after it: the frame interval is the
// readout and the exposure.
struct readout_model : millisecond_model {
  std::optional<double> get_readouttime(const vexa_camstate&) const override { return 0.1; }
};

TEST(value_rounding, a_frame_rate_rounds_on_the_exposure_its_setter_sends) {
  vexa_camstate camera;
  camera.m_timing = std::make_unique<readout_model>();
  camera.m_readoutOptions.set(readout_option::writable_frame_rate);
  struct row {
    double interval;  // asked for, as its rate unless `as_interval`
    int32_t option;
    double expected;  // the interval given back
    bool as_interval = false;
  };
  const row rows[] = {
      {.interval = 0.1106, .option = 0, .expected = 0.110},  // not below the rate: the shorter interval
      {.interval = 0.110, .option = 0, .expected = 0.110},   // a rate on the grid stays
      {.interval = 0.1104, .option = k_nearest, .expected = 0.110},
      {.interval = 0.110, .option = k_up1, .expected = 0.109},  // a higher rate is a shorter interval
      {.interval = 0.1005, .option = 0, .expected = 0.101},     // above the fastest rate
      {.interval = 0.1101, .option = 0, .expected = 0.111, .as_interval = true},
      // The shortest interval offered, the shortest exposure and its readout, is one it answers for.
      {.interval = 0.101, .option = 0, .expected = 0.101, .as_interval = true},
  };
  for (const row& r : rows) {
    double value = r.as_interval ? r.interval : 1 / r.interval;
    ASSERT_EQ(query_frame_interval(camera, value, r.option, !r.as_interval).code(), ZYRA_OK) << r.interval;
    EXPECT_NEAR(r.as_interval ? value : 1 / value, r.expected, 1e-12) << r.interval << " " << r.option;
  }
}

TEST(value_rounding, the_master_pulse_interval_rounds_in_clock_counts) {
  vexa_camstate camera;
  camera.m_timingClock = 1e6;
  give(camera.m_cmdPGI2, 1, 1000, 1, 1);
  double value = 2.5e-6;
  EXPECT_EQ(query_masterpulse_interval(camera, value, 0).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(value, 3e-6);
  value = 2.5e-6;
  EXPECT_EQ(query_masterpulse_interval(camera, value, k_nearest).code(), ZYRA_OK);  // a tie keeps the lower
  EXPECT_DOUBLE_EQ(value, 2e-6);
  camera.m_timingClock = 0;
  EXPECT_EQ(query_masterpulse_interval(camera, value, 0).code(), ZYRAERR_INVALIDVALUE);
}

// Without the second "PGI" the interval counts the microseconds of the first, rounded up as its
// setter sends them, a hair above a whole microsecond being that microsecond.
TEST(value_rounding, the_master_pulse_interval_rounds_in_microseconds_without_clock_counts) {
  vexa_camstate camera;
  camera.m_timingClock = 1e6 / 3;  // not the grid: the first "PGI" counts no clocks
  give(camera.m_cmdPGI, 10, 1000000, 1, 10);
  struct row {
    double seconds;
    int32_t option;
    double expected;
  };
  const row rows[] = {
      {.seconds = 10e-6, .option = 0, .expected = 10e-6},
      {.seconds = 10.5e-6, .option = 0, .expected = 11e-6},
      {.seconds = 10.5e-6, .option = k_nearest, .expected = 10e-6},  // a tie keeps the lower
      {.seconds = 1, .option = k_nearest, .expected = 1},
  };
  for (const row& r : rows) {
    double value = r.seconds;
    EXPECT_EQ(query_masterpulse_interval(camera, value, r.option).code(), ZYRA_OK) << r.seconds;
    EXPECT_NEAR(value, r.expected, 1e-15) << r.seconds << " " << r.option;
  }
}

// Exposures of whole 0.7 ms lines counted down from the time, from 1.3 ms: the model's point for
// the bottom of its range is the line below it, and the camera takes the bottom itself.
struct floored_line_model : line_model {
  bool get_exposurerange(const vexa_camstate&, timing_range& range) const override {
    range = {.min = 0.0013, .max = 1, .step = k_line};
    return true;
  }
  timing_status step_exposure(const vexa_camstate&, double& time, int32_t a) const override {
    time = (std::floor(time / k_line + 1e-9) + a) * k_line;
    return timing_status::done;
  }
};

TEST(value_rounding, the_bottom_of_the_exposure_range_is_valid_where_the_model_puts_its_point_below) {
  vexa_camstate camera;
  camera.m_timing = std::make_unique<floored_line_model>();
  for (const int32_t option : {0, k_nearest}) {
    double value = 0.0013;
    EXPECT_EQ(query_exposure_time(camera, value, option).code(), ZYRA_OK) << option;
    EXPECT_DOUBLE_EQ(value, 0.0013) << option;
  }
}

}  // namespace
}  // namespace zyra
