#include "flatpanel/exposure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flatpanel/models/sensor_types.h"

namespace zyra {
namespace {

TEST(fps_exposure, unit_by_type_code) {
  EXPECT_EQ(fps_exposure_unit(206), 1e-6);
  EXPECT_EQ(fps_exposure_unit(265), 1e-6);
  EXPECT_EQ(fps_exposure_unit(151), 1e-3);
  EXPECT_EQ(fps_exposure_unit(246), 1e-3);
}

TEST(fps_exposure, limits_follow_the_frame_rates) {
  std::unique_ptr<fpssensorinfo> sensor = create_sensor_model(167, 0, memory_code::none);
  ASSERT_NE(sensor, nullptr);
  sensor->save_defaults();
  const std::optional<double> fastest = sensor->get_max_framerate();
  const std::optional<double> slowest = sensor->get_min_framerate();
  ASSERT_TRUE(fastest && slowest);
  const fps_exposure_limits limits = fps_exposure_range(sensor.get(), "");
  EXPECT_EQ(limits.unit, 1e-6);
  EXPECT_DOUBLE_EQ(limits.minimum, 1 / *fastest);
  EXPECT_GE(limits.roundedMinimum, limits.minimum);
  EXPECT_LT(limits.roundedMinimum - limits.minimum, 1e-6);
  EXPECT_DOUBLE_EQ(limits.maximum, 1 / *slowest);

  // The option replaces the maximum only with a number above the minimum.
  EXPECT_EQ(fps_exposure_range(sensor.get(), "2.5").maximum, 2.5);
  for (const char* ignored : {"0", "-1", "x", "0.0000001"}) {
    SCOPED_TRACE(ignored);
    EXPECT_DOUBLE_EQ(fps_exposure_range(sensor.get(), ignored).maximum, 1 / *slowest);
  }
  sensor->set_sensortype(0);
  EXPECT_EQ(fps_exposure_range(sensor.get(), "2.5").maximum, 0);
  EXPECT_EQ(fps_exposure_range(nullptr, "").minimum, 0);
}

// The grabber's pair, logging each access.
struct grabber_pair : exposure_items {
  result set_exposure(double s) override { return write('E', exposure, s); }
  result get_exposure(double& s) override { return read('e', exposure, s); }
  result set_half(double s) override { return write('H', half, s); }
  result get_half(double& s) override { return read('h', half, s); }
  bool pauses_for_exposure() override { return pauses; }
  void suspend() override { log += '('; }
  void resume() override { log += ')'; }

  result write(char name, double& item, double value) {
    log += name;
    if (failAt == name) return ZYRAERR_CAMERAWRITEFAIL;
    item = value;
    // The grabber never holds a half above its exposure.
    EXPECT_LE(half, exposure) << log;
    return 1;
  }
  result read(char name, double item, double& value) {
    log += name;
    value = item;
    return 1;
  }

  double exposure = 0.1;
  double half = 0.05;
  bool pauses = false;
  char failAt = 0;
  std::string log;
};

TEST(fps_exposure, the_pair_is_written_in_a_safe_order) {
  struct order_case {
    double requested, requestedHalf;
    const char* log;
  } cases[] = {
      {0.02, 0.01, "HEHeh"},  // both shorter: the half first
      {0.4, 0.2, "EHeh"},     // both longer
      {0.06, 0.05, "HhEe"},   // the exposure alone, its half below the applied half
      {0.2, 0.05, "Ee"},      // the exposure alone, longer
      {0.1, 0.02, "Hh"},      // the half alone
      {0.1, 0.05, ""},        // nothing changed
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.requested);
    grabber_pair grabber;
    exposure_pair pair{.requested = c.requested, .requestedHalf = c.requestedHalf, .applied = 0.1, .appliedHalf = 0.05};
    EXPECT_EQ(apply_exposure(grabber, pair).code(), 1);
    EXPECT_EQ(grabber.log, c.log);
    EXPECT_EQ(pair.applied, grabber.exposure);
    EXPECT_EQ(pair.appliedHalf, grabber.half);
  }
}

TEST(fps_exposure, a_failed_write_ends_the_step_and_acquisition_resumes) {
  grabber_pair grabber;
  grabber.pauses = true;
  grabber.failAt = 'E';
  exposure_pair pair{.requested = 0.4, .requestedHalf = 0.2, .applied = 0.1, .appliedHalf = 0.05};
  EXPECT_EQ(apply_exposure(grabber, pair).code(), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(grabber.log, "(E)");
  EXPECT_EQ(pair.applied, 0.1);
}

}  // namespace
}  // namespace zyra
