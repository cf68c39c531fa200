// Region masks as both IIDC2 generations send them: a mask the camera's line groups cannot be
// laid over is refused before anything reaches the camera, and one it holds already is not sent;
// device-memory requests inside the camera's area and at absolute addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "iidc2/common/camera_data_requests.h"
#include "iidc2/regmap/register_map.h"
#include "register_space.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

constexpr int32_t k_width = 256;  // 8 bytes a packed row in groups of 4

class iidc2_region_masks : public ::testing::Test {
 protected:
  // EXTRACTION START LINE INDEX in groups of `unit` / `per` lines, and the line count and data it writes.
  void publish(int32_t unit, int32_t per = 1) {
    camera.add_enum(71, 0x220, cam::rw, {0, 1, 8, 16}, 0);
    camera.add_numeric(71, 0x240, cam::rw, unit, per, 0, 2047, 0);
    camera.add_numeric(71, 0x260, cam::rw, 1, 1, 1, 2048, 1);
    camera.add_block(71, 0x280, cam::kind_string, cam::rw, {64});
  }
  size_t writes() const {
    size_t count = 0;
    for (const transfer& t : camera.log) count += t.write ? 1 : 0;
    return count;
  }
  register_space camera;
};

TEST_F(iidc2_region_masks, a_mask_the_line_groups_cannot_cover_is_refused_before_any_write) {
  struct refusal {
    const char* name;
    int32_t unit;
    int32_t per;
    int32_t height;
    size_t maskBytes;
  };
  for (const refusal& each :
       {refusal{"height no multiple of the unit", 4, 1, 6, k_width * 6}, refusal{"unit below 1", 1, 4, 8, k_width * 8},
        refusal{"mask smaller than the image", 4, 1, 8, k_width * 8 - 1}}) {
    SCOPED_TRACE(each.name);
    camera = register_space{};
    publish(each.unit, each.per);
    iidc2regmap map(&camera, false);
    camera.log.clear();
    std::vector<uint8_t> copy;
    const std::vector<uint8_t> mask(each.maskBytes, 1);
    EXPECT_EQ(write_iidc2_regions(map, mask, {.width = k_width, .height = each.height}, copy).code(),
              ZYRAERR_INVALIDPARAM);
    EXPECT_EQ(writes(), 0u);
    EXPECT_TRUE(copy.empty());
  }
}

// The camera already holds the mask: nothing is sent, and the answer is success.
TEST_F(iidc2_region_masks, a_mask_the_camera_already_holds_writes_nothing) {
  publish(4);
  iidc2regmap map(&camera, false);
  constexpr int32_t k_height = 8;
  std::vector<uint8_t> mask(static_cast<size_t>(k_width) * k_height, 0);
  mask[5] = 1;                                       // group 0 of the first group of lines
  mask[static_cast<size_t>(k_width) * 4 + 100] = 1;  // group 25 of the second
  std::vector<uint8_t> copy = mask;
  camera.log.clear();
  EXPECT_EQ(write_iidc2_regions(map, mask, {.width = k_width, .height = k_height}, copy).code(), ZYRA_OK);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(copy, mask);
}

// A request inside the device-memory area may reach its last byte and no further; an absolute
// request goes where it says; another kind is refused.
TEST(iidc2_device_memory, a_request_in_the_area_may_end_at_its_last_byte) {
  iidc2devicememory area;
  const uint32_t low = 0x10000000;
  const uint32_t high = 0x2;
  const uint32_t size = 1024;
  std::memcpy(area.bytes.data() + 16, &low, 4);
  std::memcpy(area.bytes.data() + 20, &high, 4);
  std::memcpy(area.bytes.data() + 24, &size, 4);
  struct request_case {
    uint32_t kind;
    uint32_t addressHigh;
    uint32_t addressLow;
    int32_t bytes;
    int32_t answer;
    uint64_t address;
  };
  const request_case cases[] = {
      {1, 0, 1016, 8, ZYRA_OK, 0x210000000 + 1016},   {1, 0, 1017, 8, ZYRAERR_INVALIDPARAM, 0},
      {1, 0, 0xFFFFFFFC, 8, ZYRAERR_INVALIDPARAM, 0},  // does not wrap back into the area
      {2, 0x5, 0x100, 8, ZYRA_OK, 0x500000100},       {3, 0, 0, 8, ZYRAERR_INVALIDVALUE, 0},
  };
  for (const request_case& each : cases) {
    SCOPED_TRACE(each.addressLow);
    std::vector<uint8_t> block(48, 0);
    std::memcpy(block.data() + 16, &each.kind, 4);
    std::memcpy(block.data() + 24, &each.addressHigh, 4);
    std::memcpy(block.data() + 28, &each.addressLow, 4);
    std::memcpy(block.data() + 40, &each.bytes, 4);
    uint64_t address = 0;
    EXPECT_EQ(iidc2_memory_address(block, &area, address).code(), each.answer);
    if (each.answer == ZYRA_OK) {
      EXPECT_EQ(address, each.address);
    }
  }
}

}  // namespace
}  // namespace zyra::test
