// Every model, in each mode and binning it offers, steps and rounds the whole exposure range to
// finite times or refuses cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "timing_fixture.h"
#include "vexa/timing/ccd_table_models.h"
#include "vexa/timing/count_grid_models.h"
#include "vexa/timing/formula_models.h"
#include "vexa/timing/line_grid_model.h"
#include "vexa/timing/row_time_models.h"
#include "vexa/timing/simple_models.h"
#include "vexa/timing/tdi_models.h"

namespace zyra {
namespace {

// One row of the sweep. The name appears in failure messages to tell the models apart. The factory
// is stored instead of a finished model, so a model is created only when its row is reached, after
// the camera has been prepared for it. The lambdas in the list serve factories that take an
// argument; the others are stored directly. The kind goes to use_kind, and the acquisition letters
// limit the sweep to modes listed for that model.
struct sweep_case {
  std::string name;
  std::function<std::unique_ptr<timinginfo>()> make;
  std::vector<char> amd;  // the acquisition letters to sweep
  int32_t kind;
};

// Gives one camera state the commands the models may ask for, so that each row can run with the
// same setup. Steps limit some commands to few values: "TNS" has a range of 1 to 4 in steps of 3,
// so just 1 and 4, and "TSG" just 512 and 1024. The values here are starting points; the sweep
// overwrites "AMD", "SPX", "SSP", "SMD" and "TNS". The two "WET" times differ, so a dual exposure
// has two distinct parts. A new model that reads another command needs it added here, or its row
// may only exercise refusals.
void offer_commands(vexa_camstate& camera) {
  camera.m_timingClock = 266e6;
  camera.m_sensorHeight = 2048;
  camera.m_lineBundleHeight = 16;
  give(camera.m_cmdAMD, "NELDWTIS", 'N');
  give(camera.m_cmdEMD, "ELS", 'E');
  give(camera.m_cmdSSP, "HS", 'H');
  give(camera.m_cmdSMD, "NSAWDB", 'N');
  give(camera.m_cmdTNS, 1, 4, 3, 1);
  give(camera.m_cmdTSG, 512, 1024, 512, 512);
  give(camera.m_cmdLVW, 64, 256, 64, 128);
  give(camera.m_cmdSVB, 1, 200, 1, 100);
  give(camera.m_cmdSHW, 8, 2048, 8, 640);
  give(camera.m_cmdSSM, "NA", 'N');
  camera.m_tdiParams = {546, 300, 1e-6, 6e-7, 1.4};
  camera.m_cmdAETTime.take_modeword();
  give(camera.m_cmdSPX, 1, 8, 1, 1);
  give(camera.m_cmdHLN, 100, 100000000, 1, 2592);
  give(camera.m_cmdSHT, 1, 100000, 1, 10);
  give(camera.m_cmdFBL, 1, 100000, 1, 10);
  give(camera.m_cmdEST, 1, 100000, 1, 10);
  give(camera.m_cmdCLK, 1, 100000000, 1, 53000000);
  give(camera.m_cmdSVW, 1, 2048, 1, 512);
  give(camera.m_cmdAETTime, 1e-6, 7200, 1e-6, 0.01);
  camera.m_cmdAETCh.set_channelcount(2);
  camera.m_cmdAETCh.set_range(1e-5, 10, 1e-6);
  give(camera.m_cmdWETT, 1e-6, 10, 1e-6, 0.01);
  give(camera.m_cmdWETB, 1e-6, 10, 1e-6, 0.02);
}

// Looks for broken arithmetic, not for exact values: a call may refuse with any status, but when
// it reports done the time must be finite. Exact results belong in the tests of the single models.
// A new model is covered by adding a row with its factory, its acquisition letters and its kind.
TEST(model_sweep, stepping_and_rounding_give_finite_times_or_a_clean_failure) {
  std::vector<sweep_case> cases = {
      {"Z50145", [] { return new_timinginfo_Z50145(1); }, {'N', 'E', 'L', 'D', 'W', 'S'}, 3},
      {"Z50145early", [] { return new_timinginfo_Z50145early(0); }, {'N', 'L'}, 3},
      {"Z50204", new_timinginfo_Z50204_01, {'N'}, 3},
      {"Z50155", [] { return new_timinginfo_Z50155_01(true); }, {'T', 'I'}, 6},
      {"Z50172", new_timinginfo_Z50172_01, {'N'}, 5},
      {"Z50178", new_timinginfo_Z50178_10, {'N', 'E', 'R'}, 9},
      {"Z50177-51", new_timinginfo_Z50177_51E_51, {'N'}, 3},
      {"Z50177-50", new_timinginfo_Z50177_50E_50, {'N', 'E'}, 3},
      {"16M", new_timinginfo_16MTEMCCD, {'N', 'E'}, 3},
      {"Z50143", new_timinginfo_Z50143_01, {'N', 'E'}, 2},
      {"shtonly", new_timinginfo_shtonly, {'N', 'E'}, 36},
      {"freerun", new_timinginfo_freerun, {'N'}, 1},
      {"Z6110", new_timinginfo_Z6110_10, {'N'}, 11},
      {"Z6104", [] { return new_timinginfo_Z6104_20_custom(1); }, {'N'}, 1},
      {"Y50211", new_timinginfo_Y50211demo, {'N'}, 9},
      {"Z50117-22", [] { return new_timinginfo_Z50117_22(1); }, {'N', 'E', 'L', 'D', 'W', 'S'}, 3},
      {"Z50117-22v295", [] { return new_timinginfo_Z50117_22v295(0); }, {'N', 'E', 'L', 'D', 'W', 'S'}, 3},
      {"Z50117-22v012", new_timinginfo_Z50117_22v012, {'N', 'L'}, 3},
      {"Z50117-22v103", new_timinginfo_Z50117_22v103, {'N', 'E', 'L'}, 3},
      {"Z50117-22 type 106", new_timinginfo_Z50117_22type106, {'N', 'E', 'L'}, 2},
      {"Z50107", new_timinginfo_Z50107_34, {'N', 'E'}, 3},
      {"Z50113", new_timinginfo_Z50113_PROTO, {'N', 'T'}, 36},
      {"Z50117NZ1", new_timinginfo_Z50117NZ1, {'N'}, 3},
      {"Z50117-10", new_timinginfo_Z50117_10, {'N', 'E', 'S'}, 2},
      {"Z50117-34C", new_timinginfo_Z50117_34C_01, {'N'}, 3},
      {"Z50131-51", new_timinginfo_Z50131_51, {'N'}, 12},
      {"Z50131-11", new_timinginfo_Z50131_11, {'N', 'E'}, 12},
      {"Z50131-11v021", new_timinginfo_Z50131_11v021, {'N'}, 3},
      {"standard TDI", timinginfo_standardtdi::create, {'N', 'T'}, 5},
      {"Z50101-201", timinginfo_Z50101_201::create, {'N', 'T'}, 2},
      {"Z50101-401", timinginfo_Z50101_401::create, {'N', 'T'}, 2},
      {"Z50101-401v090", timinginfo_Z50101_401v090::create, {'N', 'T'}, 2},
      {"Z50101-506", timinginfo_Z50101_506::create, {'N', 'T'}, 2},
      {"Z50101 jig", timinginfo_Z50101JIG::create, {'N', 'T'}, 3},
      {"Z50101-C01", timinginfo_Z50101_C01::create, {'N', 'T'}, 5},
      {"Z50101-528", timinginfo_Z50101_528::create, {'N', 'T'}, 5},
      {"Z50101-504", timinginfo_Z50101_504::create, {'N', 'T'}, 3},
      {"Z6125-49", timinginfo_Z6125_49::create, {'N'}, 36},
      {"Z6125-69", timinginfo_Z6125_69::create, {'N'}, 3},
  };
  // The starting times cover ordinary exposures and the edges of the arithmetic. 1e-9 s is about a
  // quarter of a clock at 266 MHz, so it holds no whole clock. 7200.05 s lies just beyond the 7200
  // s maximum of the exposure command. 1e9 s is 2.66e17 clocks, far more than 32 bits hold.
  // Infinity and NaN reach the models unfiltered, so their own checks have to deal with them.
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
  // Each row gets a new camera, so settings of one kind cannot leak into the next. Within a row,
  // camera and model are reused for four binnings and six speed and "SMD" pairs, which makes 24 ×
  // 14 × 5 = 1680 steps for each acquisition letter. Stepping starts from a fresh copy of the
  // time, because the call changes its argument. A step from infinity or NaN must refuse or end
  // finite, whereas rounding is only held to that for finite starts. Range ends may be infinite
  // but not NaN.
  for (const sweep_case& c : cases) {
    vexa_camstate camera;
    offer_commands(camera);
    use_kind(camera, c.kind);
    std::unique_ptr<timinginfo> model = c.make();
    for (char amd : c.amd) {
      camera.m_cmdAMD.store_value(amd);
      for (int32_t binning : {1, 2, 4, 8}) {
        camera.m_cmdSPX.store_value(binning);
        for (auto [speed, smd] : {std::pair{'H', 'N'}, {'S', 'N'}, {'H', 'A'}, {'S', 'D'}, {'H', 'B'}, {'H', 'W'}}) {
          camera.m_cmdSSP.store_value(speed);
          camera.m_cmdSMD.store_value(smd);
          camera.m_cmdTNS.store_value(smd == 'N' ? 1 : 4);  // both tap counts
          for (double start : times) {
            for (int32_t a : {-1000, -1, 0, 1, 1000}) {
              double t = start;
              if (model->step_exposure(camera, t, a) == timing_status::done) {
                EXPECT_TRUE(std::isfinite(t)) << c.name << " " << amd << binning << speed << " " << start << " " << a;
              }
            }
            double out = 0;
            if (model->round_exposure(camera, start, out) == timing_status::done && std::isfinite(start)) {
              EXPECT_TRUE(std::isfinite(out)) << c.name << " round " << amd << " " << start;
            }
          }
          timing_range range;
          if (model->get_exposurerange(camera, range)) {
            EXPECT_FALSE(std::isnan(range.min) || std::isnan(range.max)) << c.name << " range " << amd;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zyra
