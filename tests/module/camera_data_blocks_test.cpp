// The geometry and serial-settings blocks, converted to the view's private blocks and back.
#include "module/camera_data_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace zyra {
namespace {

// A block as the host sends it: its size at 0, its kind at 4 and its values from 16 on. The bytes
// in between stay zero unless a test puts something there.
struct host_block {
  std::array<uint8_t, 64> bytes{};
  host_block(int32_t kind, int32_t size) {
    put(0, size);
    put(4, kind);
  }
  // The copy through memcpy allows any offset up to 60 without alignment or aliasing trouble.
  void put(size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
  int32_t get(size_t offset) const {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  }
  // A view of this object's own bytes, not a copy: what private_to_host writes is read back with
  // get, so the object must outlive the view. The size may be at most 64.
  wire_block block(size_t size = 64) { return wire_block(std::span(bytes).first(size)); }
};

int32_t at(const std::array<uint8_t, 64>& bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

TEST(camera_data_blocks, geometry_fields_move_to_their_private_places) {
  host_block host(6, 64);
  const int32_t values[] = {2, 3, 12, 11, 12, 640, 480, 13, 14, 0x10001, 4, 1};
  // The twelve values fill offsets 16 to 60, up to the end of the block.
  for (size_t i = 0; i < std::size(values); ++i) host.put(16 + 4 * i, values[i]);
  ASSERT_EQ(check_host_block(geometry_block_form, host.block()), ZYRA_OK);
  std::array<uint8_t, 64> priv{};
  ASSERT_EQ(host_to_private(geometry_block_form, host.block(), priv), ZYRA_OK);
  EXPECT_EQ(at(priv, 0), 64);
  // The read gives a signed number, and the cast keeps the comparison with the unsigned constant
  // between like types.
  EXPECT_EQ(static_cast<uint32_t>(at(priv, 4)), 0xC03081E1u);
  EXPECT_EQ(at(priv, 8), 0x3FFF);
  // The order changes on the way: the host's first value, at 16, goes to 56, its second, at 20, to
  // 52, and the width, at 36, to 24.
  EXPECT_EQ(at(priv, 56), 2);    // mode word D
  EXPECT_EQ(at(priv, 52), 3);    // mode word C
  EXPECT_EQ(at(priv, 24), 640);  // width
  EXPECT_EQ(at(priv, 40), 0x10001);
  EXPECT_EQ(at(priv, 60), 1);

  // This block starts with zero values, so what is found in it afterwards came from the private
  // block.
  host_block back(6, 64);
  EXPECT_EQ(private_to_host(geometry_block_form, priv, back.block()), ZYRA_OK);
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(back.get(16 + 4 * i), values[i]) << i;
}

TEST(camera_data_blocks, values_outside_their_sets) {
  host_block geometry(6, 64);
  geometry.put(16, 1);
  geometry.put(20, 0);  // mode word C must be 1 to 3
  std::array<uint8_t, 64> priv{};
  EXPECT_EQ(host_to_private(geometry_block_form, geometry.block(), priv), ZYRAERR_INVALIDVALUE);

  // Stop bits other than 1 and 2 are sent as 0; a parity outside its set is refused.
  host_block serial(7, 36);
  serial.put(16, 38400);
  serial.put(28, 3);
  ASSERT_EQ(host_to_private(serial_settings_form, serial.block(36), priv), ZYRA_OK);
  EXPECT_EQ(at(priv, 28), 0);
  EXPECT_EQ(at(priv, 16), 38400);
  EXPECT_EQ(at(priv, 8), 0x1F);
  serial.put(20, 5);
  EXPECT_EQ(host_to_private(serial_settings_form, serial.block(36), priv), ZYRAERR_INVALIDVALUE);

  // What the view answers outside a set is unexpected.
  std::array<uint8_t, 64> answer{};
  const int32_t parity = 9;
  // The same field outside its set gets another code in this direction, because here the view gave
  // the value and not the host.
  std::memcpy(answer.data() + 20, &parity, 4);
  EXPECT_EQ(private_to_host(serial_settings_form, answer, serial.block(36)), ZYRAERR_UNREACH);
}

TEST(camera_data_blocks, kind_and_size_are_checked_first) {
  // The size is right, so only the kind can be the reason for the refusal.
  host_block wrong_kind(7, 64);
  EXPECT_EQ(check_host_block(geometry_block_form, wrong_kind.block()), ZYRAERR_INVALIDPARAM);
  host_block short_block(6, 63);
  EXPECT_EQ(check_host_block(geometry_block_form, short_block.block(63)), ZYRAERR_INVALIDPARAM);
  host_block serial(7, 36);
  EXPECT_EQ(check_host_block(serial_settings_form, serial.block(36)), ZYRA_OK);
}

}  // namespace
}  // namespace zyra
