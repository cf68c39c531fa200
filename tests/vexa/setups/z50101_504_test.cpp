/*
 * Compares the Z50101-504 group, types 82 and 84 to 86, with a table of expected sensor sizes,
 * line constants and command ranges, then probes what the table cannot show: rounding, firmware
 * limits and the exposure calculation. Most tests obtain a finished camera from set_up and read
 * its commands through the fixture's text helpers. The last one calls the shared base setup
 * directly on a camera whose sensor fields it fills in by hand, because that function works from
 * the size already stored there.
 */
#include <gtest/gtest.h>

#include "sheet_fixture.h"
#include "vexa/setups/z50101_504.h"

namespace zyra::z50101_504_tests {
namespace {

using namespace sheet_test;

// One row of expected values. The last three numbers are held against m_tdiParams entries 3, 2 and
// 4 in that order, so a new row must follow the field order here and not the array's.
struct group_sheet {
  int32_t type;
  const char* model;
  int32_t width, height, bits;
  int32_t hlnMin;
  const char* ads;  // the value list, empty when "ADS" is off
  double clock;     // Hz
  double lineExtra, rowTime, exposureScale;
};

// Type 82 covers three models with the same sensor, clock and HLN minimum, so the model text has
// to select their timing. 512 and 513 differ in nothing but the exposure scale, 1.4 against 0.
const group_sheet k_sheets[] = {
    {82, "Z50101-504", 4096, 128, 16, 575, "16", 5e6, 6e-7, 8.96e-7, 0},
    {82, "Z50101-512", 4096, 128, 16, 575, "16", 5e6, 3.0 / 7.0 * 1e-6, 5.76e-7, 1.4},
    {82, "Z50101-513", 4096, 128, 16, 575, "16", 5e6, 3.0 / 7.0 * 1e-6, 5.76e-7, 0},
    {84, "Z50101-510", 4096, 64, 12, 319, "12", 5e6, 5e-7, 7.97e-7, 0},
    {85, "Z50101-515", 4096, 64, 12, 300, "12", 5e6, 6.6e-7, 5.3e-7, 0},
    {86, "Z50101-518", 6400, 64, 12, 219, "", 10e6, 0, 0, 0},
};

TEST(z50101_504_setups, each_type_states_its_sensor_line_constants_and_output_depth) {
  for (const group_sheet& sheet : k_sheets) {
    auto camera = set_up(sheet.type, sheet.model, "2.1");
    SCOPED_TRACE(sheet.model);
    EXPECT_EQ(camera->m_sensorWidth, sheet.width);
    EXPECT_EQ(camera->m_sensorHeight, sheet.height);
    EXPECT_EQ(camera->m_bitDepth, sheet.bits);
    EXPECT_EQ(camera->m_timingClock, sheet.clock);
    EXPECT_EQ(range_of(camera->m_cmdHLN), range_text(sheet.hlnMin, 65535, 1));
    EXPECT_EQ(camera->m_cmdADS.is_supported(), *sheet.ads != 0);
    if (*sheet.ads) {
      EXPECT_EQ(values_of(camera->m_cmdADS), sheet.ads);
      EXPECT_TRUE(write_only(camera->m_cmdADS));
    }
    // 3.0 / 7.0 * 1e-6 is a rounded result, about 4.286e-7, so the line constants are compared
    // with a few units of rounding tolerance. The exposure scale is a plain literal and is
    // compared exactly.
    EXPECT_DOUBLE_EQ(camera->m_tdiParams[3], sheet.lineExtra);
    EXPECT_DOUBLE_EQ(camera->m_tdiParams[2], sheet.rowTime);
    EXPECT_EQ(camera->m_tdiParams[4], sheet.exposureScale);
    EXPECT_EQ(camera->m_readoutClass, 12);
    EXPECT_EQ(camera->m_vsubarrayClass, 7);
    EXPECT_TRUE(camera->m_setupOptionBits.has(setup_option::preset_grabber_1181));
    EXPECT_TRUE(camera->m_timing != nullptr);
    // Rows count from 0, so a 128-line sensor allows starts 0 to 127 and a 64-line one 0 to 63.
    EXPECT_EQ(range_of(camera->m_cmdSVO), range_text(0, sheet.height - 1, 1));
  }
}

TEST(z50101_504_setups, line_counts_are_odd_and_the_tdi_patterns_are_offered) {
  auto camera = set_up(82, "Z50101-504");
  // The range of this type has step 1, so it does not enforce odd counts itself. The adjustment
  // does: a pending 600 becomes 601, and 575, already odd and also the minimum, is left alone.
  camera->m_cmdHLN.set_pending(600);
  EXPECT_EQ(camera->m_cmdHLN.get_adjustedvalue(), 601);
  camera->m_cmdHLN.set_pending(575);
  EXPECT_EQ(camera->m_cmdHLN.get_adjustedvalue(), 575);
  EXPECT_TRUE(camera->m_cmdAMD.is_allowed('T') && camera->m_cmdAMD.is_allowed('N'));
  EXPECT_TRUE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(28))].has_value());
  EXPECT_TRUE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(40))].has_value());
  EXPECT_FALSE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(4))].has_value());
}

TEST(z50101_504_setups, the_518_has_its_corrections_from_firmware_2_1_and_no_area_tdi_patterns) {
  struct {
    const char* firmware;
    bool corrections;
  } cases[] = {{"2.05", false}, {"2.10", true}, {"2.1", true}};
  // The three versions show that the minor part is compared as a decimal. Read as whole numbers,
  // 2.1 would be minor 1 and fall below the 5 of 2.05, yet 2.1 has the corrections and 2.05 has
  // not.
  for (const auto& c : cases) {
    auto camera = set_up(86, "Z50101-518", c.firmware);
    SCOPED_TRACE(c.firmware);
    EXPECT_EQ(camera->m_cmdBGC.is_supported(), c.corrections);
    EXPECT_EQ(camera->m_cmdSHMLong.is_supported(), c.corrections);
    EXPECT_EQ(write_only(camera->m_cmdBGD), c.corrections);
    EXPECT_EQ(camera->m_viewFlags.has(view_option::capture_mode_choice), c.corrections);
    EXPECT_EQ(camera->m_cmdCEGA.suffix(), "/1");
    EXPECT_EQ(camera->m_cmdCEGB.suffix(), "/2");
    EXPECT_FALSE(camera->m_cmdFBL.is_supported());
    EXPECT_FALSE(camera->m_cmdSMD.is_allowed('S'));
    EXPECT_EQ(camera->m_cmdSMD.get_default(), 'N');
    EXPECT_FALSE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(40))].has_value());
    EXPECT_FALSE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(36))].has_value());
    EXPECT_EQ(camera->m_cmdAETTime.get_range().min, 0.005);
  }
}

// The 518 has no exposure form of its own for the external line trigger: in its TDI mode it
// writes the exposure as "HLN" line clocks there too, and reads it back from them: 64 lines of
// 65535 clocks at 10 MHz.
TEST(z50101_504_setups, the_518_on_the_external_line_trigger_reads_its_exposure_from_its_line_clocks) {
  auto camera = set_up(86, "Z50101-518", "2.1");
  camera->m_cmdAMD.store_value('T');
  camera->m_cmdTMD.store_value('E');
  camera->m_cmdHLN.store_value(65535);
  // AMD T together with TMD E is what takes the camera out of internal mode. Stopping here if that
  // fails keeps the exposure check from passing on the internal path.
  ASSERT_FALSE(camera->is_internal_mode());
  EXPECT_EQ(camera->get_exposurekind(), static_cast<int32_t>(exposure_kind::hln_lines));
  const std::optional<double> exposure = camera->m_timing->get_exposuretime(*camera);
  ASSERT_TRUE(exposure.has_value());
  // 65535 * 64 is 4194240 clocks, which still fits an int, and dividing by the double 10e6 gives
  // 0.419424 seconds.
  EXPECT_NEAR(*exposure, 65535 * 64 / 10e6, 1e-12);
}

TEST(z50101_504_setups, a_single_row_sensor_reports_its_area_start_but_cannot_move_it) {
  // The height must be set before the base setup runs, since the area ranges derive from it. With
  // one row, height - 1 is 0, so the start range collapses to 0..0 with step 0 and the area height
  // to exactly 1.
  vexa_camstate camera;
  camera.m_sensorHeight = 1;
  camera.m_bitDepth = 12;
  setup_z50101_504base(camera);
  EXPECT_TRUE(read_only(camera.m_cmdSVO));
  EXPECT_EQ(camera.m_cmdSVO.get_value(), 0);
  EXPECT_EQ(range_of(camera.m_cmdSVO), range_text(0, 0, 0));
  EXPECT_EQ(range_of(camera.m_cmdSVW), range_text(1, 1, 1));
}

}  // namespace
}  // namespace zyra::z50101_504_tests
