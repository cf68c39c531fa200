// The plain shapes of the camera's features, its binning, its test patterns and its geometry.
#include "simpleviews/genicam/feature_tables.h"

#include <cmath>

#include "genicam_fixture.h"
#include "simpleviews/genicam/test_pattern.h"

namespace zyra {
namespace {

using test::genicam_camera;

// Checks the tables and helpers that turn plain codes into camera features and back. The tests
// write through a helper and look at the simulated camera directly, or set the camera and read
// through the helper, so the two directions are not only checked against each other. Where a call
// must send nothing, the device's list of writes has to keep its length. An injected failure is
// used up by the write it hits, so a repeated call shows the normal path.
std::vector<int32_t> list(const intset& set) { return {set.values().begin(), set.values().end()}; }

TEST_F(genicam_camera, enumerations_map_entries_and_codes_both_ways) {
  struct enum_case {
    const enum_feature& feature;
    int32_t code;
    const char* entry;
  };
  const enum_case cases[] = {
      {genicam::background_subtraction, 2, "On"},      {genicam::background_subtraction, 1, "Off"},
      {genicam::shading_correction, 2, "On"},          {genicam::shading_target_control, 3, "UserSetValue"},
      {genicam::shading_target_control, 1, "Average"},
  };
  for (const enum_case& c : cases) {
    EXPECT_TRUE(set_enum_code(m_grabber, c.feature, c.code)) << c.feature.name;
    EXPECT_EQ(m_device.text(c.feature.name), c.entry);
    int32_t code = 0;
    EXPECT_TRUE(get_enum_code(m_grabber, c.feature, code));
    EXPECT_EQ(code, c.code) << c.feature.name;
  }
  // The refusal must come from the table alone, so the number of writes has to stay the same.
  const auto writes = m_device.writes().size();
  EXPECT_FALSE(set_enum_code(m_grabber, genicam::background_subtraction, 3));
  EXPECT_EQ(m_device.writes().size(), writes);  // no request for a code without an entry
  m_device.set_text("ShadingDataTargetControl", "Other");
  // An entry missing from the table must leave the caller's 7 in place.
  int32_t code = 7;
  EXPECT_FALSE(get_enum_code(m_grabber, genicam::shading_target_control, code));
  EXPECT_EQ(code, 7);

  intset values;
  // Codes are added to the set and do not replace it, so the result holds those of both features.
  EXPECT_TRUE(add_enum_codes(m_grabber, genicam::pixel_size, values));
  EXPECT_TRUE(add_enum_codes(m_grabber, genicam::scan_type, values));
  EXPECT_EQ(list(values), (std::vector<int32_t>{3, 16}));
}

TEST_F(genicam_camera, integers_pass_as_they_are_and_refuse_what_no_integer_holds) {
  // The fraction is cut, not rounded: 12.9 arrives as 12.
  EXPECT_TRUE(set_int_value(m_grabber, genicam::background_offset, 12.9));
  EXPECT_EQ(m_device.number("BackgroundSubtractionOffset"), 12);
  double value = 0, min = 0, max = 0, step = 0;
  EXPECT_TRUE(get_int_value(m_grabber, genicam::background_offset, value));
  EXPECT_EQ(value, 12);
  EXPECT_TRUE(get_int_range(m_grabber, genicam::shading_page, min, max, step));
  EXPECT_EQ(max, 4);
  // Converting a NaN or a number beyond the integer's range has no defined result in C++, so both
  // must be refused beforehand.
  EXPECT_FALSE(set_int_value(m_grabber, genicam::background_offset, std::nan("")));
  EXPECT_FALSE(set_int_value(m_grabber, genicam::background_offset, 1e300));
}

TEST_F(genicam_camera, orientation_and_acquisition_mode) {
  EXPECT_TRUE(set_reverse_x(m_grabber, 2));
  int32_t code = 0;
  EXPECT_TRUE(get_reverse_x(m_grabber, code));
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(set_reverse_x(m_grabber, 3));
  EXPECT_TRUE(genicam_is_continuous_mode(m_grabber));
  m_device.set_text("AcquisitionMode", "SingleFrame");
  EXPECT_FALSE(genicam_is_continuous_mode(m_grabber));
}

TEST(genicam_binning, directions_must_offer_the_same_factors) {
  struct binning_case {
    double hMax, hIncrement, vMax, vIncrement;
    std::vector<int32_t> values;
    uint32_t caps;
  };
  // With maximum 4 and increment 1 the camera reaches 1 to 4, but 3 is not offered. Increment 3
  // gives 1 and 4. A vertical maximum of 2 makes the directions differ, and then nothing is
  // offered. In caps each factor above 1 sets the bit of its own value: 2 and 4 make 0x6.
  const binning_case cases[] = {
      {4, 1, 4, 1, {1, 2, 4}, 0x6},
      {4, 1, 2, 1, {}, 0},
      {4, 3, 4, 3, {1, 4}, 0x4},
      {4, 0, 4, 0, {1}, 0},  // an increment below 1 reaches the minimum alone
  };
  for (const binning_case& c : cases) {
    auto features = sim::genicam_device::few_features("Z50203-040E07");
    // The limits are changed before the grabber is built, since the device is made from this list.
    for (sim::gc_feature& f : features) {
      if (f.name == "BinningHorizontal") f.max = c.hMax, f.increment = c.hIncrement;
      if (f.name == "BinningVertical") f.max = c.vMax, f.increment = c.vIncrement;
    }
    test::genicam_grabber grabber(features);
    binning_values binning;
    ASSERT_EQ(genicam_binning_values(grabber, binning).code(), ZYRA_OK);
    EXPECT_EQ(list(binning.values), c.values) << c.hMax << " " << c.vMax << " " << c.hIncrement;
    EXPECT_EQ(binning.caps.value(), c.caps);
  }
}

TEST_F(genicam_camera, a_binning_write_that_half_fails_puts_the_other_factor_back) {
  // The horizontal factor is written first, so refusing the vertical one leaves a write to undo.
  m_device.fail_write("BinningVertical", 1);
  EXPECT_FALSE(genicam_set_binning(m_grabber, 2, 2));
  EXPECT_EQ(m_device.number("BinningHorizontal"), 1);
  EXPECT_EQ(m_device.number("BinningVertical"), 1);
  EXPECT_TRUE(genicam_set_binning(m_grabber, 2, 2));
  const auto writes = m_device.writes().size();
  // Both factors are already 2, so nothing is sent.
  EXPECT_TRUE(genicam_set_binning(m_grabber, 2, 2));
  EXPECT_EQ(m_device.writes().size(), writes);
  // Without the current factors nothing is written.
  m_device.set_access("BinningHorizontal", sim::gc_access::write_only);
  EXPECT_FALSE(genicam_set_binning(m_grabber, 4, 4));
  EXPECT_EQ(m_device.writes().size(), writes);
}

TEST_F(genicam_camera, the_width_follows_the_subarray_on_a_line_sensor) {
  // The width is the subarray size divided by the binning: 4096 / 2 = 2048.
  EXPECT_TRUE(genicam_fit_width_to_subarray(m_grabber, true, true, 4096, 2));
  EXPECT_EQ(m_device.number("Width"), 2048);
  // With the second flag false the fit is refused. With the first one false there is nothing to
  // fit, which counts as success and leaves the width at 2048.
  EXPECT_FALSE(genicam_fit_width_to_subarray(m_grabber, true, false, 4096, 1));
  EXPECT_TRUE(genicam_fit_width_to_subarray(m_grabber, false, false, 4096, 1));
  EXPECT_EQ(m_device.number("Width"), 2048);
  genicam_region region;
  EXPECT_TRUE(genicam_get_region(m_grabber, region));
  EXPECT_EQ(region.width, 2048);
  EXPECT_EQ(region.height, 128);
}

TEST_F(genicam_camera, test_pattern_kinds_write_pattern_and_inverter) {
  struct kind_case {
    int32_t code;
    const char* pattern;
    const char* inverter;
  };
  // Even kinds leave the inverter at "Normal" and odd ones set it to "Invert": 10 and 11 are both
  // "GreyDiagonalMoving" and differ only there.
  for (const kind_case c :
       {kind_case{3, "GreyFlat", "Invert"}, kind_case{8, "GreyHorizontalRamp", "Normal"},
        kind_case{11, "GreyDiagonalMoving", "Invert"}, kind_case{6, "GreyVerticalRampMoving", "Normal"}}) {
    // The camera's inverter is read-write: it is written all the same.
    EXPECT_TRUE(genicam_set_testpattern_kind(m_grabber, 1, c.code)) << c.code;
    EXPECT_EQ(m_device.text("TestPattern"), c.pattern) << c.code;
    EXPECT_EQ(m_device.text("TestPatternInverter"), c.inverter) << c.code;
  }
  int32_t kind = 0;
  EXPECT_TRUE(genicam_get_testpattern_kind(m_grabber, kind));
  EXPECT_EQ(kind, 6);
  const auto writes = m_device.writes().size();
  EXPECT_TRUE(genicam_set_testpattern_kind(m_grabber, std::nullopt, 2));  // not effective: nothing sent
  EXPECT_EQ(m_device.writes().size(), writes);

  // The pattern goes out before the inverter, so when the inverter is refused the pattern has to
  // be put back to the one kind 6 wrote.
  m_device.fail_write("TestPatternInverter", 1);
  EXPECT_FALSE(genicam_set_testpattern_kind(m_grabber, 1, 3));
  EXPECT_EQ(m_device.text("TestPattern"), "GreyVerticalRampMoving");

  intset kinds;
  EXPECT_TRUE(genicam_testpattern_kind_values(m_grabber, kinds));
  EXPECT_EQ(list(kinds), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 10, 11}));
}

TEST_F(genicam_camera, output_intensity_switches_the_pattern_off_and_on) {
  // Set while the pattern is "Off", the inverter still counts for the kind that is read.
  m_device.set_text("TestPatternInverter", "Invert");
  int32_t kind = 0, intensity = 0;
  EXPECT_TRUE(genicam_get_testpattern_kind(m_grabber, kind));
  EXPECT_EQ(kind, 5);  // "Off" reads as the horizontal ramp, here inverted
  EXPECT_TRUE(genicam_get_testpattern(m_grabber, intensity));
  EXPECT_EQ(intensity, output_intensity::normal);
  EXPECT_TRUE(genicam_set_testpattern(m_grabber, 10, output_intensity::testpattern));
  EXPECT_EQ(m_device.text("TestPattern"), "GreyDiagonalMoving");
  EXPECT_EQ(m_device.text("TestPatternInverter"), "Normal");
  EXPECT_TRUE(genicam_get_testpattern(m_grabber, intensity));
  EXPECT_EQ(intensity, output_intensity::testpattern);
  // Normal output switches the pattern off although a kind is passed along.
  EXPECT_TRUE(genicam_set_testpattern(m_grabber, 10, output_intensity::normal));
  EXPECT_EQ(m_device.text("TestPattern"), "Off");
  intset values;
  EXPECT_TRUE(genicam_testpattern_values(m_grabber, values));
  EXPECT_EQ(list(values), (std::vector<int32_t>{1, 2}));

  // Without a writable inverter only the pattern is sent, and no inverted kind is offered.
  m_device.set_access("TestPatternInverter", sim::gc_access::read_only);
  // Kind 3 asks for an inverted pattern, yet the call succeeds with the inverter left as it is.
  EXPECT_TRUE(genicam_set_testpattern_kind(m_grabber, 1, 3));
  EXPECT_EQ(m_device.text("TestPatternInverter"), "Normal");
}

}  // namespace
}  // namespace zyra
