#include <gtest/gtest.h>

#include <typeinfo>

#include "flatpanel/models/flexible_factories.h"
#include "flatpanel/models/flexible_model.h"
#include "flatpanel/models/mode_models.h"
#include "flatpanel/models/sensor_factories.h"
#include "flatpanel/models/sensor_types.h"
#include "flatpanel/models/standard_models.h"
#include "flatpanel/models/switch_models.h"
#include "flatpanel/models/vertical_tap_factories.h"
#include "flatpanel/models/vertical_tap_models.h"

namespace zyra {
namespace {

enum class cls { standard, binning_line, z111, z110, z119, mode, line_window, extra_width, tap, tap_w, flexible };

cls class_of(const fpssensorinfo& m) {
  const std::type_info& t = typeid(m);
  if (t == typeid(fpssensorinfo_standard)) return cls::standard;
  if (t == typeid(fpssensorinfo_Z50104D_70)) return cls::binning_line;
  if (t == typeid(fpssensorinfo_Z50111D_40)) return cls::z111;
  if (t == typeid(fpssensorinfo_Z50110D)) return cls::z110;
  if (t == typeid(fpssensorinfo_Z50119CK)) return cls::z119;
  if (t == typeid(fpssensorinfo_sensormodebase)) return cls::mode;
  if (t == typeid(fpssensorinfo_Z50118DK_44_SUBARRAY)) return cls::line_window;
  if (t == typeid(fpssensorinfo_Z50141D_40)) return cls::extra_width;
  if (t == typeid(fpssensorinfo_verttap)) return cls::tap;
  if (t == typeid(fpssensorinfo_verttap_Z50166DK_81)) return cls::tap_w;
  return cls::flexible;
}

// One row per sensor type: the class and code after creation, the declared records, and the
// area record's size where it has one.
struct type_case {
  int32_t type;
  int32_t argument;
  cls kind;
  int32_t code;
  uint32_t modeFlags;  // 0: not checked
  int32_t width, height;
};

constexpr type_case k_cases[] = {
    {151, 0, cls::standard, 151, 0, 608, 616},
    {152, 0, cls::standard, 152, 0, 2472, 2184},
    {156, 0, cls::standard, 156, 0, 1216, 1220},
    {158, 0, cls::z110, 158, 0, 1216, 1232},
    {161, 0, cls::z110, 158, 0, 1216, 1232},
    {167, 0, cls::standard, 167, 0, 1480, 60},
    {173, 0, cls::standard, 173, 0, 2232, 60},
    {190, 0, cls::binning_line, 170, 0, 1860, 50},
    {224, 0, cls::binning_line, 170, 0, 1860, 50},
    {178, 0, cls::mode, 178, 0x7, 1328, 1308},
    {178, 6, cls::mode, 178, 0x6, 1328, 1308},
    {181, 0, cls::line_window, 181, 0x7, 1344, 1324},
    {182, 0, cls::z119, 182, 0, 2192, 1776},
    {183, 0, cls::flexible, 183, 0xF, 2192, 1776},
    {185, 0, cls::z111, 185, 0, 992, 672},
    {193, 0, cls::mode, 193, 0x6, 0, 0},
    {194, 0, cls::extra_width, 194, 0x7, 1400, 1212},
    {195, 0, cls::mode, 196, 0x5, 1234, 50},
    {197, 0, cls::z119, 182, 0, 2192, 1776},
    {199, 0, cls::flexible, 199, 0x7, 1328, 1308},
    {202, 0, cls::line_window, 202, 0x3, 1920, 1324},
    {203, 0, cls::tap, 203, 0x1, 2112, 1578},
    {204, 0, cls::flexible, 204, 0x7, 1400, 1212},
    {205, 0, cls::mode, 196, 0x6, 0, 0},
    {206, 0, cls::flexible, 183, 0x1, 2192, 1776},
    {207, 0, cls::flexible, 199, 0x1, 1328, 1308},
    {209, 0, cls::z110, 158, 0, 1216, 1232},
    {211, 0, cls::mode, 196, 0x7, 1200, 988},
    {215, 0, cls::z110, 158, 0, 1400, 1212},
    {221, 0, cls::mode, 196, 0x6, 1200, 988},
    {223, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {226, 0, cls::line_window, 181, 0x7, 1344, 1324},
    {227, 0, cls::flexible, 199, 0x7, 1328, 1308},
    {228, 0, cls::flexible, 183, 0x7, 2192, 1776},
    {236, 0, cls::mode, 178, 0x7, 1328, 1308},
    {246, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {247, 0, cls::flexible, 199, 0x3, 1344, 1324},
    {249, 0, cls::z110, 158, 0, 1216, 1232},
    {251, 0, cls::extra_width, 194, 0x7, 1400, 1228},
    {252, 0, cls::tap, 203, 0x1, 3072, 3072},
    {253, 0, cls::tap_w, 253, 0x1, 3072, 3072},
    {258, 0, cls::flexible, 258, 0x1, 2232, 60},
    {264, 0, cls::flexible, 263, 0x1, 1234, 50},
    {269, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {279, 0, cls::flexible, 253, 0x1, 3072, 2496},
    {282, 0, cls::flexible, 202, 0x1, 1920, 1324},
    {284, 0, cls::flexible, 183, 0x1, 2208, 1792},
    // The remaining types of the sensor-mode, flexible-area and vertical-tap factories.
    {179, 0, cls::mode, 178, 0x7, 1328, 1308},
    {180, 0, cls::mode, 178, 0x7, 1328, 1308},
    {192, 6, cls::mode, 178, 0x6, 1328, 1308},
    {196, 0, cls::mode, 196, 0x7, 1200, 988},
    {200, 0, cls::flexible, 199, 0x7, 1328, 1308},
    {210, 0, cls::mode, 196, 0x7, 1400, 1212},
    {212, 0, cls::mode, 196, 0x7, 1400, 1212},
    {213, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {217, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {220, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {222, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {225, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {234, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {235, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {239, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {244, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {257, 0, cls::flexible, 183, 0x3, 2192, 1776},
    {214, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {216, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {229, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {230, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {231, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {232, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {233, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {241, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {242, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {243, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {218, 0, cls::mode, 196, 0x7, 1200, 988},
    {219, 0, cls::flexible, 204, 0x3, 1400, 1212},
    {240, 0, cls::flexible, 204, 0x3, 1400, 1212},
    {237, 0, cls::mode, 196, 0x7, 1200, 988},
    {238, 0, cls::mode, 196, 0x7, 1200, 988},
    {248, 0, cls::tap, 203, 0x1, 2112, 1578},
    {250, 0, cls::mode, 196, 0x7, 1200, 996},
    {254, 0, cls::tap_w, 253, 0x1, 3072, 3072},
    {286, 0, cls::tap_w, 253, 0x1, 3072, 3072},
    {255, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {256, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {260, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {268, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {275, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {276, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {277, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {278, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {285, 0, cls::flexible, 199, 0x3, 1328, 1308},
    {259, 0, cls::flexible, 258, 0x1, 1860, 50},
    {261, 0, cls::flexible, 204, 0x3, 1272, 1104},
    {262, 0, cls::flexible, 204, 0x3, 1272, 1104},
    {263, 0, cls::flexible, 263, 0x1, 1480, 60},
    {266, 0, cls::flexible, 265, 0x3, 2016, 1408},
    {267, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {270, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {271, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {272, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {273, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {274, 0, cls::flexible, 265, 0x3, 2000, 1392},
    {280, 0, cls::flexible, 253, 0x1, 3072, 2496},
    {281, 0, cls::flexible, 199, 0x1, 1344, 1324},
    {283, 0, cls::flexible, 265, 0x1, 2016, 1408},
};

TEST(fps_sensor_types, each_type_builds_its_class_with_its_code_and_records) {
  for (const type_case& c : k_cases) {
    auto model = create_sensor_model(c.type, c.argument, memory_code::none);
    ASSERT_NE(model, nullptr) << c.type;
    EXPECT_EQ(class_of(*model), c.kind) << c.type;
    EXPECT_EQ(model->get_sensortype(), c.code) << c.type;
    if (c.modeFlags != 0) {
      EXPECT_EQ(model->m_modeFlags.value(), c.modeFlags) << c.type;
    }
    EXPECT_EQ(model->m_modeTable[0].m_width, c.width) << c.type;
    EXPECT_EQ(model->m_modeTable[0].m_height, c.height) << c.type;
    EXPECT_TRUE(model->has_external_trigger() || c.type == 151) << c.type;
  }
}

TEST(fps_sensor_types, unknown_and_generic_types_build_nothing) {
  for (int32_t type : {157, 165, 201, 265, 245, 150, 287, 0, -1}) {
    EXPECT_EQ(create_sensor_model(type, 0, memory_code::one_gib), nullptr) << type;
  }
}

TEST(fps_sensor_types, frame_memory_follows_the_memory_code_where_the_type_takes_it) {
  struct {
    int32_t type;
    memory_code code;
    double bytes;
  } cases[] = {{246, memory_code::two_gib, 2147483648.0},
               {246, memory_code::one_gib, 1073741824.0},
               {262, memory_code::two_gib, 0},
               {262, memory_code::half_gib, 536870912.0},
               {199, memory_code::one_gib, 0},
               {167, memory_code::one_gib, 1073741824.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(create_sensor_model(c.type, 0, c.code)->get_memorysize(), c.bytes) << c.type;
  }
}

TEST(fps_factories, sensor_mode_models_declare_what_they_fill) {
  auto t205 = make_fpssensorinfo_205();
  EXPECT_FALSE(t205->m_modeTable[0].is_defined());
  EXPECT_FALSE(t205->has_area());
  auto t221 = make_fpssensorinfo_221();
  EXPECT_TRUE(t221->m_modeTable[0].is_defined());
  EXPECT_EQ(t221->m_modeFlags.value(), 0x6u);
  EXPECT_EQ(t221->m_commands.m_SVO.get_default(), 469);
  EXPECT_EQ(t221->m_commands.m_SVO.get_range()->max, 934);

  auto with_band = make_fpssensorinfo_178(178, mode_bit::binned_area | mode_bit::panoramic);
  EXPECT_TRUE(with_band->m_commands.m_SVO.is_supported());
  auto without_band = make_fpssensorinfo_178(178, mode_bit::area | mode_bit::binned_area);
  EXPECT_FALSE(without_band->m_commands.m_SVO.is_supported());

  auto t236 = make_fpssensorinfo_178(236, mode_bit::area | mode_bit::binned_area | mode_bit::panoramic);
  auto t192 = make_fpssensorinfo_178(192, mode_bit::binned_area | mode_bit::panoramic);
  EXPECT_EQ(t236->m_modeTable[0].m_maxFrameRate, 30);
  EXPECT_EQ(t192->m_modeTable[0].m_maxFrameRate, 20);
  EXPECT_EQ(t192->m_modeTable[1].m_maxFrameRate, 70);
  EXPECT_EQ(t236->m_modeTable[2].m_maxFrameRate, 400);

  auto t251 = make_fpssensorinfo_194(251);
  EXPECT_EQ(t251->m_modeTable[0].m_marginTop, 0);
  EXPECT_TRUE(t251->m_flags.has(panel_sensor_flag::extra_width));

  auto t202 = make_fpssensorinfo_202();
  EXPECT_EQ(t202->m_commands.m_FVW.get_range()->max, 1328);
  EXPECT_EQ(t202->m_modeTable[0].m_height, 1324);
  EXPECT_EQ(t202->get_switchstate(3), 1);
  EXPECT_EQ(t202->m_commands.m_SVB.get_default(), 1);
  EXPECT_TRUE(t202->m_flags.has(panel_sensor_flag::restore_fullframe));

  auto t179 = make_fpssensorinfo_179();
  EXPECT_EQ(t179->m_modeTable[1].m_maxFrameRate, 58);
  EXPECT_EQ(t179->m_modeTable[1].m_bitDepth, 14);
}

TEST(fps_factories, flexible_area_models) {
  auto t206 = make_fpssensorinfo_206(flags<mode_bit>::from_word(0xF));
  EXPECT_EQ(t206->m_modeFlags.value(), 0x1u);
  EXPECT_TRUE(t206->m_modeTable[2].is_defined());
  EXPECT_EQ(t206->m_modeTable[2].m_regionHeight, 1228);

  auto t246 = make_fpssensorinfo_246(246);
  EXPECT_EQ(t246->m_modeFlags.value(), 0x3u);
  EXPECT_TRUE(t246->m_modeTable[2].is_defined());
  const fpscommandset& c = t246->m_commands;
  EXPECT_EQ(c.m_FHO.get_default(), 8);
  EXPECT_EQ(c.m_FHO.get_range()->max, 1343);
  EXPECT_EQ(c.m_FHW.get_default(), 1328);
  EXPECT_EQ(c.m_FVW.get_range()->max, 1324);
  EXPECT_EQ(t246->m_modeTable[0].rate(binrate_slot::b2x2).m_lineTime, 21.42e-6);
  EXPECT_TRUE(c.m_ACT.is_allowed('I'));
  EXPECT_FALSE(t246->has_flexiblewindow());

  auto t247 = make_fpssensorinfo_246(247);
  EXPECT_EQ(t247->m_commands.m_FHO.get_default(), 0);
  EXPECT_EQ(t247->m_commands.m_FHW.get_default(), 1344);
  EXPECT_EQ(t247->m_commands.m_FVW.get_default(), 1324);

  auto t260 = make_fpssensorinfo_246(260);
  EXPECT_TRUE(t260->m_flags.has(panel_sensor_flag::ceg_follows_mode));
  EXPECT_EQ(t260->m_commands.m_CEG.get_range()->max, 2);
  EXPECT_EQ(t260->m_commands.m_CEG.get_default(), 2);
  EXPECT_TRUE(t260->m_commands.m_CEG.get_values().empty());
  EXPECT_EQ(t260->m_modeTable[1].m_ceg, 2);
  EXPECT_TRUE(t260->has_flexiblewindow());
  EXPECT_EQ(t260->get_flexiblewindow_offset(), 612);
  auto t255 = make_fpssensorinfo_246(255);
  EXPECT_TRUE(t255->has_flexiblewindow());
  EXPECT_FALSE(t255->m_flags.has(panel_sensor_flag::ceg_follows_mode));

  auto t269 = make_fpssensorinfo_266(269);
  EXPECT_EQ(t269->get_flexiblewindow_offset(), 654);
  EXPECT_EQ(t269->m_modeTable[0].rate(binrate_slot::b2x4).m_ceg, 2);
  EXPECT_EQ(t269->m_modeTable[0].rate(binrate_slot::b2x4).m_maxFrameRate, 0);

  auto t285 = make_fpssensorinfo_246(285);
  EXPECT_EQ(t285->m_commands.m_ACT.get_replywait(), 5000);
  const fcmd_real& tmp = t285->m_commands.m_TMP;
  EXPECT_TRUE(tmp.is_readable());
  EXPECT_FALSE(tmp.is_writable());
  EXPECT_TRUE(tmp.m_flags.has(fps_state::always_send));
  EXPECT_EQ(t285->m_commands.m_CEG.get_values().size(), 3u);

  auto t199 = make_fpssensorinfo_199(flags<mode_bit>::from_word(7));
  auto* flexible = dynamic_cast<fpssensorinfo_flexiblearea*>(t199.get());
  ASSERT_NE(flexible, nullptr);
  EXPECT_TRUE(flexible->m_binningAddsBits);
  EXPECT_EQ(t199->m_modeTable[1].m_bitDepth, 15);
  EXPECT_EQ(t199->m_commands.m_SVO.get_default(), 612);

  auto t264 = make_fpssensorinfo_263(264);
  EXPECT_EQ(t264->m_commands.m_FHW.get_range()->max, 1248);
  EXPECT_EQ(t264->m_modeTable[0].m_regionWidth, 1248);
  EXPECT_EQ(t264->m_modeTable[0].full_width(), 1246);
  EXPECT_EQ(make_fpssensorinfo_263(263)->m_modeTable[0].full_width(), 1512);

  auto t239 = make_fpssensorinfo_225(239);
  auto t225 = make_fpssensorinfo_225(225);
  EXPECT_EQ(t239->m_modeTable[0].rate(binrate_slot::b1x1).m_lineTime, 39.2e-6);
  EXPECT_EQ(t225->m_modeTable[0].rate(binrate_slot::b1x1).m_lineTime, 42.42e-6);

  auto t279 = make_fpssensorinfo_279(279);
  EXPECT_EQ(t279->get_switchcode(2), 0);
  EXPECT_FALSE(t279->has_binning());
  EXPECT_TRUE(t279->has_subarray());
  EXPECT_FALSE(t279->m_commands.m_FHO.is_supported());
}

TEST(fps_factories, vertical_tap_models) {
  auto t286 = make_fpssensorinfo_253(286);
  auto t253 = make_fpssensorinfo_253(253);
  auto t254 = make_fpssensorinfo_253(254);
  const fpsmoderecord& r286 = t286->m_modeTable[0];
  EXPECT_EQ(r286.m_minFrameRate, 0.1);
  EXPECT_EQ(r286.rate(binrate_slot::b4x4).m_minFrameRate, 0.1);
  EXPECT_EQ(r286.rate(binrate_slot::b4x4).m_maxFrameRate, t253->m_modeTable[0].rate(binrate_slot::b4x4).m_maxFrameRate);
  EXPECT_EQ(dynamic_cast<fpssensorinfo_verttap_Z50166DK_81&>(*t254).m_variant, 2);
  EXPECT_EQ(t254->m_modeTable[0].rate(binrate_slot::b4x4).m_maxFrameRate, 90);
  EXPECT_EQ(t253->m_commands.m_FDV.get_default(2), 1536);
  EXPECT_EQ(t253->m_commands.m_FDH.get_range(0)->max, 3071);
  EXPECT_EQ(t253->m_modeTable[0].m_tapsV, 2);
  EXPECT_EQ(t253->get_readout(), readout::full);

  // With the default window the 'W' rate is about 15.10 at binning 1 and 60.06 at binning 2.
  t253->m_commands.m_FDV.set_current({0, 0, 1536, 1536});
  t253->m_commands.m_SMD.set_current('W');
  auto& w = dynamic_cast<fpssensorinfo_verttap_Z50166DK_81&>(*t253);
  t253->m_commands.m_SPX.set_current(1);
  EXPECT_NEAR(*w.get_mode_w_framerate(), 15.10, 0.01);
  t253->m_commands.m_SPX.set_current(2);
  EXPECT_NEAR(*w.get_mode_w_framerate(), 60.06, 0.01);

  auto t252 = make_fpssensorinfo_252();
  EXPECT_FALSE(t252->m_commands.m_SMD.is_supported());
  EXPECT_EQ(t252->get_readout(), readout::full);
  EXPECT_EQ(make_fpssensorinfo_203(248)->m_commands.m_CEG.get_range()->max, 3);
  EXPECT_EQ(make_fpssensorinfo_203(203)->m_commands.m_CEG.get_range()->max, 2);
}

}  // namespace
}  // namespace zyra
