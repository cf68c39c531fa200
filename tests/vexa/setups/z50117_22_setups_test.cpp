#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "setup_fixture.h"
#include "vexa/timing/line_grid_model.h"

namespace zyra::z50117_22_setups_tests {
namespace {

using namespace setup_test;

// Whether the camera's line grid is the one a factory makes.
bool same_variant(const timinginfo* timing, const std::unique_ptr<timinginfo>& made) {
  auto* a = dynamic_cast<const line_grid_timing*>(timing);
  auto* b = dynamic_cast<const line_grid_timing*>(made.get());
  if (a == nullptr || b == nullptr) return false;
  const line_grid_params& p = a->params();
  const line_grid_params& q = b->params();
  return p.lineClocksFast == q.lineClocksFast && p.lineClocksSlow == q.lineClocksSlow && p.extraLines == q.extraLines &&
         p.capFast == q.capFast && p.extraTimeLimit == q.extraTimeLimit && p.floorNormal == q.floorNormal &&
         p.tableFast.data() == q.tableFast.data() && p.tableSlow.data() == q.tableSlow.data() &&
         p.frameExtraLines == q.frameExtraLines && p.areaExtraLines == q.areaExtraLines &&
         p.windowMaxFast == q.windowMaxFast;
}

TEST(z50117_22_setups, every_firmware_sets_up_with_a_finite_exposure_range) {
  const char* versions[] = {"0.12", "0.94", "1.03", "1.04", "2.11", "2.50", "2.60", "2.71", "2.72",
                            "2.74", "2.78", "2.90", "2.91", "2.95", "2.99", "4.00", ""};
  for (const char* version : versions) {
    expect_usable_setup({102, "Z50117-22C", version},
                        [](vexa_camstate& camera) { camera.m_cmdCAI_O.store_value("V3"); });
  }
  for (identified id :
       {identified{104, "Z50117-22C-58"}, identified{105, "Z50117-22C-63"}, identified{106, "Z50117-33C", "1.02"},
        identified{107, "Z50117-34C", "0.11"}, identified{108, "Z50117-34C", "0.12"}}) {
    expect_usable_setup(id);
  }
}

TEST(z50117_22_setups, the_firmware_chooses_clock_timing_and_exposure_range) {
  struct generation {
    const char* version;
    std::unique_ptr<timinginfo> (*variant)();
    double clock;
    double aetMin, aetMax, aetStep;
  };
  const generation generations[] = {
      {"0.12", [] { return new_timinginfo_Z50117_22v012(); }, 250e6, 1e-5, 2.7, 1e-5},
      {"0.94", [] { return new_timinginfo_Z50117_22v100(); }, 266e6, 1e-8, 10, 1e-8},
      {"1.03", [] { return new_timinginfo_Z50117_22v103(); }, 266e6, 1e-8, 10, 1e-8},
      {"1.04", [] { return new_timinginfo_Z50117_22(1); }, 266e6, 0.001, 10, 1e-8},
      {"10.00", [] { return new_timinginfo_Z50117_22(1); }, 266e6, 0.001, 10, 1e-8},
      {"2.50", [] { return new_timinginfo_Z50117_22v250(1); }, 266e6, 0.001, 10, 1e-8},
      {"2.90", [] { return new_timinginfo_Z50117_22v250(1); }, 266e6, 0.001, 10, 1e-8},
      {"2.95", [] { return new_timinginfo_Z50117_22v295(1); }, 266e6, 0.001, 10, 1e-8},
      {"2.99", [] { return new_timinginfo_Z50117_22(1); }, 266e6, 0.001, 10, 1e-8},
      {"2.71", [] { return new_timinginfo_Z50117_22v260(1); }, 266e6, 0.001, 10, 1e-8},
  };
  for (const generation& g : generations) {
    SCOPED_TRACE(g.version);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {102, "Z50117-22C", g.version}));
    EXPECT_TRUE(same_variant(camera.m_timing.get(), g.variant()));
    EXPECT_DOUBLE_EQ(camera.m_timingClock, g.clock);
    cmd_real::range aet = camera.m_cmdAETTime.get_range();
    EXPECT_DOUBLE_EQ(aet.min, g.aetMin);
    EXPECT_DOUBLE_EQ(aet.max, g.aetMax);
    EXPECT_DOUBLE_EQ(aet.step, g.aetStep);
  }
}

TEST(z50117_22_setups, early_firmwares_offer_what_they_had) {
  vexa_camstate early;
  ASSERT_TRUE(identify(early, {102, "Z50117-22C", "0.12"}));
  EXPECT_TRUE(early.m_cmdAMD.is_allowed('N'));
  EXPECT_FALSE(early.m_cmdAMD.is_allowed('E'));
  EXPECT_DOUBLE_EQ(early.m_cmdAETTime.get_default(), 0.01);
  EXPECT_FALSE(mode(early, 4));

  // "1.03" sorts below "1.1": no frame count yet.
  vexa_camstate v103;
  ASSERT_TRUE(identify(v103, {102, "Z50117-22C", "1.03"}));
  EXPECT_TRUE(v103.m_cmdATN.is_supported());
  EXPECT_FALSE(v103.m_cmdACN.is_supported());
  EXPECT_FALSE(v103.m_cmdSSP.is_supported());
  EXPECT_EQ(v103.m_readoutSpeedKind, readout_speed_kind{0});
  EXPECT_EQ(v103.m_cmdOTWCh.get_channelcount(), 3);
  EXPECT_EQ(mode(v103, 16), (vexa_modepattern{.amd = 'S', .triggerState = 1}));
}

TEST(z50117_22_setups, window_and_dual_exposure_firmwares) {
  vexa_camstate w290;
  ASSERT_TRUE(identify(w290, {102, "Z50117-22C", "2.90"}));
  EXPECT_TRUE(w290.m_cmdAMD.is_allowed('W'));
  EXPECT_FALSE(w290.m_cmdAMD.is_allowed('N'));
  EXPECT_FALSE(w290.m_cmdSMD.is_supported());
  EXPECT_FALSE(w290.m_cmdSDV.is_supported());
  EXPECT_EQ(w290.m_readoutClass, 1);
  EXPECT_EQ(w290.m_vsubarrayClass, 1);
  EXPECT_EQ(w290.m_family, 18);
  EXPECT_FALSE(w290.m_modePatterns[slot_normal]);
  EXPECT_EQ(mode(w290, 54), (vexa_modepattern{.amd = 'W', .wmd = 'I'}));
  EXPECT_DOUBLE_EQ(w290.m_cmdWETB.get_range().max, 2);

  vexa_camstate base;
  ASSERT_TRUE(identify(base, {102, "Z50117-22C", "2.99"}));
  EXPECT_TRUE(base.m_cmdOMD.is_allowed('A'));
  EXPECT_FALSE(base.m_cmdAMD.is_allowed('L'));
  EXPECT_FALSE(mode(base, 13));
  EXPECT_FALSE(mode(base, 16));
  EXPECT_EQ(base.m_family, 17);
  EXPECT_TRUE(base.m_cmdOTSListCh.is_allowed("FVAL"));

  vexa_camstate dual;
  ASSERT_TRUE(identify(dual, {102, "Z50117-22C", "2.72"}));
  for (char letter : std::string("NESLD")) EXPECT_TRUE(dual.m_cmdAMD.is_allowed(letter)) << letter;
  EXPECT_FALSE(dual.m_cmdAMD.is_allowed('W'));
  EXPECT_EQ(mode(dual, 46), (vexa_modepattern{.amd = 'L', .lsm = 'I'}));
  EXPECT_EQ(mode(dual, 72), (vexa_modepattern{.amd = 'D', .lsm = 'S', .triggerState = 1}));
  EXPECT_TRUE(dual.m_cmdWRD.is_allowed('B'));
  EXPECT_FALSE(dual.m_cmdWRD.is_allowed('D'));

  vexa_camstate pulsed;
  ASSERT_TRUE(identify(pulsed, {102, "Z50117-22C", "2.78"}));
  EXPECT_TRUE(pulsed.m_cmdWMD.is_allowed('U'));
  EXPECT_FALSE(pulsed.m_cmdWMD.is_allowed('S'));
  EXPECT_EQ(pulsed.m_cmdSRN.get_range()->max, 65535);
  EXPECT_TRUE(pulsed.m_cmdSRT.is_supported());
  EXPECT_EQ(mode(pulsed, 63), (vexa_modepattern{.amd = 'W', .wmd = 'U', .triggerState = 2}));
  EXPECT_FALSE(mode(pulsed, 58));
  EXPECT_FALSE(mode(pulsed, 60));

  vexa_camstate w271;
  ASSERT_TRUE(identify(w271, {102, "Z50117-22C", "2.71"}));
  EXPECT_EQ(w271.m_cmdSRN.get_range()->max, 256);
  EXPECT_FALSE(w271.m_cmdSRT.is_supported());
  EXPECT_EQ(mode(w271, 58), (vexa_modepattern{.amd = 'W', .wmd = 'S', .triggerState = 2}));
}

TEST(z50117_22_setups, dark_and_noise_output_from_firmware_above_261) {
  for (const char* version : {"2.61", "2.62"}) {
    SCOPED_TRACE(version);
    vexa_camstate camera;
    camera.m_optionBits.set(output_option::extended_pixel_correction);
    ASSERT_TRUE(identify(camera, {102, "Z50117-22C", version}));
    bool extended = std::string(version) == "2.62";
    EXPECT_TRUE(camera.m_cmdPEC.is_allowed('O'));
    EXPECT_EQ(camera.m_cmdPEC.is_allowed('D'), extended);
    EXPECT_EQ(camera.m_cmdPEC.is_allowed('N'), extended);
  }
}

TEST(z50117_22_setups, a_split_view_camera_serves_its_window_slots_with_the_normal_modes) {
  vexa_camstate camera;
  camera.m_optionBits.set(output_option::split_view_possible);
  ASSERT_TRUE(identify(camera, {102, "Z50117-22C", "2.60"}));
  EXPECT_EQ(mode(camera, 54), camera.m_modePatterns[slot_normal]);
  EXPECT_EQ(mode(camera, 55), mode(camera, 4));
  EXPECT_EQ(mode(camera, 59), mode(camera, 13));
  EXPECT_EQ(mode(camera, 60), mode(camera, 16));
  EXPECT_EQ(mode(camera, 47), (vexa_modepattern{.amd = 'L', .lsm = 'E', .triggerState = 2}));
}

TEST(z50117_22_setups, cooling_follows_the_cooling_text_and_firmware) {
  struct cooling {
    const char* text;
    const char* version;
    int32_t fan;
    const char* csw;  // "": none
    const char* fanLetters;
    cooler_kind kind;
  };
  for (cooling c :
       {cooling{"W", "1.02", 0, "OF", "", cooler_kind::csw_cooler},
        cooling{"W", "2.50", 0, "OFM", "", cooler_kind::csw_cooler},
        cooling{"W", "2.74", 0, "OF", "", cooler_kind::csw_cooler}, cooling{"A", "2.50", 2, "", "O", cooler_kind::none},
        cooling{"A", "2.11", 0, "", "OF", cooler_kind::fan_only}}) {
    SCOPED_TRACE(std::string(c.text) + " " + c.version);
    vexa_camstate camera;
    camera.m_cmdCAI_C.store_value(c.text);
    camera.m_fanSetting = c.fan;
    ASSERT_TRUE(identify(camera, {102, "Z50117-22C", c.version}));
    EXPECT_EQ(camera.m_cmdCSW.is_supported(), c.csw[0] != 0);
    for (const char* l = c.csw; *l; ++l) EXPECT_TRUE(camera.m_cmdCSW.is_allowed(*l)) << *l;
    EXPECT_EQ(camera.m_cmdCSW.is_allowed('M'), std::string(c.csw) == "OFM");
    for (const char* l = c.fanLetters; *l; ++l) EXPECT_TRUE(camera.m_cmdFAN.is_allowed(*l)) << *l;
    EXPECT_EQ(camera.m_coolerKind, c.kind);
  }
  vexa_camstate setpoint;
  setpoint.m_cmdCAI_C.store_value("W");
  ASSERT_TRUE(identify(setpoint, {102, "Z50117-22C", "2.74"}));
  EXPECT_EQ(setpoint.m_cmdTST.get_default(), -20);
}

TEST(z50117_22_setups, the_fixed_heads) {
  vexa_camstate c58;
  ASSERT_TRUE(identify(c58, {104, "Z50117-22C-58"}));
  EXPECT_EQ(c58.m_sensorWidth, 1000);
  EXPECT_EQ(c58.m_linePaddingLead, 524);
  EXPECT_DOUBLE_EQ(c58.m_cmdAETTime.get_range().max, 30);
  EXPECT_TRUE(c58.m_cmdUNQ_50.is_writable());
  EXPECT_EQ(c58.m_vsubarrayClass, 1);

  vexa_camstate c63;
  c63.m_optionBits.set(output_option::normal_as_split_view);
  ASSERT_TRUE(identify(c63, {105, "Z50117-22C-63"}));
  EXPECT_FALSE(c63.m_cmdAMD.is_allowed('N'));
  EXPECT_EQ(c63.m_modePatterns[slot_normal], (vexa_modepattern{.amd = 'W', .wmd = 'I'}));
  EXPECT_FALSE(mode(c63, 8));
  EXPECT_FALSE(mode(c63, 55));
  EXPECT_EQ(mode(c63, 64), (vexa_modepattern{.amd = 'W', .wmd = 'U', .triggerState = 1}));

  vexa_camstate early34;
  ASSERT_TRUE(identify(early34, {107, "Z50117-34C", "0.11"}));
  EXPECT_EQ(early34.m_channelMask, 0x100000U);
  EXPECT_TRUE(early34.m_cmdATDLong.is_supported());
  EXPECT_FALSE(early34.m_cmdATD.is_supported());
  EXPECT_DOUBLE_EQ(early34.m_cmdAETTime.get_value(), 0.01);

  vexa_camstate late34;
  ASSERT_TRUE(identify(late34, {108, "Z50117-34C", "0.12"}));
  EXPECT_DOUBLE_EQ(late34.m_cmdATD.get_range().max, 10);
  EXPECT_EQ(late34.m_channelMask, 0x200000U);

  vexa_camstate z33;
  ASSERT_TRUE(identify(z33, {106, "Z50117-33C", "1.02"}));
  EXPECT_DOUBLE_EQ(z33.m_cmdATD.get_range().max, 1);
  EXPECT_FALSE(z33.m_cmdPEC.is_supported());
  EXPECT_EQ(z33.m_cmdOBN.get_default(), 8);
}

// The head reports its temperature on 2.74, or where "SSW" says so; with the V3 option from 4.00 it
// is read with its step and default and rounded to the step.
TEST(z50117_22_setups, the_head_temperature_follows_ssw_and_the_v3_option) {
  struct head {
    const char* version;
    int32_t ssw;
    const char* option;
    bool temperature;
    bool v3;
  };
  for (head h : {head{"2.74", 0, "", true, false}, head{"2.50", 0, "", false, false},
                 head{"2.50", 0x100, "V3", true, false}, head{"4.00", 0x100, "V3", true, true},
                 head{"4.00", 0x100, "V2", true, false}, head{"4.00", 0, "V3", false, false}}) {
    SCOPED_TRACE(std::string(h.version) + " " + h.option);
    vexa_camstate camera;
    camera.m_cmdSSW.store_value(h.ssw);
    camera.m_cmdCAI_O.m_state.set(cmd_state::readable);
    camera.m_cmdCAI_O.store_value(h.option);
    ASSERT_TRUE(identify(camera, {102, "Z50117-22C", h.version}));
    EXPECT_EQ(camera.m_cmdTMP.is_readable(), h.temperature);
    EXPECT_FALSE(camera.m_cmdTMP.is_writable());
    EXPECT_EQ(camera.m_cmdTMP.m_dialect == range_dialect::percent_four, h.v3);
    EXPECT_EQ(camera.m_cmdTMP.m_options.has(cmd_option::round_to_step), h.v3);
  }
}

// The scan speed is not known yet when these heads are set up, so they start with the slow
// scan's exposure and output-trigger width even though 'H' is the default letter.
TEST(z50117_22_setups, heads_set_up_before_the_scan_speed_is_known_take_the_slow_defaults) {
  constexpr double slow_exposure = 0.02643;
  for (identified id : {identified{106, "Z50117-33C", "1.02"}, identified{108, "Z50117-34C", "0.12"},
                        identified{111, "Z50117-34C-01", "1.11"}}) {
    SCOPED_TRACE(id.model);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, id));
    EXPECT_EQ(camera.m_cmdSSP.get_default(), 'H');
    EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_default(), slow_exposure);
    if (camera.m_cmdOTWCh.is_supported()) {
      EXPECT_DOUBLE_EQ(camera.m_cmdOTWCh.get_default(), slow_exposure);
    }
  }
}

}  // namespace
}  // namespace zyra::z50117_22_setups_tests
