// The timing models of the USB 2 cameras against values worked by hand from their line clocks and
// counts: line time, shortest exposure, invalid-exposure period and its range, region readout and
// the level trigger's extra time.
#include <gtest/gtest.h>

#include <memory>

#include "iidc/usb/timing_models.h"

namespace zyra::test {
namespace {

// Compares the timing models' answers, in seconds, with expected values written as clock or line
// counts divided by a clock rate. The four instances of the 22 family come from
// new_usbtiming_Z50117_22, the other models from new_usbtiming, and both are called through the
// _timinginfo interface. Settings travel in a timingsettings, while readout speed, region and
// readout time are plain arguments, so no camera or grabber takes part. Every test builds its own
// models, so the tests can run in any order. The constants here are setting values, and the same
// number means different things in different fields: 2 is external, level or rolling.
constexpr double k_splitView = 14;
constexpr double k_internal = 1;
constexpr double k_external = 2;
constexpr double k_software = 3;
constexpr double k_edge = 1;
constexpr double k_level = 2;
constexpr double k_syncReadout = 3;
// Belongs in triggerGlobalExposure, not triggerActive: the global reset cases below keep the edge
// trigger and add this value beside it.
constexpr double k_globalReset = 5;
constexpr double k_shutterGlobal = 1;
constexpr double k_shutterRolling = 2;

TEST(usb_timing, the_span_about_line_1024_counts_its_longer_half) {
  struct span_case {
    int32_t first;
    int32_t count;
    int32_t lines;
  };
  for (const span_case& each :
       {span_case{1000, 100, 76}, span_case{1020, 10, 6}, span_case{1023, 1, 1}, span_case{2000, -5, 0},
        span_case{0, 1024, 1024}, span_case{1024, 50, 50}, span_case{0, 2048, 1024}}) {
    EXPECT_EQ(clip_span_1024(each.first, each.count), each.lines) << each.first << " + " << each.count;
  }
}

TEST(usb_timing, the_22_family_reads_its_region_from_line_1024_outwards_except_in_split_view) {
  const std::unique_ptr<_timinginfo> a = new_usbtiming_Z50117_22(z50117_22_instance::a);
  const double line = 2592 / 266e6;
  EXPECT_DOUBLE_EQ(a->get_linetime(1), line);  // one clock for every speed
  // The last two arguments are the first line and the line count, so this is the 1000 + 100 span
  // from the test above: 76 lines, not 100. Split view, three checks on, reads the same region as
  // its full 100 lines.
  EXPECT_DOUBLE_EQ(a->get_regionreadouttime({}, 0, 2048, 1000, 100), 76 * line);
  EXPECT_DOUBLE_EQ(a->get_regionreadouttime({}, 0, 2048, 1100, 100), 100 * line);
  EXPECT_DOUBLE_EQ(a->get_regionreadouttime({}, 0, 2048, 0, 1024), 1024 * line);
  EXPECT_DOUBLE_EQ(a->get_regionreadouttime({.sensorMode = k_splitView}, 0, 2048, 1000, 100), 100 * line);
  // The first term is itself 103 lines, 103 x 2592 = 266976 clocks at 266 MHz, so the whole is 108
  // lines.
  EXPECT_DOUBLE_EQ(a->get_minframetime(2), 0.0010036691729323308 + 5 * line);
}

TEST(usb_timing, from_firmware_250_the_slow_clock_serves_readout_speeds_below_2) {
  const std::unique_ptr<_timinginfo> b = new_usbtiming_Z50117_22(z50117_22_instance::b);
  EXPECT_DOUBLE_EQ(b->get_linetime(2), 2592 / 266e6);
  // 1.999 pins the switch just under 2: the fast line must hold at 2 itself, and anything less
  // takes 8640 clocks.
  EXPECT_DOUBLE_EQ(b->get_linetime(1.999), 8640 / 266e6);
  // 0.0010036691729323308 s on whole 10-nanosecond units: 100366 of them.
  EXPECT_DOUBLE_EQ(b->get_minexposure(2), 100366 / 1e8);
  // At the slow speed the expected time is not cut to 10-nanosecond units: it is 93 slow lines, 93
  // x 8640 = 803520 clocks.
  EXPECT_DOUBLE_EQ(b->get_minexposure(1), 0.0030207518796992482);
  const std::unique_ptr<_timinginfo> c = new_usbtiming_Z50117_22(z50117_22_instance::c);
  EXPECT_DOUBLE_EQ(c->get_linetime(1), 25920 / 266e6);
  // 103 lines again as on the fast clock, here of 25920 clocks each.
  EXPECT_DOUBLE_EQ(c->get_minexposure(1), 0.010036691729323309);
  const std::unique_ptr<_timinginfo> d = new_usbtiming_Z50117_22(z50117_22_instance::d);
  // 2660 clocks at 266 MHz make a line of exactly 10 microseconds, so the shortest exposure below
  // is 100 lines.
  EXPECT_DOUBLE_EQ(d->get_linetime(3), 2660 / 266e6);
  EXPECT_DOUBLE_EQ(d->get_minexposure(3), 0.001);
}

// Invalid-exposure periods of the 22 family, at readout speed 2 where every instance takes its
// fast line.
TEST(usb_timing, the_22_family_delays_the_exposure_by_its_trigger) {
  struct delay_case {
    const char* what;
    z50117_22_instance instance;
    timingsettings settings;
    double readout;
    double lines;  // the delay in lines, beside `extra` seconds
    double extra;
    double rangeMaxLines;
    double rangeMaxExtra;
  };
  const double line = 2592 / 266e6;
  // The internal rows follow the distance between exposure and readout: 0.05 against 0.01 gives
  // 0.04, and 0.01 against 0.03 gives 0.02, never negative. For 0.2 against 0.05 the distance is
  // 0.15, beyond the range, and the answer is the range's end, 17 lines + 0.1 s. The other
  // triggers give a fixed number of lines whatever the readout. Global reset depends on the
  // instance too: none on a, 10 lines on b.
  const delay_case cases[] = {
      {"internal, a long exposure",
       z50117_22_instance::a,
       {.readoutSpeed = 2, .triggerSource = k_internal, .exposureTime = 0.2},
       0.05,
       17,
       0.1,
       17,
       0.1},
      {"internal, a short exposure",
       z50117_22_instance::a,
       {.readoutSpeed = 2, .triggerSource = k_internal, .exposureTime = 0.05},
       0.01,
       0,
       0.04,
       17,
       0.1},
      {"internal, the readout longer",
       z50117_22_instance::a,
       {.readoutSpeed = 2, .triggerSource = k_internal, .exposureTime = 0.01},
       0.03,
       0,
       0.02,
       17,
       0.1},
      {"edge",
       z50117_22_instance::a,
       {.readoutSpeed = 2, .triggerSource = k_external, .triggerActive = k_edge},
       0.01,
       10,
       0,
       10,
       0},
      {"level",
       z50117_22_instance::b,
       {.readoutSpeed = 2, .triggerSource = k_software, .triggerActive = k_level},
       0.01,
       10,
       0,
       10,
       0},
      {"sync readout",
       z50117_22_instance::a,
       {.readoutSpeed = 2, .triggerSource = k_external, .triggerActive = k_syncReadout},
       0.01,
       18,
       0,
       18,
       0},
      {"global reset without its lines",
       z50117_22_instance::a,
       {.readoutSpeed = 2,
        .triggerSource = k_external,
        .triggerActive = k_edge,
        .triggerGlobalExposure = k_globalReset},
       0.01,
       0,
       0,
       0,
       0},
      {"global reset",
       z50117_22_instance::b,
       {.readoutSpeed = 2,
        .triggerSource = k_external,
        .triggerActive = k_edge,
        .triggerGlobalExposure = k_globalReset},
       0.01,
       10,
       0,
       10,
       0},
      {"another active",
       z50117_22_instance::a,
       {.readoutSpeed = 2, .triggerSource = k_external, .triggerActive = 4},
       0.01,
       0,
       0,
       0,
       0},
  };
  for (const delay_case& each : cases) {
    SCOPED_TRACE(each.what);
    const std::unique_ptr<_timinginfo> model = new_usbtiming_Z50117_22(each.instance);
    // The tolerance only absorbs floating-point rounding in the sum; one line is about 9.7
    // microseconds, so a miscounted line still fails.
    EXPECT_NEAR(model->get_modedelay(each.settings, each.readout), each.lines * line + each.extra, 1e-15);
    const modedelay_range range = model->get_modedelayrange(each.settings);
    // The range starts at 0 even for triggers whose delay is a fixed 10 or 18 lines.
    EXPECT_EQ(range.min, 0);
    EXPECT_NEAR(range.max, each.rangeMaxLines * line + each.rangeMaxExtra, 1e-15);
    // The step stays one line even where the maximum is 0, unlike the models below, whose empty or
    // fixed ranges have step 0.
    EXPECT_DOUBLE_EQ(range.step, line);
  }
}

TEST(usb_timing, the_counted_models_answer_their_constants) {
  const timingsettings internal{.triggerSource = k_internal, .triggerActive = k_edge};
  const timingsettings global{.shutterMode = k_shutterGlobal, .triggerSource = k_external};
  const timingsettings rolling{.shutterMode = k_shutterRolling, .triggerSource = k_software};

  const std::unique_ptr<_timinginfo> m03 = new_usbtiming(usb_timing_model::z50131_03);
  EXPECT_DOUBLE_EQ(m03->get_minframetime(1), 2400 / 24e6);
  // The argument alone moves the answer from 2400 clocks, 0.1 ms, to 400727 clocks, about 16.7 ms.
  EXPECT_DOUBLE_EQ(m03->get_minframetime(2), 400727 / 24e6);
  EXPECT_DOUBLE_EQ(m03->get_regionreadouttime(global, 0, 0, 0, 10), 401414 / 24e6);
  EXPECT_DOUBLE_EQ(m03->get_regionreadouttime(rolling, 0, 0, 0, 10), 401459 / 24e6);
  EXPECT_DOUBLE_EQ(m03->get_modedelay(global, 0), 3 / 24e6);
  EXPECT_DOUBLE_EQ(m03->get_modedelay(rolling, 0), 790 / 24e6);
  EXPECT_DOUBLE_EQ(m03->get_minexposure(1), 0);

  const std::unique_ptr<_timinginfo> m54 = new_usbtiming(usb_timing_model::z50154);
  EXPECT_DOUBLE_EQ(m54->get_modedelay(rolling, 0), 434 / 24e6);
  EXPECT_DOUBLE_EQ(m54->get_regionreadouttime(rolling, 0, 0, 0, 10), 109619 / 24e6);
  EXPECT_DOUBLE_EQ(m54->get_minframetime(3), 109243 / 24e6);

  const std::unique_ptr<_timinginfo> m52 = new_usbtiming(usb_timing_model::z50131_52);
  EXPECT_DOUBLE_EQ(m52->get_linetime(0), 748 / 24e6);
  EXPECT_DOUBLE_EQ(m52->get_regionreadouttime(rolling, 0, 0, 0, 10), 397190 / 24e6);
  // Here 2 selects the 2400 clocks that z50131_03 gives for 1, so the argument's meaning can't be
  // carried from one model to another.
  EXPECT_DOUBLE_EQ(m52->get_minframetime(2), 2400 / 24e6);

  const double line36 = 462 / 37125000.0;
  const std::unique_ptr<_timinginfo> m36 = new_usbtiming(usb_timing_model::z50117_36);
  EXPECT_DOUBLE_EQ(m36->get_modedelay({.triggerSource = k_external, .triggerActive = k_syncReadout}, 0), 14 * line36);
  EXPECT_DOUBLE_EQ(m36->get_modedelay({.triggerSource = k_external, .triggerActive = k_level}, 0), 3 * line36);
  // 38 lines come on top of the 100 asked for.
  EXPECT_DOUBLE_EQ(m36->get_regionreadouttime(internal, 0, 0, 0, 100), 138 * line36);
  EXPECT_DOUBLE_EQ(m36->get_minframetime(1), line36 + 0.00001373);

  const double line57 = 1875 / 74250000.0;
  const std::unique_ptr<_timinginfo> m57 = new_usbtiming(usb_timing_model::z50117_57);
  EXPECT_DOUBLE_EQ(m57->get_modedelay({.triggerSource = k_software, .triggerActive = 4}, 0), 3 * line57);
  // The answer is far above the 100 lines asked for, so this model's readout can't be estimated
  // from the region's height.
  EXPECT_DOUBLE_EQ(m57->get_regionreadouttime(internal, 0, 0, 500, 100), 1254 * line57);
  EXPECT_DOUBLE_EQ(m57->get_minframetime(1), 0);

  // 3000 lines with 84 and 36 more; the shortest exposure ends 8 lines and 201 clocks in.
  const double line42 = 660 / 72e6;
  const std::unique_ptr<_timinginfo> m42 = new_usbtiming(usb_timing_model::z50142_01);
  // 3000 + 84 + 36 = 3120 lines, less 8 is 3112; with the 201 clocks that makes 2054121 clocks,
  // about 28.5 ms.
  EXPECT_DOUBLE_EQ(m42->get_minexposure(1), (3112 * 660 + 201) / 72e6);
  EXPECT_DOUBLE_EQ(m42->get_modedelay(internal, 0), 15 * line42);
  // A delay that can't vary is reported as a range with equal ends and step 0.
  const modedelay_range fixed = m42->get_modedelayrange(internal);
  EXPECT_DOUBLE_EQ(fixed.min, 15 * line42);
  EXPECT_DOUBLE_EQ(fixed.max, 15 * line42);
  EXPECT_EQ(fixed.step, 0);
  // A region of 10 lines still takes all 3120, so a smaller region doesn't shorten this readout.
  EXPECT_DOUBLE_EQ(m42->get_regionreadouttime(internal, 0, 0, 0, 10), 3120 * line42);
}

// Under the internal trigger every model but Z50142-01 has no invalid-exposure period: its range
// is 0, 0, step 0.
TEST(usb_timing, the_internal_trigger_has_no_mode_delay) {
  const timingsettings internal{.shutterMode = k_shutterGlobal, .triggerSource = k_internal, .triggerActive = k_edge};
  // The list is kept by hand, so a model added to the enum is not covered until it is named here.
  for (usb_timing_model model : {usb_timing_model::z50117_36, usb_timing_model::z50117_57, usb_timing_model::z50154,
                                 usb_timing_model::z50131_03, usb_timing_model::z50131_52}) {
    const std::unique_ptr<_timinginfo> timing = new_usbtiming(model);
    // The readout of 0.01 s must not leak into the answer, as it would in the 22 family, where the
    // internal delay depends on it.
    EXPECT_EQ(timing->get_modedelay(internal, 0.01), 0);
    const modedelay_range range = timing->get_modedelayrange(internal);
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 0);
    EXPECT_EQ(range.step, 0);
  }
}

}  // namespace
}  // namespace zyra::test
