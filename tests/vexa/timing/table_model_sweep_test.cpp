// The table and coefficient models of the shutter, scan-speed, frame-count and VEXA2 cameras step
// and round their whole exposure range, in each mode and binning, to finite times or refuse cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "timing_fixture.h"
#include "vexa/timing/coefficient_models.h"
#include "vexa/timing/frame_shutter_model.h"
#include "vexa/timing/scan_speed_model.h"
#include "vexa/timing/shutter_time_model.h"
#include "vexa/timing/two_tap_model.h"
#include "vexa/timing/vexa2_model.h"

namespace zyra {
namespace {

// Pairs a readable label, which ends up in the failure text, with a way to build one model. The
// label carries the argument where a factory takes one, so "2tap 1## 10 s" and "2tap 1## 1 s" can
// be told apart in a report.
struct sweep_model {
  std::string name;
  // A std::function holds both plain factory functions and the captureless lambdas that fix a
  // factory's argument, so the list can mix them and nothing is built until the sweep reaches the
  // entry.
  std::function<std::unique_ptr<timinginfo>()> make;
};

// Switches on a broad set of commands, so that models with quite different needs get past their
// checks and reach their arithmetic. Numeric commands are given as lowest, highest, step and
// current value; letter commands as the letters on offer and the current one. A new model in the
// sweep that reads another command needs it added here, or it may just refuse and prove little.
void offer_commands(vexa_camstate& camera) {
  camera.m_timingClock = 40e6;
  camera.m_sensorWidth = 1024;
  camera.m_sensorHeight = 1024;
  camera.m_lineBundleHeight = 16;
  camera.m_readoutClass = 14;
  camera.m_family = 12;
  camera.m_vsubarrayClass = 2;
  camera.m_maxFramesExposure = 1;
  give(camera.m_cmdAMD, "NETX", 'N');
  give(camera.m_cmdEMD, "ELS", 'E');
  give(camera.m_cmdNMD, "NSF", 'N');
  give(camera.m_cmdASL, "NG", 'G');
  give(camera.m_cmdSSP, "SMHU", 'H');
  // Stays at 'S' for the whole sweep; the speed loop below changes SSP alone.
  give(camera.m_cmdSSP2, "SMHU", 'S');
  give(camera.m_cmdSMD, "NSAE", 'N');
  // The upper end must reach 816, the largest binning the sweep stores.
  give(camera.m_cmdSPX, 1, 816, 1, 1);
  give(camera.m_cmdTNS, 1, 2, 1, 1);
  give(camera.m_cmdSVO, 0, 1024, 1, 16);
  give(camera.m_cmdSVW, 1, 1024, 1, 512);
  // Counted in clocks: at 40 MHz the range runs from 0.25 µs to 2.5 s, and 2592 is a line of 64.8
  // µs.
  give(camera.m_cmdHLN, 10, 100000000, 1, 2592);
  give(camera.m_cmdHLX, 10, 100000000, 1, 2592);
  give(camera.m_cmdSHT, 1, 100000, 1, 10);
  give(camera.m_cmdFBL, 1, 100000, 1, 10);
  give(camera.m_cmdAET, 1, 32000, 1, 2);
  // The sweep's start times fall on both sides of this range: 4.5e-6 lies below its lower end and
  // 7200.05 just above its upper end.
  give(camera.m_cmdAETTime, 1e-5, 7200, 1e-5, 0.01);
  camera.m_cmdSHA.store_value("QC");
  camera.m_cmdSAR.m_state.set(cmd_state::readable);
  camera.m_cmdSAR.store_values({.hpos = 0, .vpos = 100, .hsize = 640, .vsize = 200, .binning = 2});
}

// Each model goes through 4 kinds × 3 AMD letters × 4 SMD letters × 4 binnings × 3 speeds, 576
// settings, with 14 start times in each. That makes 32256 steps and 8064 roundings per model, so
// one more value in a loop costs a good deal of running time. No particular result is expected,
// and a refusal passes.
TEST(table_model_sweep, stepping_and_rounding_give_finite_times_or_a_clean_failure) {
  const std::vector<sweep_model> models = {
      {"2tap 1##", [] { return new_timinginfo_aetsht_2tap(30); }},
      {"2tap 510", new_timinginfo_Z6121_510},
      {"2tap 1## 10 s", [] { return new_timinginfo_aetsht_2tap(10); }},
      {"2tap 1## 1 s", [] { return new_timinginfo_aetsht_2tap(1); }},
      {"2tap 024", new_timinginfo_aetsht_2tap_024},
      {"2tap 024early", new_timinginfo_aetsht_2tap_024early},
      {"2tap 0xx", new_timinginfo_aetsht_2tap_0xx},
      {"2tap 0xxearly", new_timinginfo_aetsht_2tap_0xxearly},
      {"2tap 2xx", new_timinginfo_aetsht_2tap_2xx},
      {"2tap 511early", new_timinginfo_aetsht_2tap_511early},
      {"2tap 512", new_timinginfo_aetsht_2tap_512},
      {"2tap 221", new_timinginfo_aetsht_2tap_221},
      {"2tap 502", new_timinginfo_aetsht_2tap_502},
      {"2tap 511", new_timinginfo_aetsht_2tap_511},
      {"aetsht", new_timinginfo_aetsht},
      {"type6", new_timinginfo_aetsht_type6},
      {"Z6115TDI", new_timinginfo_Z6115TDI},
      {"Z6115", new_timinginfo_aetsht_Z6115},
      {"Z6116-01", new_timinginfo_aetsht_Z6116_01},
      {"Z6116-02", new_timinginfo_aetsht_Z6116_02},
      {"Z6116-50", new_timinginfo_aetsht_Z6116_50},
      {"Z6116-11", new_timinginfo_aetsht_Z6116_11},
      {"Z6116-03", new_timinginfo_aetsht_Z6116_03},
      {"Z6116-12", new_timinginfo_aetsht_Z6116_12},
      {"Z6116-14S", new_timinginfo_aetsht_Z6116_14S},
      {"Z6116-15S", new_timinginfo_aetsht_Z6116_15S},
      {"Z6116-16", new_timinginfo_aetsht_Z6116_16},
      {"Z6120", new_timinginfo_Z6120},
      {"tavix13", new_timinginfo_aetsht_tavix_13},
      {"tavix23", new_timinginfo_aetsht_tavix_23},
      {"tavix54", new_timinginfo_aetsht_tavix_54},
      {"Z6116-56", new_timinginfo_aetsht_Z6116_56},
      {"Z6116-14", new_timinginfo_aetsht_Z6116_14},
      {"Z6116-14v10", new_timinginfo_aetsht_Z6116_14v10},
      {"fbl95", new_timinginfo_fblsht_type1},
      {"fbl95NRK", new_timinginfo_fblsht_type3},
      {"fbl95ER", new_timinginfo_fblsht_type4},
      {"fbl13", new_timinginfo_fblsht_type41late},
      {"fbl13_16", new_timinginfo_fblsht_type46},
      {"fbl13early", [] { return new_timinginfo_fblsht_type41(1); }},
      {"fbl13_01", [] { return new_timinginfo_fblsht_type41(0); }},
      {"fbl13_5x", new_timinginfo_fblsht_type44},
      {"fbl05", new_timinginfo_fblsht_type35},
      {"QRT", new_timinginfo_Z6113_forQRT},
      {"VEXA2 98E", new_timinginfo_VEXA2_98E},
      {"VEXA2 98HR", [] { return new_timinginfo_VEXA2_98HR(1); }},
      {"VEXA2 98HRearly", [] { return new_timinginfo_VEXA2_98HR(0); }},
      {"VEXA2 41SF", new_timinginfo_VEXA2},
      {"VEXA2BT K", [] { return new_timinginfo_VEXA2BT(1, 1); }},
      {"VEXA2BT L", [] { return new_timinginfo_VEXA2BT(0, 0); }},
      {"VEXA2BT XAF", new_timinginfo_VEXA2BT_98XAF},
      {"VEXA2BT XAR", new_timinginfo_VEXA2BT_98XAR},
      {"VEXA2BT XAS", new_timinginfo_VEXA2BT_98XAS},
      {"VEXA2BT 22WDS", new_timinginfo_VEXA2BT_22WDS},
      {"VEXA2BT 20WDS", new_timinginfo_VEXA2BT_20WDS},
      {"VEXA2BT KAS2", new_timinginfo_VEXA2BT_98KAS2},
      {"VEXA2BT 51WDS", new_timinginfo_VEXA2BT_51WDS},
      {"Z6102", new_timinginfo_Z6102},
      {"FFT", new_timinginfo_FFT_Z6102_52},
      {"VEXA2NR", new_timinginfo_VEXA2NR},
      {"Z6102-80", new_timinginfo_Z6102_80},
  };
  // Besides ordinary exposures the list holds a negative time, zero, times too short for a line,
  // one too long for a counter, infinity and NaN, since casts to a count and divisions go wrong at
  // such ends first.
  const double times[] = {-1,
                          0,
                          1e-9,
                          1e-6,
                          4.5e-6,
                          1e-3,
                          0.0333,
                          1,
                          10,
                          3600,
                          7200.05,
                          1e9,
                          std::numeric_limits<double>::infinity(),
                          std::nan("")};
  for (const sweep_model& m : models) {
    // Built once and used for all its settings, so anything a model kept from one call would carry
    // over into the next setting.
    std::unique_ptr<timinginfo> model = m.make();
    for (int32_t kind : {2, 3, 4, 36}) {
      vexa_camstate camera;
      // The state is new for each kind, and the commands must be offered before the loops store
      // values in them.
      offer_commands(camera);
      use_kind(camera, kind);
      for (char amd : {'N', 'E', 'T'}) {
        camera.m_cmdAMD.store_value(amd);
        for (char smd : {'N', 'S', 'A', 'E'}) {
          camera.m_cmdSMD.store_value(smd);
          for (int32_t binning : {1, 2, 16, 816}) {
            camera.m_cmdSPX.store_value(binning);
            for (char speed : {'H', 'U', 'S'}) {
              camera.m_cmdSSP.store_value(speed);
              // The leftmost operand is a string, so each char is appended as a letter and not
              // added up as a number. A failure reads, for example, "aetsht kind 3 ESH16".
              std::string where =
                  m.name + " kind " + std::to_string(kind) + " " + amd + smd + speed + std::to_string(binning);
              for (double start : times) {
                for (int32_t a : {-1, 0, 1, 1000}) {
                  // step_exposure changes its argument in place, so each step count starts again
                  // from the same time.
                  double t = start;
                  // Any status but done counts as a clean refusal, and what is left in t is then
                  // not looked at.
                  if (model->step_exposure(camera, t, a) == timing_status::done) {
                    EXPECT_TRUE(std::isfinite(t)) << where << " step " << start << " " << a;
                  }
                }
                double out = 0;
                // Looser than the step check: the result may be infinite but not NaN, and an
                // infinite or NaN start is tried for its call alone.
                if (model->round_exposure(camera, start, out) == timing_status::done && std::isfinite(start)) {
                  EXPECT_FALSE(std::isnan(out)) << where << " round " << start;
                }
              }
              timing_range range;
              // A model may refuse to give a range. If it gives one, both ends must be numbers,
              // though an infinite end passes.
              if (model->get_exposurerange(camera, range)) {
                EXPECT_FALSE(std::isnan(range.min) || std::isnan(range.max)) << where << " range";
              }
              // An empty result becomes 0 and passes, so a model with no table for this setting is
              // accepted here.
              EXPECT_FALSE(std::isnan(model->get_exposuretime(camera).value_or(0))) << where << " exposure";
              EXPECT_FALSE(std::isnan(model->get_linetime(camera).value_or(0))) << where << " line";
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zyra
