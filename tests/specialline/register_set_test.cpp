/*
 * Checks the register command set without a view, against a fake camera that holds a register map
 * and logs each request. The fixture's helper puts values into the camera and queries them over
 * the link, which leaves the set as an open would. The geometry built from those readings is
 * settled by configure, so that call follows the reads. The exposure and line period limits
 * instead follow the stored values at the next call, with no configure between.
 */
#include "specialline/register_set.h"

#include <gtest/gtest.h>

#include <set>

#include "register_camera.h"

namespace zyra {
namespace {

using testing_register::register_camera;

struct register_set : ::testing::Test {
  register_camera camera;
  register_link link = camera.link();
  d46cmdset set;

  // Reads the registers that the geometry comes from, as the open does.
  void read(std::initializer_list<std::pair<d46reg, uint32_t>> values) {
    // The value reaches the set only by way of the link, never by a direct store. A failed ASSERT
    // leaves just this helper, so the calling test goes on after it.
    for (const auto& [reg, value] : values) {
      camera.registers[{0, static_cast<uint32_t>(set.number(reg).address())}] = value;
      ASSERT_EQ(dept46_query(link, set.number(reg)), ZYRA_OK);
    }
  }
};

TEST_F(register_set, every_register_has_its_own_address_and_access) {
  std::set<int32_t> addresses;
  for (std::size_t i = 0; i < k_d46_number_count; ++i) addresses.insert(set.number(static_cast<d46reg>(i)).address());
  for (std::size_t i = 0; i < k_d46_text_count; ++i) addresses.insert(set.text(static_cast<d46text>(i)).address());
  // A duplicate address, within the numbers, within the texts or between them, collapses in the
  // set and makes the size fall below 51.
  EXPECT_EQ(addresses.size(), 51u);

  EXPECT_EQ(set.number(d46reg::status).address(), 0x30104);
  EXPECT_EQ(set.number(d46reg::settings_page).access(), d46_access::write_only);
  EXPECT_EQ(set.number(d46reg::tap_gain).access(), d46_access::read_write);
  EXPECT_TRUE(set.number(d46reg::clock).is_readable());
  EXPECT_FALSE(set.number(d46reg::exposure).is_available());  // until the open gives it a range
  EXPECT_EQ(set.number(d46reg::calibration_command).transaction_timeout_ms(), 7000);
  EXPECT_EQ(set.text(d46text::serial_number).size_bytes(), 16);
  EXPECT_EQ(set.geometry().pollIntervalMs, 100);
  EXPECT_EQ(set.geometry().pollCount, 20);
}

TEST_F(register_set, the_open_s_first_commands_are_allowed_before_identification) {
  EXPECT_EQ(dept46_set(link, set.number(d46reg::capture_stop), k_d46_command_go), ZYRA_OK);
  EXPECT_EQ(dept46_set(link, set.number(d46reg::calibration_command), k_d46_command_go), ZYRA_OK);
  camera.registers[{0, 0x30104}] = 0x7;
  EXPECT_EQ(dept46_query(link, set.number(d46reg::status)), ZYRA_OK);
  // A write is logged as four leading digits, eight of address and eight of value. A read carries
  // no value and sets the address's top bit, so 0x30104 appears as 80030104.
  EXPECT_EQ(camera.log, (std::vector<std::string>{"00000006000400000001", "00000003010000000001", "000080030104"}));
  // The settings page and the trigger registers take values only once the camera is known.
  EXPECT_EQ(dept46_set(link, set.number(d46reg::settings_page), k_d46_page_load_1), ZYRAERR_INVALIDPARAM);
  EXPECT_FALSE(set.number(d46reg::trigger_polarity).is_available());
}

TEST_F(register_set, configuring_gives_the_value_sets_and_the_read_only_marks) {
  set.configure(k_z50171_model_code);
  EXPECT_EQ(dept46_set(link, set.number(d46reg::settings_page), k_d46_page_load_1), ZYRA_OK);
  EXPECT_EQ(camera.log.back(), "00000003000000000001");
  EXPECT_TRUE(set.number(d46reg::test_pattern).is_validvalue(16));
  EXPECT_FALSE(set.number(d46reg::test_pattern).is_validvalue(4));
  EXPECT_TRUE(set.number(d46reg::trigger_connector).is_validvalue(2));
  EXPECT_TRUE(set.number(d46reg::corrections).is_validvalue(6));
  EXPECT_FALSE(set.number(d46reg::exposure_max).is_writable());
  EXPECT_EQ(set.geometry().pixelBits, 16);

  d46cmdset other;
  other.configure(0);
  EXPECT_EQ(other.geometry().pixelBits, 0);
}

TEST_F(register_set, the_geometry_follows_the_unit_groups) {
  read({{d46reg::first_width, 4096},
        {d46reg::second_width, 2048},
        {d46reg::sensor_height, 1},
        {d46reg::first_units, 2},
        {d46reg::second_units, 1}});
  set.configure(k_z50171_model_code);
  // The widths count once per group, not per unit: 4096 + 2048 = 6144, while the units add up to 2
  // + 1 = 3.
  EXPECT_EQ(set.geometry().sensorWidth, 6144);
  EXPECT_EQ(set.geometry().unitCount, 3);
  EXPECT_TRUE(set.is_line_sensor());
  EXPECT_EQ(set.geometry().bundle.max, 65536);
  EXPECT_EQ(set.geometry().bundleDefault, 128);
  EXPECT_EQ(set.geometry().bundleHeight, 128);

  // 0x7FFFFFFF + 5 does not fit a signed 32-bit value; a wrapped sum would be negative and pass
  // the check against the largest unit count.
  read({{d46reg::sensor_height, 4}, {d46reg::first_units, 0x7FFFFFFF}, {d46reg::second_units, 5}});
  set.configure();
  EXPECT_TRUE(set.is_area_sensor());
  EXPECT_GT(set.geometry().unitCount, k_d46_max_units);  // saturated, never wrapped below
}

TEST_F(register_set, exposure_and_line_period_limit_each_other) {
  read({{d46reg::exposure_min, 10},
        {d46reg::exposure_max, 5000},
        {d46reg::exposure_margin, 20},
        {d46reg::line_period_min, 100},
        {d46reg::line_period_max, 90000}});
  set.number(d46reg::line_period).store_value(1000);
  set.number(d46reg::exposure).store_value(900);
  EXPECT_EQ(set.exposure_limits().min, 10);
  // The period less the margin, 1000 - 20 = 980, is tighter than the camera's own 5000.
  EXPECT_EQ(set.exposure_limits().max, 980);
  EXPECT_EQ(set.line_period_limits().min, 100);
  EXPECT_EQ(set.line_period_limits().max, 90000);

  read({{d46reg::period_exceeds_exposure, 1}});
  // With this flag at 1 the period must hold the exposure and its margin: 900 + 20 = 920, above
  // the camera's 100.
  EXPECT_EQ(set.line_period_limits().min, 920);
  set.number(d46reg::exposure).store_value(50);
  EXPECT_EQ(set.line_period_limits().min, 100);  // raised, never lowered
  set.number(d46reg::line_period).store_value(100000);
  // 100000 - 20 = 99980 lies above the camera's largest exposure, so 5000 is the limit again.
  EXPECT_EQ(set.exposure_limits().max, 5000);
}

TEST_F(register_set, one_group_s_components_halve_the_output_width) {
  read({{d46reg::first_width, 2048}, {d46reg::second_width, 2048}});
  set.configure(k_z50171_model_code);
  d46cmd_long& components = set.number(d46reg::output_components);
  components.store_value(1);
  // The stored 1 has no effect until the register has a set of allowed values: the width stays
  // 2048 + 2048 = 4096.
  EXPECT_EQ(set.output_width(), 4096);  // not selectable on this camera
  components.set_values({0, 1, 2});
  for (const auto& [selected, width] : {std::pair{0, 4096}, std::pair{1, 2048}, std::pair{2, 2048}}) {
    components.store_value(selected);
    EXPECT_EQ(set.output_width(), width) << selected;
  }
}

TEST(register_averaging, the_counts_are_powers_of_two_up_to_the_largest) {
  const auto values = [](int32_t largest) {
    const intset counts = d46_averaging_counts(largest);
    return std::vector<int32_t>(counts.values().begin(), counts.values().end());
  };
  EXPECT_EQ(values(0), std::vector<int32_t>{});
  EXPECT_EQ(values(1), std::vector<int32_t>{1});
  // The next power after 8 is 16, which passes 12, so the largest count itself need not be in the
  // set.
  EXPECT_EQ(values(12), (std::vector<int32_t>{1, 2, 4, 8}));
  // 2^0 to 2^30 are 31 values; one more doubling would overflow a signed 32-bit integer.
  EXPECT_EQ(d46_averaging_counts(0x7FFFFFFF).count(), 31);
  EXPECT_EQ(d46_averaging_counts(0x7FFFFFFF).values().back(), 1 << 30);
}

}  // namespace
}  // namespace zyra
