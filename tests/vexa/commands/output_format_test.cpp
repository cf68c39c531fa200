/*
 * Sets fields and commands of a vexa_camstate by hand and checks what it works out from them: the
 * bit depth, the pixel format code, the output format with its defaults, and the output modes it
 * can deliver. The fixture starts at 12 bits, so a depth exists before a command holds one. Each
 * test gets its own camera, but inside a test the settings pile up, so moving a statement can
 * change the results after it.
 */
#include <gtest/gtest.h>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

struct format_camera : ::testing::Test {
  format_camera() { camera.m_bitDepth = 12; }
  uint32_t code() { return camera.get_pixelformat().code; }
  void ads(int32_t bits) {
    camera.m_cmdADS.set_values({8, 10, 12, 16});
    camera.m_cmdADS.store_value(bits);
  }
  vexa_camstate camera;
};

// The older sources stay in place while a new one is added, so the results show which rule wins:
// "CAI I" 10 beats the set 12, "ADS" 16 beats 10, and "RGB" 'O' gives 8 over all of them.
TEST_F(format_camera, the_bit_depth_takes_the_first_rule_that_applies) {
  EXPECT_EQ(camera.get_bitdepth(), 12);
  camera.m_cmdCAI_I.set_range(0, 16, 1, 10);
  camera.m_cmdCAI_I.store_value(10);
  EXPECT_EQ(camera.get_bitdepth(), 10);
  ads(16);
  EXPECT_EQ(camera.get_bitdepth(), 16);
  give(camera.m_cmdRGB, "NO", 'O');
  EXPECT_EQ(camera.get_bitdepth(), 8);

  // With the host keeping the depth, the binned depth is "ADS" when the camera has it.
  camera.m_readbackFlags.set(readback_option::host_keeps_bit_depth);
  // "RGB" still holds 'O' here, yet its 8 no longer wins. The 14 shows up once "ADS" stops being
  // readable, and with "SMD" 'N' the set depth of 12 returns although "CAI I" says 10.
  camera.m_bitDepthBinned = 14;
  give(camera.m_cmdSMD, "NS", 'S');
  give(camera.m_cmdSPX, 1, 4, 1, 2);
  EXPECT_EQ(camera.get_bitdepth(), 16);
  camera.m_cmdADS.m_state.clear(cmd_state::readable);
  EXPECT_EQ(camera.get_bitdepth(), 14);
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(camera.get_bitdepth(), 12);
}

TEST_F(format_camera, pixel_formats_of_the_tdi_family_mark_the_line_mode) {
  camera.m_family = 10;
  give(camera.m_cmdAMD, "NT", 'N');
  struct row {
    int32_t type;
    int32_t depth;
    char amd;
    uint32_t expected;
  };
  // Type 82 at 12 bits appears with both letters: the codes differ in 0x40000000 alone, and that
  // bit is set in the 'T' rows and clear in the 'N' rows.
  const row rows[] = {
      {82, 12, 'T', 0x40000010}, {82, 12, 'N', 0x10},       {86, 12, 'T', 0x4020000C},
      {93, 10, 'T', 0x4088000A}, {93, 14, 'N', 0x880008},   {96, 12, 'N', 0xA03110},
      {96, 8, 'T', 0x40A00008},  {98, 12, 'T', 0x4048000A}, {5, 12, 'N', 0x48000C},
  };
  for (const row& r : rows) {
    camera.m_typeCode = r.type;
    camera.m_bitDepth = r.depth;
    camera.m_cmdAMD.store_value(r.amd);
    EXPECT_EQ(code(), r.expected) << r.type << " " << r.depth << r.amd;
  }
}

TEST_F(format_camera, pixel_formats_of_the_area_models) {
  struct row {
    int32_t type;
    int32_t depth;
    uint32_t expected;
  };
  // What an unlisted depth gives depends on the type: 108 answers 0 for 9 bits, while type 3
  // answers 0x08.
  const row rows[] = {
      {107, 14, 0},         {107, 10, 0x88000A}, {108, 14, 0xA0310E}, {108, 9, 0},
      {110, 8, 0x20000010}, {126, 12, 0x20000C}, {3, 14, 0x0E},       {3, 9, 0x08},
  };
  for (const row& r : rows) {
    camera.m_typeCode = r.type;
    camera.m_bitDepth = r.depth;
    EXPECT_EQ(code(), r.expected) << r.type << " " << r.depth;
  }
  // The loop leaves a depth of 9 behind, so the two codes below differ through m_outputFormat
  // alone. "AMD" 'T' then adds 0x40000000 although m_family was not set to 10 here.
  camera.m_typeCode = 37;
  camera.m_outputFormat = 0x10000;  // like an unknown format
  EXPECT_EQ(code(), 0x800CU);
  camera.m_outputFormat = 0x20000;
  EXPECT_EQ(code(), 0x900CU);
  give(camera.m_cmdAMD, "NT", 'T');
  EXPECT_EQ(code(), 0x4000900CU);
}

TEST_F(format_camera, window_models_follow_the_readout_direction) {
  camera.m_typeCode = 102;
  give(camera.m_cmdAMD, "NLW", 'L');
  EXPECT_EQ(code(), 0x80310CU);
  give(camera.m_cmdFRD, "FB", 'B');
  EXPECT_EQ(code(), (0x80310CU & ~0x5000000U) | 0x2000000U);
  // In mode 'W' the direction comes from "WRD": the 0x2000000 that "FRD" 'B' added is gone, even
  // though "FRD" still holds 'B'.
  camera.m_cmdAMD.store_value('W');
  give(camera.m_cmdWRD, "FBC", 'C');
  EXPECT_EQ(code(), 0x2080310CU);
  camera.m_bitDepth = 16;
  camera.m_cmdWRD.store_value('B');
  EXPECT_EQ(code(), 0x90A03110U);
  give(camera.m_cmdDXO, "OF", 'O');
  EXPECT_EQ(code(), 0xA0A03110U);
}

TEST_F(format_camera, line_output_and_two_taps_change_the_general_code) {
  // Two taps and line output add separate parts, 0x240000 and 0x50000000, to the base 0x0C.
  camera.m_typeCode = 3;
  camera.m_cmdTNS.set_range(1, 2, 1, 2);
  camera.m_cmdTNS.store_value(2);
  EXPECT_EQ(code(), 0x24000CU);
  give(camera.m_cmdOMD, "PL", 'L');
  EXPECT_EQ(code(), 0x5024000CU);
  camera.m_cmdTNS.store_value(1);
  EXPECT_EQ(code(), 0x5000000CU);
}

TEST_F(format_camera, identification_flags_select_the_format_and_its_defaults) {
  ads(8);
  camera.apply_output_flags(0x10000 | 0x40000);
  EXPECT_EQ(camera.m_outputFormat, 0x10000);
  EXPECT_EQ(camera.m_cmdOMD.get_default(), 'P');
  EXPECT_EQ(camera.m_cmdADS.get_default(), 12);

  camera.apply_output_flags(0x40000);
  EXPECT_EQ(camera.m_cmdADS.get_default(), 8);
  camera.apply_output_flags(0x20000);
  EXPECT_EQ(camera.m_cmdOMD.get_default(), 'S');

  // A new state is needed because the defaults left by the calls above would hide that flag 0x1
  // sets none. With keep_output_defaults the format still changes but the letter stays 0, where
  // 0x20000 gave 'S' before.
  vexa_camstate fresh;
  fresh.apply_output_flags(0x1);
  EXPECT_EQ(fresh.m_outputFormat, 0xF210);
  EXPECT_EQ(fresh.m_cmdOMD.get_default(), 0);
  fresh.m_startControlBits.set(start_control::keep_output_defaults);
  fresh.apply_output_flags(0x20000);
  EXPECT_EQ(fresh.m_outputFormat, 0x20000);
  EXPECT_EQ(fresh.m_cmdOMD.get_default(), 0);
}

TEST_F(format_camera, output_bits_decode_the_format_of_the_flags) {
  EXPECT_EQ(camera.get_output_bits(8), std::nullopt);
  camera.apply_output_flags(0x2 | 0x20000);
  std::optional<output_bits> eight = camera.get_output_bits(8);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->bits, 8);
  EXPECT_EQ(eight->omdLetter, 0);
  std::optional<output_bits> wide = camera.get_output_bits(12);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->bits, 12);
  EXPECT_EQ(wide->omdLetter, 'S');
  EXPECT_EQ(vexa_camstate::decode_output_format(0xF60A)->bits, 10);
  EXPECT_EQ(vexa_camstate::decode_output_format(0xF10A), std::nullopt);
  // 0xF210 is what apply_output_flags stores for flag 0x1, so an empty result can follow from
  // ordinary flags.
  EXPECT_EQ(vexa_camstate::decode_output_format(0xF210), std::nullopt);
  EXPECT_EQ(vexa_camstate::decode_output_format(0x40000)->omdLetter, 'P');
}

TEST_F(format_camera, output_modes_the_model_can_deliver) {
  EXPECT_FALSE(camera.supports_outputmode(0x400));
  EXPECT_FALSE(camera.supports_outputmode(1));
  EXPECT_TRUE(camera.supports_outputmode(2));  // 12 bits
  camera.m_identFlags = 0x2;
  EXPECT_TRUE(camera.supports_outputmode(0x40000));
  EXPECT_TRUE(camera.supports_outputmode(0x1000));
  camera.m_typeCode = 37;
  EXPECT_FALSE(camera.supports_outputmode(0x400));
  camera.m_identFlags = 0x40000;
  EXPECT_TRUE(camera.supports_outputmode(0x400));
  camera.m_typeCode = 106;
  camera.m_identFlags = 0x2;
  // Type 106 needs a binning of 2 on offer for mode 0x1000: {1, 4} is refused, {1, 2, 4} is
  // accepted.
  camera.m_cmdSPX.set_values({1, 4});
  EXPECT_FALSE(camera.supports_outputmode(0x1000));
  camera.m_cmdSPX.set_values({1, 2, 4});
  EXPECT_TRUE(camera.supports_outputmode(0x1000));
  EXPECT_FALSE(camera.supports_outputmode(2));
  camera.m_typeCode = 111;
  give(camera.m_cmdSSP, "HS", 'H');
  camera.m_containerMode = container_mode::second_table;
  EXPECT_TRUE(camera.supports_outputmode(1));
  EXPECT_FALSE(camera.supports_outputmode(2));
}

TEST_F(format_camera, a_model_without_a_set_bit_depth_delivers_the_depth_that_it_reports) {
  // A depth of 0 does not match mode 2, so the answer has to come from "CAI I": 12 bits allow mode
  // 2, 8 bits mode 1.
  camera.m_bitDepth = 0;
  EXPECT_FALSE(camera.supports_outputmode(2));
  camera.m_cmdCAI_I.set_range(0, 16, 1, 12);
  camera.m_cmdCAI_I.store_value(12);
  EXPECT_TRUE(camera.supports_outputmode(2));
  EXPECT_FALSE(camera.supports_outputmode(1));
  camera.m_cmdCAI_I.store_value(8);
  EXPECT_TRUE(camera.supports_outputmode(1));
  EXPECT_FALSE(camera.supports_outputmode(2));
}

TEST_F(format_camera, output_triggers_default_to_their_model_letters) {
  give(camera.m_cmdOSS, "HL", 'H');
  give(camera.m_cmdOTP, "N", 'N');
  camera.set_output_trigger_defaults();
  EXPECT_EQ(camera.m_cmdOSS.get_default(), 'L');
  EXPECT_TRUE(camera.m_cmdOSS.m_options.has(cmd_option::fixed_default));
  EXPECT_EQ(camera.m_cmdOTP.get_default(), 'N');
  // A height of 0 is stored as given, not refused.
  camera.set_sensor_size(640, 0);
  EXPECT_EQ(camera.m_sensorWidth, 640);
  EXPECT_EQ(camera.m_sensorHeight, 0);
}

}  // namespace
}  // namespace zyra
