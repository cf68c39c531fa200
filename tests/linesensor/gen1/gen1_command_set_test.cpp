/*
 * Checks what a command set works out for itself, without a camera: timeouts, values stepped onto
 * a grid, exposure and region limits, the default frame and pixel pitches. Tests write ranges,
 * value lists, modes and sensor sizes straight into the set's commands and public fields, then
 * call the set and compare the result. Ranges and mode lists go in before the calls that depend on
 * them. A set reused within a test carries its earlier state into the later checks, so the order
 * of those blocks matters.
 */
#include "linesensor/gen1/commands/command_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zyra {
namespace {

TEST(gen1_command_set, a_fresh_set_offers_only_what_its_objects_start_with) {
  xcmdset set;
  const auto commands = set.commands();
  ASSERT_EQ(commands.size(), 70u);
  // The set of pointers drops duplicates, so 70 here means that no command is listed twice.
  EXPECT_EQ(std::set<xcommand*>(commands.begin(), commands.end()).size(), 70u);
  EXPECT_EQ(commands.front()->name(), "SR");
  EXPECT_EQ(commands.back()->name(), "PO");
  EXPECT_EQ(set.m_cmdSR.value(), -1);
  std::string available;
  for (const xcommand* command : commands)
    if (command->is_available()) available += std::string(command->name()) + " ";
  // The status and the region lists are set up by their own objects.
  EXPECT_EQ(available, "SR ME OE ES ");
  EXPECT_EQ(set.m_serialTimeoutMs, 1000);
  EXPECT_TRUE(set.m_bpFlag);
  EXPECT_EQ(set.m_cameraKind, line_kind::unknown);
}

TEST(gen1_command_set, answer_timeouts_grow_by_whole_tenths_of_a_second) {
  xcmdset set;
  struct row {
    int32_t wait, extra, timeout;
  } rows[] = {{0, 0, 5000}, {99, 0, 5000}, {100, 0, 6000}, {250, 0, 7000}, {50, 50, 6000}};
  // The two waits are added before the division: 50 + 50 makes one whole hundred and adds 1000 to
  // the base of 5000, while 99 adds nothing and 250 adds 2000.
  for (const row& r : rows) {
    set.m_cmdTL.set_replywait(r.wait);
    set.m_extraReplyWaitMs = r.extra;
    EXPECT_EQ(set.get_command_timeout(set.m_cmdTL), r.timeout) << r.wait << "+" << r.extra;
  }
}

TEST(gen1_command_set, line_rates_step_onto_the_grid) {
  xcmdset set;
  set.m_cmdSS.set_range(38.023, 1358, 0.001, 1358);
  struct row {
    double value;
    int32_t direction;
    bool ok;
    double stepped;
  } rows[] = {
      {500.0004, 0, true, 500.001}, {500.0004, +1, true, 500.002}, {500.0004, -1, true, 500.000}, {2000, 0, true, 1358},
      {2000, +1, false, 2000},      {10, 0, true, 38.023},         {38.023, -1, false, 38.023},
  };
  // Direction 0 rounds up to the grid, and the other two step from there: 500.0004 becomes
  // 500.001, then 500.002 or 500.000. Direction 0 also clamps, while a step that would leave the
  // range returns false and keeps the value, as with 2000 and +1.
  for (const row& r : rows) {
    double v = r.value;
    EXPECT_EQ(set.step_linerate(v, r.direction), r.ok) << r.value << " " << r.direction;
    EXPECT_NEAR(v, r.stepped, 1e-9) << r.value << " " << r.direction;
  }
}

TEST(gen1_command_set, a_range_without_a_step_only_clamps) {
  xcmdset set;
  // The command's range is per minute and the set's speeds are per second, so the maximum of 30
  // appears as 0.5 below.
  set.m_cmdLS.set_range(1.2, 30, 0, 30);
  double speed = 100.0 / 60;  // per second: 100 m/min
  EXPECT_TRUE(set.step_linespeed(speed, 0));
  EXPECT_DOUBLE_EQ(speed, 0.5);
  speed = 0.5;
  EXPECT_FALSE(set.step_linespeed(speed, +1));
  EXPECT_DOUBLE_EQ(speed, 0.5);
  set.m_cmdLS.set_range(1.2, 30, 0.001, 30);
  speed = 0.2;  // 12 m/min
  EXPECT_TRUE(set.step_linespeed(speed, +1));
  EXPECT_NEAR(speed, 12.001 / 60, 1e-12);
  const real_limits perSecond = set.get_linespeed_range();
  EXPECT_DOUBLE_EQ(perSecond.min, 1.2 / 60);
  EXPECT_DOUBLE_EQ(perSecond.max, 0.5);
}

TEST(gen1_command_set, exposures_step_in_whole_microseconds_or_frame_counts) {
  xcmdset set;
  set.m_cmdET.set_range(0.000736, 0.0263, 1e-6, 0.000736);
  struct row {
    double value;
    int32_t direction;
    bool ok;
    double stepped;
  } rows[] = {{0.0010004, 0, true, 0.001001}, {0.001, 0, true, 0.001}, {0.001, +1, true, 0.001001},
              {0.001, -1, true, 0.000999},    {1.0, 0, true, 0.0263},  {0.0263, +1, false, 0.0263}};
  for (const row& r : rows) {
    double v = r.value;
    EXPECT_EQ(set.step_exposure(v, r.direction), r.ok) << r.value << " " << r.direction;
    EXPECT_NEAR(v, r.stepped, 1e-12) << r.value << " " << r.direction;
  }
  // In a frame mode the exposure is a count of "FB" units, 0.128 s at a 2.5 MHz clock.
  const int32_t modes[] = {0, 8, 18};
  set.m_cmdGM.set_valuelist(modes);
  set.m_cmdGM.set_value(8);
  set.m_cmdFB.set_range(1, 255, 1);
  set.m_cmdFB.set_default(1);
  set.m_pixelClock = 2.5e6;
  const range_with_default counted = set.get_exposure_limits();
  EXPECT_DOUBLE_EQ(counted.min, 0.128);
  EXPECT_DOUBLE_EQ(counted.max, 32.64);
  EXPECT_DOUBLE_EQ(counted.step, 0.128);
  // 0.3 / 0.128 is about 2.34 units, which goes up to 3, so the exposure becomes 3 * 0.128 = 0.384
  // s.
  double v = 0.3;
  EXPECT_TRUE(set.step_exposure(v, 0));
  EXPECT_NEAR(v, 0.384, 1e-12);
  // The unit is not simply scaled by the clock: 0.128 s at 2.5 MHz would make 0.08 s at 4 MHz, but
  // 0.064 s is expected.
  set.m_pixelClock = 4e6;
  EXPECT_DOUBLE_EQ(set.get_exposure_limits().max, 255 * 0.064);
}

TEST(gen1_command_set, region_limits_and_default_frame_follow_the_mode) {
  xcmdset set;
  set.m_sensorWidth = 2048;
  set.m_sensorLines = 96;
  set.m_linesPerFrame = 500;
  set.m_lines = {1, 7128, 1, 128};
  subarraylimits limits;
  // A step of 0 marks a fixed size, here the sensor's width. The height is bounded by the 500
  // lines per frame, not by the 7128 in m_lines.
  set.get_region_limits(limits);
  EXPECT_EQ(limits.h_size.min, 2048);
  EXPECT_EQ(limits.h_size.step, 0);
  EXPECT_EQ(limits.v_size.max, 500);
  EXPECT_EQ(limits.v_size.step, 1);

  const int32_t modes[] = {0, 1, 5, 6, 8, 10};
  set.m_cmdGM.set_valuelist(modes);
  set.m_cmdIL.set_values(0, 6000);
  struct row {
    sensor_class cls;
    int32_t mode;
    int32_t height;
    bool fits;
  } rows[] = {
      {sensor_class::tdi_paced, 0, 500, true},  {sensor_class::tdi_paced, 10, 96, true},
      {sensor_class::tdi_paced, 5, 6000, true}, {sensor_class::tdi, 8, 96, true},
      {sensor_class::tdi, 1, 500, true},        {sensor_class::line, 10, 500, true},
  };
  // Class and mode together pick the height: the sensor's 96 lines for tdi_paced in mode 10 and
  // tdi in mode 8, the second IL value for tdi_paced in mode 5, and the 500 lines per frame in the
  // other rows, including a line sensor in mode 10.
  for (const row& r : rows) {
    set.m_sensorClass = r.cls;
    set.m_cmdGM.set_value(r.mode);
    frameregion frame;
    EXPECT_EQ(set.check_default_frame(frame), r.fits) << r.mode;
    EXPECT_EQ(frame.width, 2048);
    EXPECT_EQ(frame.height, r.height) << r.mode;
  }
  set.m_sensorClass = sensor_class::tdi_paced;
  set.m_cmdGM.set_value(5);
  // 8000 exceeds the 7128 in m_lines, so the frame no longer fits, as 6000 did.
  set.m_cmdIL.set_values(0, 8000);
  frameregion frame;
  EXPECT_FALSE(set.check_default_frame(frame));
  // The sensor's height bounds a TDI frame mode even where the line limits would allow more.
  set.m_sensorClass = sensor_class::tdi;
  set.m_cmdGM.set_value(8);
  set.m_linesPerFrame = 200;
  set.m_sensorLines = 300;
  EXPECT_TRUE(set.check_default_frame(frame));
  EXPECT_EQ(frame.height, 300);

  // Mode 10 fixes the height of a TDI sensor at its 300 lines, hence the step of 0.
  set.m_cmdGM.set_value(10);
  set.get_region_limits(limits);
  EXPECT_EQ(limits.v_size.min, 300);
  EXPECT_EQ(limits.v_size.step, 0);
}

TEST(gen1_command_set, pixel_pitches_by_code) {
  EXPECT_DOUBLE_EQ(xcmdset::get_pixelpitch(1), 0.4);
  EXPECT_DOUBLE_EQ(xcmdset::get_pixelpitch(5), 0.048);
  // A code without a pitch yields 0, so callers have to check for 0 before dividing by the result.
  EXPECT_DOUBLE_EQ(xcmdset::get_pixelpitch(6), 0);
  EXPECT_DOUBLE_EQ(xcmdset::get_pixelpitch(-1), 0);
}

}  // namespace
}  // namespace zyra
