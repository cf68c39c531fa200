/*
 * Sets up cameras of types 49 to 56, 64, 65 and 70 and compares the resulting state with expected
 * values. A table covers seven plain models, and the remaining tests vary one input at a time
 * where they can: the option letter, the firmware, the info text or the model. Pairs of cameras
 * that differ in a single input show which input causes a change. One test sets an option bit on a
 * hand-made state before calling setup_model, as set_up returns only after setup has run.
 */
#include <gtest/gtest.h>

#include "letters.h"
#include "sheet_fixture.h"
#include "vexa/timing/shutter_time_model.h"

namespace zyra::z6116_tests {
namespace {

using namespace sheet_test;

// Expected values for one model, filled by position. The offset texts have the form
// lowest..highest/step.
struct z6116_sheet {
  int32_t type;
  const char* model;
  int32_t width, height;
  double clock;
  int32_t readoutClass;
  // The highest offset is the sensor size less one step: 640 - 16 = 624 across and 480 - 16 = 464
  // down for type 52, and 1000 - 8 = 992 for type 53. A row with a new size or step needs both
  // texts worked out again.
  const char* sho;
  const char* svo;
  exposure_kind internalKind, externalKind;
};

// The base Z6116 models and the Z6115 without options.
const z6116_sheet k_sheets[] = {
    {52, "Z6116-01", 640, 480, 11e6, 4, "0..624/16", "0..464/16", exposure_kind::aet_lines, exposure_kind::aet_lines},
    {53, "Z6116-02", 1000, 1000, 35e6, 4, "0..992/8", "0..992/8", exposure_kind::aet_lines, exposure_kind::aet_lines},
    {55, "Z6116-11", 512, 512, 11e6, 4, "0..496/16", "0..496/16", exposure_kind::aet_time,
     exposure_kind::above_line_time},
    {56, "Z6116-12", 512, 512, 11e6, 4, "0..496/16", "0..496/16", exposure_kind::aet_time,
     exposure_kind::above_line_time},
    {64, "Z6116-50", 1000, 1000, 35e6, 4, "0..992/8", "0..992/8", exposure_kind::aet_lines, exposure_kind::aet_lines},
    {65, "Z6116-51", 1000, 1000, 35e6, 23, "0..992/8", "0..992/8", exposure_kind::aet_lines, exposure_kind::aet_lines},
    {49, "Z6115-21C", 1000, 1000, 40e6, 4, "0..992/8", "0..992/8", exposure_kind::aet_lines, exposure_kind::aet_lines},
};

TEST(z6116_setups, each_base_model_states_its_sensor_subarray_and_exposure_kinds) {
  for (const z6116_sheet& sheet : k_sheets) {
    auto camera = set_up(sheet.type, sheet.model);
    SCOPED_TRACE(sheet.model);
    EXPECT_EQ(camera->m_sensorWidth, sheet.width);
    EXPECT_EQ(camera->m_sensorHeight, sheet.height);
    EXPECT_EQ(camera->m_timingClock, sheet.clock);
    EXPECT_EQ(camera->m_readoutClass, sheet.readoutClass);
    EXPECT_EQ(range_of(camera->m_cmdSHO), sheet.sho);
    EXPECT_EQ(range_of(camera->m_cmdSVO), sheet.svo);
    EXPECT_EQ(camera->m_exposureKindInternal, sheet.internalKind);
    EXPECT_EQ(camera->m_exposureKindExternal, sheet.externalKind);
    EXPECT_EQ(camera->m_family, 7);
    EXPECT_TRUE(camera->m_timing != nullptr);
    EXPECT_EQ(values_of(camera->m_cmdCAI_I), "12,14,16");
  }
}

TEST(z6116_setups, the_03_without_the_line_option_reads_the_full_sensor_in_one_mode) {
  // Option "N" leaves SMD with one letter and switches off binning and all four subarray commands,
  // so there is no way to ask for less than the full sensor.
  auto camera = set_up(54, "Z6116-03", "1.00", {.option = "N"});
  EXPECT_EQ(letters_of(camera->m_cmdAMD), "ENTX");
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::aet_lines);
  EXPECT_EQ(camera->m_readoutClass, 13);
  EXPECT_EQ(letters_of(camera->m_cmdSMD), "N");
  for (const command* off : {(command*)&camera->m_cmdSPX, (command*)&camera->m_cmdSHO, (command*)&camera->m_cmdSHW,
                             (command*)&camera->m_cmdSVO, (command*)&camera->m_cmdSVW})
    EXPECT_FALSE(off->is_supported()) << off->name();
  EXPECT_EQ(letters_of(camera->m_cmdOMD), "A");
  EXPECT_EQ(range_of(camera->m_cmdHLX), "2200..350000/1");

  // The option letter alone changes the internal exposure kind, from aet_lines to hln_hlx_frames.
  auto line_frames = set_up(54, "Z6116-03", "1.00", {.option = "T"});
  EXPECT_EQ(line_frames->m_exposureKindInternal, exposure_kind::hln_hlx_frames);
}

TEST(z6116_setups, the_multi_line_option_maps_every_line) {
  // Option "M" brings MBS and horizontal subarray class 10. Readout class 23 is not its doing, as
  // the table expects 23 for this model without any option.
  auto camera = set_up(65, "Z6116-51", "1.00", {.option = "M"});
  EXPECT_EQ(letters_of(camera->m_cmdSMD), "AMNS");
  EXPECT_TRUE(camera->m_cmdMBS.is_supported());
  EXPECT_EQ(camera->m_readoutClass, 23);
  EXPECT_EQ(camera->m_hsubarrayClass, 10);
  // Same type, model and firmware without the letter, which ties MBS to the option and not to the
  // model.
  auto plain = set_up(65, "Z6116-51", "1.00");
  EXPECT_FALSE(plain->m_cmdMBS.is_supported());
}

TEST(z6116_setups, a_variant_without_subarray_reads_the_full_sensor) {
  auto camera = std::make_unique<vexa_camstate>();
  // The bit has to be set before setup_model, which reads it while filling the state. The result
  // is class 3 where the table has 4 for this model, and SHO goes while SPX stays.
  camera->m_setupOptionBits.set(setup_option::no_subarray_variant);
  ASSERT_TRUE(setup_model(*camera, {.model = "Z6116-50", .version = "1.00", .typeCode = 64}));
  EXPECT_EQ(camera->m_readoutClass, 3);
  EXPECT_EQ(camera->m_hsubarrayClass, 1);
  EXPECT_EQ(letters_of(camera->m_cmdSMD), "NS");
  EXPECT_FALSE(camera->m_cmdSHO.is_supported());
  EXPECT_TRUE(camera->m_cmdSPX.is_supported());
}

// A letter has no fixed meaning across versions. C brings sync and trigger count at 1.1 but
// neither at 1.2, where D brings sync alone. "1.10" behaves like "1.1" without a letter, and
// "0.90" has both features, so a plain "newer than" test would not reproduce these rows.
TEST(z6116_setups, the_12_sync_modes_follow_its_firmware_letters) {
  struct {
    const char* firmware;
    bool sync, triggerCount;
  } cases[] = {{"1.1", false, false}, {"1.1B", true, false}, {"1.10", false, false}, {"0.90", true, true},
               {"1.1C", true, true},  {"1.2D", true, false}, {"1.2C", false, false}};
  for (const auto& c : cases) {
    auto camera = set_up(56, "Z6116-12", c.firmware);
    SCOPED_TRACE(c.firmware);
    // Patterns 6 and 15 and the letter S in EMD must appear and vanish together, so one flag
    // checks all three.
    EXPECT_EQ(has_pattern(camera->m_modePatterns, 6), c.sync);
    EXPECT_EQ(has_pattern(camera->m_modePatterns, 15), c.sync);
    EXPECT_EQ(letters_of(camera->m_cmdEMD), c.sync ? "ELS" : "EL");
    EXPECT_EQ(camera->m_cmdATN.is_supported(), c.triggerCount);
    // The level slot stays empty in all seven cases, although EMD offers the letter L in each of
    // them.
    EXPECT_TRUE(camera->m_modePatterns[slot_ext_edge1].has_value());
    EXPECT_FALSE(camera->m_modePatterns[slot_ext_level1].has_value());
  }
  auto cooled = set_up(56, "Z6116-12S-04L157", "1.2D");
  EXPECT_EQ(cooled->m_coolerKind, cooler_kind::csw_cooler);
  EXPECT_EQ(range_of(cooled->m_cmdTST), "-80..0/5");
}

TEST(z6116_setups, the_info_text_is_read_from_firmware_2_0k_in_three_parts) {
  // The model text is the same for all four types, so it is the type code that selects this
  // reading of the info text. At 2.0K the text is split at the dashes, the percent sign stays in
  // the second part and also sets the option bit, and the fourth piece, "GH", lands in none of the
  // three parts. At 2.0J nothing is read.
  for (int32_t type : {53, 54, 64, 65}) {
    auto camera = set_up(type, "Z6116-02", "2.0K", {.info = "AB-%CD-EF-GH"});
    SCOPED_TRACE(type);
    EXPECT_EQ(camera->m_infPart1, "AB");
    EXPECT_EQ(camera->m_infPart2, "%CD");
    EXPECT_EQ(camera->m_infPart3, "EF");
    EXPECT_TRUE(camera->m_setupOptionBits.has(setup_option::inf_percent_part));
    auto earlier = set_up(type, "Z6116-02", "2.0J", {.info = "AB-%CD-EF-GH"});
    EXPECT_EQ(earlier->m_infPart1, "");
    EXPECT_FALSE(earlier->m_setupOptionBits.has(setup_option::inf_percent_part));
  }
  // A text without a dash goes whole into the first part and leaves the second empty.
  auto short_text = set_up(53, "Z6116-02", "2.1", {.info = "A1"});
  EXPECT_EQ(short_text->m_infPart1, "A1");
  EXPECT_EQ(short_text->m_infPart2, "");
  // Twenty characters stand before the dash. The first part is kept at k_inf_part1 characters, yet
  // the second still starts after the dash and not where the first was cut.
  auto long_part = set_up(53, "Z6116-02", "2.1", {.info = "0123456789ABCDEFGHIJ-x"});
  EXPECT_EQ(long_part->m_infPart1.size(), vexa_camstate::k_inf_part1);
  EXPECT_EQ(long_part->m_infPart2, "x");
}

TEST(z6116_setups, the_z6115_line_mode_and_the_cooled_s_model) {
  auto tdi = set_up(49, "Z6115-22C", "1.00", {.option = "T"});
  EXPECT_EQ(letters_of(tdi->m_cmdAMD), "ENT");
  EXPECT_EQ(tdi->m_exposureKindInternal, exposure_kind::clocks_1200);
  EXPECT_FALSE(has_pattern(tdi->m_modePatterns, 14));
  EXPECT_TRUE(has_pattern(tdi->m_modePatterns, 28, 3));
  EXPECT_EQ(tdi->m_lineRate, 33300);
  EXPECT_TRUE(tdi->m_viewFlags.has(view_option::line_rate_mode));
  EXPECT_TRUE(dynamic_cast<timinginfo_Z6115TDI*>(tdi->m_timing.get()) != nullptr);

  // Still type 49, but this model text gives subarray class 1 in both directions and no SHO, where
  // the table's type 49 model has offsets in steps of 8.
  auto cooled = set_up(49, "Z6115S-026924");
  EXPECT_EQ(cooled->m_hsubarrayClass, 1);
  EXPECT_EQ(cooled->m_vsubarrayClass, 1);
  EXPECT_EQ(letters_of(cooled->m_cmdSMD), "NS");
  EXPECT_EQ(range_of(cooled->m_cmdCEG), "0..1/1");
  EXPECT_TRUE(read_only(cooled->m_cmdTST));
  EXPECT_FALSE(cooled->m_cmdSHO.is_supported());

  auto binning = set_up(51, "Z6115-53C");
  EXPECT_EQ(values_of(binning->m_cmdSPX), "1,2,4,8,108,208,408,808");
  // Without a timing object get_exposure_range returns false, so callers must check the result
  // before they use the range.
  auto none = set_up(50, "Z6115-0586");
  EXPECT_EQ(none->m_timing, nullptr);
  timing_range range;
  EXPECT_FALSE(none->get_exposure_range(range));
}

TEST(z6116_setups, the_z6120_depth_follows_its_model) {
  // Type 70 covers both models, and only the model text separates 14 bits from 12.
  for (auto [model, bits] : {std::pair{"Z6120-007", 14}, std::pair{"Z6120-006", 12}}) {
    auto camera = set_up(70, model);
    EXPECT_EQ(camera->m_bitDepth, bits) << model;
    EXPECT_EQ(camera->m_sensorWidth, 1344);
    EXPECT_EQ(range_of(camera->m_cmdSHT), "1..260664/1");
    EXPECT_EQ(camera->m_family, 12);
    EXPECT_FALSE(has_pattern(camera->m_modePatterns, 4));
  }
}

}  // namespace
}  // namespace zyra::z6116_tests
