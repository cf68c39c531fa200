// Device strings and status, readout speeds, footer resets, extraction data and the user area.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

// Nothing is published here, so the string id and the id of another kind both answer false, and
// the caller must not take the buffer for text.
TEST(iidc2_device, strings_without_entries_are_refused) {
  register_space camera;
  iidc2regmap map(&camera, false);
  std::array<uint8_t, iidc2regmap::device_string_bytes> text{};
  EXPECT_FALSE(map.read_device_string(text, feature_id::device_manufacturer_info));
  EXPECT_FALSE(map.read_device_string(text, feature_id::gain));
}

// The answer is the value of the lowest set bit, not its index: 0x6 has bits 2 and 4 set and gives
// 2, 0xC gives 4, and 0 stays 0.
TEST(iidc2_device, status_names_its_first_bit) {
  for (auto [value, status] : {std::pair{0x6u, 2u}, {0xCu, 4u}, {0x8u, 8u}, {0x0u, 0u}, {0x1u, 1u}}) {
    register_space camera;
    // The supported bits are given as 0 and the value still comes through, so the status is not
    // masked by them.
    camera.add_bitfield(28, 0x20, cam::ro, 0, value);
    iidc2regmap map(&camera, false);
    EXPECT_EQ(map.get_device_status(), status) << value;
  }
}

TEST(iidc2_device, readout_speed_list) {
  register_space camera;
  camera.add_enum(66, 0x20, cam::rw | cam::current, {1, 3}, 3);
  iidc2regmap map(&camera, false);
  // The list keeps only its ends and whether there is more than one speed; that 2 is missing
  // between 1 and 3 does not show in it.
  std::optional<iidc2regmap::readout_speeds> speeds = map.get_readout_speed_list();
  ASSERT_TRUE(speeds);
  EXPECT_EQ(speeds->first, 1);
  EXPECT_EQ(speeds->highest, 3);
  EXPECT_TRUE(speeds->several);
  EXPECT_EQ(speeds->current, 3);

  register_space single;
  // Published without cam::current, yet the current speed below is still answered from the
  // register.
  single.add_enum(66, 0x20, cam::rw, {2}, 2);
  iidc2regmap one(&single, false);
  speeds = one.get_readout_speed_list();
  ASSERT_TRUE(speeds);
  EXPECT_EQ(speeds->first, 2);
  EXPECT_EQ(speeds->highest, 2);
  EXPECT_FALSE(speeds->several);
  EXPECT_EQ(speeds->current, 2);
}

// Of the requested 0x3 the camera supports 0x1, so that bit is sent and the call still answers
// false for the bit left over. Callers can't read false as "nothing was written".
TEST(iidc2_device, footer_reset_writes_what_it_can_and_fails_for_the_rest) {
  register_space camera;
  const uint64_t reset = camera.add_bitfield(67, 0x100, cam::rw, 0x1, 0);
  iidc2regmap map(&camera, false);
  EXPECT_FALSE(map.reset_footer(0x3));
  EXPECT_EQ(camera.writes_to(reset + 16), (std::vector<uint32_t>{0x1}));
  EXPECT_TRUE(map.reset_footer(0x1));
}

TEST(iidc2_device, cooler_status_without_states_answers_its_raw_value) {
  register_space camera;
  // No capability words and a value beyond the states, so nothing is offered.
  camera.add_block(30, 0xA0, cam::kind_enum, cam::ro, {0, 0, 0, 0, 200});
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.get_cooler_status_caps(), 200u);
  EXPECT_FALSE(map.get_cooler_status());
  // The new block takes the place of the old one, and the same map answers from it without an
  // explicit reload. States 0 and 1 become bits 0 and 1; state 33 is answered as 17, hence bit 17,
  // 0x20000.
  camera.add_enum(30, 0xA0, cam::ro, {0, 1, 33}, 33);
  EXPECT_EQ(map.get_cooler_status_caps(), 0x1u | 0x2u | 0x20000u);
  EXPECT_EQ(map.get_cooler_status(), 17);
}

class iidc2_user_area : public ::testing::Test {
 protected:
  void SetUp() override {
    apply = camera.add_enum(2, 0x40, cam::rw, {0, 1, 8}, 0);
    data = camera.add_block(71, 0x280, cam::kind_string, cam::rw, {16});
    // The 16 data bytes follow the length word at +12, so they start at +16.
    for (uint32_t i = 0; i < 4; ++i) camera.set(data + 16 + 4 * i, 0xFFFFFFFF);
    start = camera.add_numeric(71, 0x240, cam::rw, 1, 1, 0, 2047, 0);
    count = camera.add_numeric(71, 0x260, cam::rw, 1, 1, 1, 2048, 1);
    command = camera.add_enum(71, 0x220, cam::rw, {0, 1, 8, 16}, 0);
    user = camera.add_block(71, 0x20, cam::kind_string, cam::rw, {8});
    camera.set(user + 16, 0x11111111);
    camera.set(user + 20, 0x22222222);
  }
  register_space camera;
  uint64_t apply = 0, data = 0, start = 0, count = 0, command = 0, user = 0;
};

TEST_F(iidc2_user_area, extraction_data_must_be_taken_by_the_camera) {
  iidc2regmap map(&camera, false);
  const std::array<uint8_t, 8> rows = {1, 2, 3, 4, 5, 6, 7, 8};
  // Stands in for a camera that keeps the command pending: the written 1 turns into 8. The log
  // still records the 1.
  camera.onWrite = [&](uint64_t address, uint32_t value) {
    if (address == command + 28 && value == 1) camera.set(address, 8);
  };
  // False although start line, line count and command all went out; success depends on what the
  // command register reads afterwards.
  EXPECT_FALSE(map.write_extraction_data(rows, 36, 8));
  EXPECT_EQ(camera.word(start + 28), 36u);
  EXPECT_EQ(camera.word(count + 28), 8u);
  // A command left pending is not sent a second time.
  EXPECT_EQ(camera.writes_to(command + 28), (std::vector<uint32_t>{1}));
  camera.onWrite = [&](uint64_t address, uint32_t value) {
    if (address == command + 28 && value == 1) camera.set(address, 0);
  };
  EXPECT_TRUE(map.write_extraction_data(rows, 36, 8));
  // The register holds 0 now, and the status answers 1 for it.
  EXPECT_EQ(map.get_extraction_write_status(), 1u);
}

TEST_F(iidc2_user_area, clearing_writes_zeros_over_the_whole_area) {
  iidc2regmap map(&camera, false);
  ASSERT_TRUE(map.clear_user_area());
  EXPECT_EQ(camera.word(user + 16), 0u);
  EXPECT_EQ(camera.word(user + 20), 0u);
  EXPECT_EQ(camera.writes().back().flags, IIDC2_STRING_TRANSFER);
  // Twelve bytes against an area of eight: the write is refused.
  const std::array<uint8_t, 12> tooLong{};
  EXPECT_FALSE(map.write_user_area(tooLong));
}

}  // namespace
}  // namespace zyra::test
