// The readout-time models and the timing group: readout, trigger intervals, frame rate and
// interval, frame skip and their rounding, each against values worked by hand from the cameras'
// timing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "iidc/readout_time.h"
#include "iidc_fixture.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

constexpr double k_microsecond = 1e-6;
constexpr int32_t k_frameSkipProperty = 0x00403080;
constexpr uint32_t k_frameIntervalRegister = 0x11E4;
constexpr int32_t k_sensorModeItem = GRABITEM_SENSOR_MODE;
constexpr int32_t k_preferredRateInternal = 0x80;
constexpr int32_t k_nextValue = 0x1000000;
constexpr int32_t k_previousValue = static_cast<int32_t>(0xFF000000u);
constexpr int32_t k_nearestValue = static_cast<int32_t>(0x80000000u);

// ---- The models alone ----

TEST(readout_model, line_clock_times) {
  EXPECT_DOUBLE_EQ(iidc_frame_readout_time(1, 1024, false), 15837 * k_microsecond);
  EXPECT_DOUBLE_EQ(iidc_frame_readout_time(2, 1024, false), 23985 * k_microsecond);
  EXPECT_DOUBLE_EQ(iidc_frame_readout_time(2, 1024, true), 15837 * k_microsecond);  // USB: the short line
  EXPECT_DOUBLE_EQ(iidc_frame_readout_time(8, 1024, false), 0);
  EXPECT_DOUBLE_EQ(iidc_frame_readout_time_trimmed(1, 1024, false), 15828 * k_microsecond);
  EXPECT_DOUBLE_EQ(iidc_line_overhead_time(1, false), 666 * k_microsecond);
  EXPECT_DOUBLE_EQ(iidc_line_overhead_time(1, true), 0);
  // 640 x 480 at 8 bits: 38 packets of 8192 bytes; lines take 7777 us, so one line period.
  EXPECT_NEAR(iidc_transfer_frame_interval(1, 1, 640, 480, false, false), 0.007777 - 0.0005, 1e-12);
  EXPECT_DOUBLE_EQ(iidc_transfer_frame_interval(1, 0, 640, 480, false, false), 0);  // no packet unit
}

TEST(readout_model, five_megahertz_tables) {
  // Binning 1, a 1024 x 1024 frame from the top. Main: 4 x 410 + 2 x (1471 - 1024) + 1024 x
  // (1471 - 1024) + 1491 = 461753 clocks; extra at 312.5 kHz: 2 x 1044 + 1024 x 1044 = 1071144.
  EXPECT_DOUBLE_EQ(ccd5m_readout_time(1, 1, 0, 1024, 1024), std::ceil((461753 / 5e6 + 1071144 / 312500.0) * 1e5) / 1e5);
  // Fast: 1640 + 2 x 1491 + 1024 x 1491 + 1491 = 1532897 clocks, 306.5794 ms, up to 306.58 ms.
  EXPECT_DOUBLE_EQ(ccd5m_readout_time(2, 1, 0, 1024, 1024), 0.30658);
  EXPECT_DOUBLE_EQ(ccd5m_readout_time(2, 3, 0, 1024, 1024), 0);
  EXPECT_DOUBLE_EQ(ccd5m_fixed_time(1, 4), 0.01);
  EXPECT_DOUBLE_EQ(ccd5m_fixed_time(2, 8), 0.01);
}

TEST(readout_model, twenty_two_megahertz_tables_and_ladders) {
  const ccd22m_key emFast{.emccd = 1, .speed = 3, .binning = 1, .corner = 0};
  // 12 + 7 x 12 + 224 + (7 + 512) x 588 + 12 + 0 + 224 = 305728 clocks, and 6572 fixed.
  EXPECT_DOUBLE_EQ(ccd22m_readout_time(512, emFast, 0, 512, 0, "Z6116-23B"), (305728 + 6572) / 22e6);
  EXPECT_DOUBLE_EQ(ccd22m_fixed_time(512, emFast, "Z6116-23B"), 6572 / 22e6);
  EXPECT_DOUBLE_EQ(ccd22m_readout_time_rounded(512, emFast, 0, 512, 0, "Z6116-23B"), 0.01390);

  // Corner readout from column 300: W - S = 212 takes the ladder row of threshold 160,
  // (8 + 512) x (588 - 20); from column 500 no row qualifies and the ladder adds nothing.
  const ccd22m_key corner{.emccd = 1, .speed = 3, .binning = 1, .corner = 1};
  const iidc_timing_table ladder = ccd22m_table(512, corner, "Z6116-23B");
  ASSERT_FALSE(ladder.empty());
  EXPECT_DOUBLE_EQ(timingtable_duration_keyed(ladder, 0, 512, 300, 512), (12 + 84 + 224 + 520 * 568 + 12 + 224) / 22e6);
  EXPECT_DOUBLE_EQ(timingtable_duration_keyed(ladder, 0, 512, 500, 512), (12 + 84 + 224 + 12 + 224) / 22e6);
  EXPECT_DOUBLE_EQ(timingtable_duration_total(ladder, 0, 512, 500, 512), (6572 + 12 + 84 + 224 + 12 + 224) / 22e6);

  // The Z6116-55B reads at speed 3 as at speed 2; other 1024 cameras have speed 3 tables of their own.
  const ccd22m_key speed3{.emccd = 1, .speed = 3, .binning = 2, .corner = 0};
  const ccd22m_key speed2{.emccd = 1, .speed = 2, .binning = 2, .corner = 0};
  EXPECT_DOUBLE_EQ(ccd22m_readout_time(1024, speed3, 0, 1024, 0, "Z6116-55B"),
                   ccd22m_readout_time(1024, speed2, 0, 1024, 0, "Z6116-24B"));
  EXPECT_NE(ccd22m_readout_time(1024, speed3, 0, 1024, 0, "Z6116-24B"),
            ccd22m_readout_time(1024, speed2, 0, 1024, 0, "Z6116-24B"));
  EXPECT_TRUE(ccd22m_table(1024, {.emccd = 1, .speed = 3, .binning = 1, .corner = 1}, "Z6116-55B").empty());
  // The normal-CCD row at binning 4 of the 1024 tables counts 19040 a line.
  const ccd22m_key normal4{.emccd = 0, .speed = 1, .binning = 4, .corner = 0};
  EXPECT_DOUBLE_EQ(ccd22m_readout_time(1024, normal4, 0, 1024, 0, "Z6116-24B"),
                   (29176 + 12 + 0 + 252 + (11 + 256) * 19040 + 12 + 0 + 244) / 22e6);
  EXPECT_DOUBLE_EQ(ccd22m_readout_time(1024, {.emccd = 0, .speed = 1, .binning = 8, .corner = 0}, 0, 1, 0, "x"), 0);
}

TEST(readout_model, hundred_nanosecond_ties_go_to_even) {
  EXPECT_DOUBLE_EQ(round_to_100ns(2.5e-7), 2e-7);
  EXPECT_DOUBLE_EQ(round_to_100ns(3.5e-7), 4e-7);
  EXPECT_DOUBLE_EQ(round_to_100ns(3.6e-7), 4e-7);
}

// ---- Through the view ----

class timing : public iidc_view_test {
 protected:
  double readout() { return value(prop_id::timing_readout_time); }
  void refresh() { ASSERT_TRUE(m_view->update_properties().succeeded()); }
};

// The EM-CCD camera at EM readout, speed 3, binning 1 and the whole 512 x 512 frame.
constexpr double k_emccdReadout = (305728 + 6572) / 22e6;
constexpr double k_emccdBlanking = 0.000125;

TEST_F(timing, emccd_camera_times_its_frames_by_the_keyed_tables) {
  open(model_row("Z6116-23B", "1.10"));
  ASSERT_EQ(set(prop_id::internal_trigger_handling, 1), ZYRA_OK);  // SHORTER EXPOSURE, not the default
  ASSERT_EQ(set(prop_id::exposure_time, 0.02), ZYRA_OK);
  m_view->m_vendorRegs.triggerRegPresent = true;
  m_view->m_vendorRegs.triggerRegFlags = 1;  // a frame-interval write is pending
  refresh();
  EXPECT_DOUBLE_EQ(readout(), k_emccdReadout);
  EXPECT_DOUBLE_EQ(value(prop_id::timing_min_trigger_blanking), k_emccdBlanking);
  EXPECT_EQ(value(prop_id::timing_exposure), 1);  // after the readout
  // Shorter exposure: the internal trigger paces at the shortest interval, on whole microseconds.
  // The exposure is 20 ms as the camera's float register holds it.
  const double shortest = k_emccdBlanking + k_emccdReadout + held_float(0.02);
  EXPECT_DOUBLE_EQ(value(prop_id::timing_min_trigger_interval), shortest);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_interval), 0.034321);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_rate), 1 / 0.034321);
  // The view emulates the internal trigger, so the longest exposure leaves room for the readout and
  // blanking in a 10 s frame: the longest interval is that frame.
  EXPECT_DOUBLE_EQ(device(prop_index::internal_frame_interval).get_max(), 10);
  EXPECT_EQ(m_grabber->camera.reg(k_frameIntervalRegister), 34321u);
  EXPECT_EQ(m_view->m_vendorRegs.triggerRegFlags, 0);
  // A new exposure paces the internal trigger anew.
  ASSERT_EQ(set(prop_id::exposure_time, 0.03), ZYRA_OK);
  refresh();
  EXPECT_EQ(m_grabber->camera.reg(k_frameIntervalRegister), 44321u);
  EXPECT_DOUBLE_EQ(m_view->extra_readout_time(), 6572 / 22e6);
}

TEST_F(timing, exposures_are_no_shorter_than_the_readout_they_wait_for) {
  open(model_row("Z6116-23B", "1.10"));
  m_view->m_changes.raise(prop_group::exposure);  // the range once the camera is open
  refresh();
  // The variable part of the EM readout, 305728 clocks, up to 10 microseconds; the exposure steps in
  // single precision, so its minimum is the first float not below that.
  EXPECT_FLOAT_EQ(device(prop_index::exposure_time).get_min(), 0.0139);
  EXPECT_GE(device(prop_index::exposure_time).get_min(), 0.0139);
  m_view->close(true).ignore();
  // The slow-scan camera at its slow speed reads 1024 x 1024 pixels in 3.52 s.
  open(model_row("Z50115-22B", "1.01.00.A"));
  m_view->m_changes.raise(prop_group::exposure);
  refresh();
  EXPECT_FLOAT_EQ(device(prop_index::exposure_time).get_min(), ccd5m_readout_time(1, 1, 0, 1024, 1024));
  EXPECT_GE(device(prop_index::exposure_time).get_min(), ccd5m_readout_time(1, 1, 0, 1024, 1024));
  EXPECT_NEAR(device(prop_index::exposure_time).get_min(), 3.52002, 1e-6);
}

TEST_F(timing, a_register_paced_camera_clamps_the_rate_to_its_readout) {
  open(model_row("Z6116-23B", "1.10"));
  refresh();
  zyra_property& rate = device(prop_index::internal_frame_rate);
  rate.add_attribute(prop_attr::writable);
  ASSERT_EQ(write(prop_index::internal_frame_rate, 1000), ZYRA_OK);
  EXPECT_DOUBLE_EQ(rate.get_value(), 1 / k_emccdReadout);
  // The period leaves no time for an exposure: the shortest one the camera takes.
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, 14).back().value, device(prop_index::exposure_time).get_min());
  ASSERT_EQ(write(prop_index::internal_frame_rate, 50), ZYRA_OK);
  EXPECT_NEAR(writes_to(m_grabber->camera, 14).back().value, 0.02 - k_emccdReadout - k_emccdBlanking, 1e-12);
}

TEST_F(timing, corner_readout_follows_the_faster_modelled_time) {
  open(model_row("Z6116-23B", "1.10"));
  refresh();
  // From column 384, 64 rows: 54252 clocks area readout against 47252 in corner readout.
  ASSERT_EQ(m_view->apply_auto_cornerreadout(384, 0, 64).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(k_sensorModeItem), 2048);
  // The left half, and a subarray below the top row, read as an area.
  ASSERT_EQ(m_view->apply_auto_cornerreadout(0, 0, 64).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(k_sensorModeItem), 1);
  ASSERT_EQ(m_view->apply_auto_cornerreadout(384, 8, 64).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(k_sensorModeItem), 1);
  // At speed 2 a 512-row sensor keeps corner readout only below 112 rows at binning 1.
  ASSERT_EQ(set(prop_id::readout_speed, 2), ZYRA_OK);
  ASSERT_EQ(m_view->apply_auto_cornerreadout(384, 0, 64).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(k_sensorModeItem), 2048);
  ASSERT_EQ(m_view->apply_auto_cornerreadout(384, 0, 200).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(k_sensorModeItem), 1);
  m_grabber->camera.fail_write(k_sensorModeItem, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->apply_auto_cornerreadout(384, 0, 64).code(), ZYRAERR_NOCONNECTION);
  // A speed above the fastest is taken as the fastest.
  ASSERT_EQ(write(prop_index::readout_speed, 9), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_READOUT_SPEED), 3);
}

class frame_skip : public timing {
 protected:
  // A camera whose internal trigger may skip frames: readout 20 ms, skip numbers 0 to 15.
  void open_skipping(double readout = 0.02) {
    sim::iidc_model camera = model_row("Z6113-05");
    for (sim::iidc_bridge_property& property : camera.properties) {
      if (property.id == 0x00403010) property.initial = readout;
    }
    ASSERT_TRUE(identify(camera));
    ASSERT_TRUE(m_view->apply_moduleoptions(k_preferredRateInternal).succeeded());
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
    ASSERT_EQ(set(prop_id::internal_trigger_handling, 6), ZYRA_OK);
    refresh();
    ASSERT_TRUE(m_view->m_frameSkip.present);
  }
  double query(uint32_t index, double request, int32_t option, int32_t expected = ZYRA_OK) {
    EXPECT_EQ(m_view->query_propertyvalue(&device(index), request, option).code(), expected);
    return request;
  }
};

TEST_F(frame_skip, frame_times_follow_the_readout_or_the_exposure) {
  open_skipping();
  EXPECT_DOUBLE_EQ(m_view->frametime_for_skip(1, false), 0.04);  // 2 x the 20 ms readout
  ASSERT_EQ(set(prop_id::exposure_time, 0.03), ZYRA_OK);
  EXPECT_DOUBLE_EQ(m_view->frametime_for_skip(1, false), 0.0600174);   // 2 x 30.00868 ms on the grid
  EXPECT_DOUBLE_EQ(m_view->frametime_for_skip(40, false), 0.4801389);  // the skip range ends at 15
}

TEST_F(frame_skip, preferred_rate_sets_the_skip_number) {
  open_skipping();
  zyra_property& preferred = device(prop_index::internal_preferred_frame_rate);
  EXPECT_DOUBLE_EQ(preferred.get_max(), 50);
  EXPECT_DOUBLE_EQ(preferred.get_min(), 3.125);
  struct row {
    double rate;
    double skip;
  };
  // A third of the fastest rate: skip 2, the exact multiple taking one less; half: skip 1.
  for (const row& wanted : {row{50.0 / 3, 2}, row{25, 1}, row{20, 2}, row{60, 0}, row{1, 15}}) {
    ASSERT_EQ(set(prop_id::internal_preferred_frame_rate, wanted.rate), ZYRA_OK) << wanted.rate;
    EXPECT_EQ(writes_to(m_grabber->camera, k_frameSkipProperty).back().value, wanted.skip) << wanted.rate;
  }
  const double kept = preferred.get_value();
  refresh();
  m_grabber->camera.fail_write(k_frameSkipProperty, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(write(prop_index::internal_preferred_frame_rate, 25), ZYRAERR_NOCONNECTION);
  EXPECT_DOUBLE_EQ(preferred.get_value(), kept);
  // Another handling reads every frame; the preferred rate's own handling skips for it again.
  ASSERT_EQ(set(prop_id::internal_preferred_frame_rate, 25), ZYRA_OK);
  ASSERT_EQ(set(prop_id::internal_trigger_handling, 4), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_frameSkipProperty).back().value, 0);
  ASSERT_EQ(set(prop_id::internal_trigger_handling, 6), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_frameSkipProperty).back().value, 1);
  // At 40 Hz a third is 13.3333333 Hz, a hair below the exact third: still skip 2.
  m_view->close(true).ignore();
  open_skipping(0.025);
  ASSERT_EQ(set(prop_id::internal_preferred_frame_rate, 40.0 / 3), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_frameSkipProperty).back().value, 2);
}

TEST_F(frame_skip, interval_and_rate_queries_step_over_skip_numbers) {
  open_skipping();
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_interval, 0.05, 0), 0.06);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_interval, 0.05, k_nextValue), 0.08);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_interval, 0.05, k_previousValue), 0.04);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_interval, 0.045, k_nearestValue), 0.04);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_interval, 0.06, k_nearestValue), 0.06);  // on a skip: stays
  query(prop_index::internal_frame_interval, 0.32, k_nextValue, ZYRAERR_OUTOFRANGE);
  query(prop_index::internal_frame_interval, 0.02, k_previousValue, ZYRAERR_OUTOFRANGE);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_rate, 20, 0), 25);  // the faster rate that a skip gives
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_rate, 20, k_nextValue), 50);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_rate, 20, k_previousValue), 1 / 0.06);
  EXPECT_DOUBLE_EQ(query(prop_index::internal_frame_rate, 25, k_nearestValue), 25);
}

TEST_F(timing, interval_writes_become_exposures_on_the_interval_models) {
  open(model_row("Z6116-55B"));
  ASSERT_EQ(set(prop_id::internal_trigger_handling, 2), ZYRA_OK);  // FASTER FRAME RATE
  refresh();
  zyra_property& interval = device(prop_index::internal_frame_interval);
  ASSERT_TRUE(interval.is_writable());
  // The fixed readout of the 1024 tables, 29176 clocks, comes off the interval.
  ASSERT_EQ(write(prop_index::internal_frame_interval, 0.2), ZYRA_OK);
  EXPECT_NEAR(writes_to(m_grabber->camera, 14).back().value, 0.2 - 29176 / 22e6, 1e-6);
  EXPECT_EQ(write(prop_index::internal_frame_interval, 0.01), ZYRAERR_INVALIDPARAM);  // below the readout
  double request = 0.2000001;
  ASSERT_EQ(m_view->query_propertyvalue(&interval, request, 0).code(), ZYRA_OK);
  EXPECT_NEAR(request, 0.200001, 1e-12);
  // The rate takes any value of its range, so the nearest to one of its ends is that end, as the
  // rate then reads; a rate between them reads as the exposure's grid lets the camera run.
  zyra_property& rate = device(prop_index::internal_frame_rate);
  for (const double asked : {rate.get_min(), rate.get_max()}) {
    ASSERT_EQ(write(prop_index::internal_frame_rate, asked), ZYRA_OK);
    double nearest = asked;
    ASSERT_EQ(m_view->query_propertyvalue(&rate, nearest, k_nearestValue).code(), ZYRA_OK);
    EXPECT_DOUBLE_EQ(nearest, value(prop_id::internal_frame_rate)) << asked;
  }
}

// The rate of a period on a rate feature of 0.01 Hz steps goes down to its step, but a rate on the
// grid keeps its step though 1 / (1 / 1.51) comes to a hair below 1.51; the range clamps it.
TEST_F(timing, a_rate_from_a_period_is_floored_to_its_step_and_an_on_grid_rate_keeps_it) {
  open(model_row("Z6116-23B", "1.10"));
  device(prop_index::internal_frame_rate).set_range(1, 100, 0.01);
  struct rate_case {
    double rate;
    double expected;
  };
  for (const rate_case& each : {rate_case{1.51, 1.51}, rate_case{29.97, 29.97}, rate_case{1.515, 1.51},
                                rate_case{0.5, 1}, rate_case{200, 100}}) {
    EXPECT_DOUBLE_EQ(m_view->framerate_from_feature(1 / each.rate), each.expected) << each.rate;
  }
}

TEST_F(timing, colour_camera_times_by_the_line_clock_and_its_packets) {
  sim::iidc_model camera = model_row("Z50117-50B", "1.01.01.C");
  std::erase_if(camera.properties, [](const sim::iidc_bridge_property& p) { return p.id == 0x00403820; });
  camera.timingCode = 4;  // rolling
  camera.timingExposureInquiry = 0x7;
  open(camera);
  ASSERT_EQ(set(prop_id::exposure_time, 0.005), ZYRA_OK);
  refresh();
  // 1024 lines of 8-bit samples: trunc(1100 / 74.25 x 1069) us.
  const double lines = 15837 * k_microsecond;
  EXPECT_DOUBLE_EQ(readout(), lines);
  EXPECT_EQ(value(prop_id::timing_exposure), 3);
  // 1360 x 1024 bytes take 170 packets; with 4 more cycles they fit in two line periods.
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_interval), 2 * lines - 0.0005);
  EXPECT_DOUBLE_EQ(value(prop_id::timing_min_trigger_blanking), m_view->m_transferOverhead + 666 * k_microsecond);
  // No edge or level trigger: the whole readout delays the global exposure.
  EXPECT_DOUBLE_EQ(value(prop_id::timing_global_exposure_delay), lines);
  EXPECT_DOUBLE_EQ(value(prop_id::timing_invalid_exposure_period), lines - held_float(0.005));
}

TEST_F(timing, tdi_line_rate_counts_line_bundles) {
  sim::iidc_model camera = model_row("Z6120-01");
  camera.features.push_back({.index = 256, .flags = 0x20000, .min = 100, .max = 50000, .step = 1, .initial = 1000});
  camera.timingExposureInquiry = 0x13;
  for (sim::iidc_bridge_property& property : camera.properties) {
    if (property.id == 0x00400250) property.initial = 96;  // bundles of the whole sensor height
  }
  open(camera);
  ASSERT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::tdi), ZYRA_OK);
  refresh();
  zyra_property& line = device(prop_index::internal_line_rate);
  EXPECT_DOUBLE_EQ(line.get_min(), 9600);
  EXPECT_DOUBLE_EQ(line.get_max(), 4800000);
  EXPECT_TRUE(line.is_writable());
  EXPECT_DOUBLE_EQ(value(prop_id::internal_line_rate), 96000);
  EXPECT_EQ(value(prop_id::timing_exposure), 5);
  EXPECT_DOUBLE_EQ(value(prop_id::timing_min_trigger_interval), m_view->m_transferOverhead + 100.0 / 96);
  ASSERT_EQ(write(prop_index::internal_line_rate, 192000), ZYRA_OK);
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, 256).back().value, 2000);
}

TEST_F(timing, line_mode_has_no_trigger_interval) {
  open(model_row("Z6120-01"));
  ASSERT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::line), ZYRA_OK);
  refresh();
  EXPECT_EQ(device(prop_index::timing_exposure).get_value(), 0);  // outside the camera's list
  EXPECT_EQ(value(prop_id::timing_min_trigger_interval), 0);
  EXPECT_EQ(value(prop_id::timing_min_trigger_blanking), 0);
}

}  // namespace
}  // namespace zyra::test
