// Rules every IIDC2 view shares: which footer items a capture asks the camera to reset, by who
// produces each stamp, and which parameter blocks go to the grabber unread.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "iidc2/common/frame_footers.h"
#include "iidc2/common/param_blocks.h"

namespace zyra {
namespace {

// STAMP PRODUCER values: 1 NONE, 2 the module, 4 the capture device, 5 the imaging device.
struct reset_case {
  int32_t timeProducer;
  int32_t frameProducer;
  uint32_t bits;
};

TEST(footer_resets_for_producers, resets_only_the_stamps_the_camera_produces) {
  const reset_case cases[] = {
      {1, 1, 0x0}, {2, 2, 0x0}, {1, 2, 0x0}, {5, 1, 0x1}, {2, 5, 0x2}, {5, 4, 0x3}, {0, 0, 0x3},
  };
  for (const reset_case& each : cases)
    EXPECT_EQ(footer_resets_for_producers(each.timeProducer, each.frameProducer), each.bits)
        << each.timeProducer << ", " << each.frameProducer;
}

std::array<uint8_t, 16> block_with_id(uint32_t id) {
  std::array<uint8_t, 16> block{};
  std::memcpy(block.data() + 4, &id, sizeof id);
  return block;
}

TEST(grabber_paramblock, is_known_by_its_id_after_the_size_word) {
  for (uint32_t id : {0x40108161u, 0x801081A1u, 0x801081A2u}) EXPECT_TRUE(is_grabber_paramblock(block_with_id(id)));
  for (uint32_t id : {0x0u, 0x40108162u, 0x801081A3u}) EXPECT_FALSE(is_grabber_paramblock(block_with_id(id)));
  // Too short to carry its id: not read past its end.
  const std::array<uint8_t, 16> known = block_with_id(0x40108161u);
  EXPECT_FALSE(is_grabber_paramblock(std::span(known).first(7)));
}

}  // namespace
}  // namespace zyra
