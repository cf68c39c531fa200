// The older subarray blocks in binned pixels, and the area-geometry inquiry.
#include "module/legacy_subarray.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fake_camera.h"
#include "module/legacy_features.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

using test::fake_camera;

constexpr int32_t id(uint32_t property) { return static_cast<int32_t>(property); }
constexpr uint32_t k_writable = static_cast<uint32_t>(prop_attr::readable) | static_cast<uint32_t>(prop_attr::writable);

// A 2048 x 2048 sensor at the given binning, with the subarray off.
void make_sensor(fake_camera& camera, int32_t binning, int32_t width = 2048) {
  camera.values[id(prop_id::binning)] = binning;
  camera.values[id(prop_id::subarray_mode)] = propvalue::off_on::off;
  camera.values[id(prop_id::subarray_hpos)] = 0;
  camera.values[id(prop_id::subarray_vpos)] = 0;
  camera.values[id(prop_id::subarray_hsize)] = width;
  camera.values[id(prop_id::subarray_vsize)] = 2048;
  camera.attr(prop_id::subarray_hsize, k_writable, 4, width, 4, width);
  camera.attr(prop_id::subarray_vsize, k_writable, 4, 2048, 4, 1024);
  camera.attr(prop_id::subarray_vpos, k_writable);
}

std::array<uint8_t, 32> subarray_block(uint32_t mask, int32_t hpos, int32_t vpos, int32_t hsize, int32_t vsize) {
  std::array<uint8_t, 32> block{};
  const int32_t fields[] = {
      32, static_cast<int32_t>(extparam_id::subarray), static_cast<int32_t>(mask), 0, hpos, vpos, hsize, vsize};
  std::memcpy(block.data(), fields, sizeof fields);
  return block;
}

int32_t field(const std::array<uint8_t, 32>& block, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, block.data() + offset, 4);
  return value;
}

TEST(legacy_subarray, a_set_in_binned_pixels_writes_a_shrinking_size_first) {
  fake_camera camera;
  make_sensor(camera, 2);
  auto block = subarray_block(0, 100, 50, 512, 256);
  EXPECT_EQ(camera.access_extparam(block, 1), 32);
  const std::vector<std::pair<int32_t, double>> expected = {{id(prop_id::subarray_hsize), 1024},
                                                            {id(prop_id::subarray_hpos), 200},
                                                            {id(prop_id::subarray_vsize), 512},
                                                            {id(prop_id::subarray_vpos), 100},
                                                            {id(prop_id::subarray_mode), propvalue::off_on::on}};
  EXPECT_EQ(camera.writes, expected);

  auto read = subarray_block(0, -1, -1, -1, -1);
  EXPECT_EQ(camera.access_extparam(read, 2), 32);
  EXPECT_EQ(field(read, 16), 100);
  EXPECT_EQ(field(read, 24), 512);
  EXPECT_EQ(field(read, 12), 0xF);
}

TEST(legacy_subarray, a_subarray_beyond_the_binned_sensor_is_refused) {
  fake_camera camera;
  make_sensor(camera, 2);
  auto block = subarray_block(0, 600, 0, 512, 256);  // 600 + 512 > 1024 binned pixels
  // A wrong value reaches the host of the older calls as an unsupported one.
  EXPECT_EQ(camera.access_extparam(block, 1), ZYRAERR_NOTSUPPORT);
  EXPECT_TRUE(camera.writes.empty());
}

TEST(legacy_subarray, a_partial_last_bin_counts_when_the_camera_rounds_up) {
  fake_camera camera;
  make_sensor(camera, 3, 2048);  // 2048 = 682 x 3 + 2
  camera.set_partial_bin(true);
  auto read = subarray_block(0, 0, 0, 0, 0);
  EXPECT_EQ(camera.access_extparam(read, 2), 32);
  EXPECT_EQ(field(read, 24), 683);
  EXPECT_EQ(field(read, 28), 683);

  // The whole width in binned pixels is the whole sensor, not three pixels more.
  auto full = subarray_block(0x5, 0, 0, 683, 0);
  EXPECT_EQ(camera.access_extparam(full, 1), 32);
  EXPECT_EQ(camera.value_of(prop_id::subarray_hsize), 2048);
}

TEST(legacy_subarray, multiview_cameras_need_the_newer_calls) {
  fake_camera camera;
  make_sensor(camera, 1);
  camera.values[id(prop_id::number_of_view)] = 2;
  auto block = subarray_block(0, 0, 0, 0, 0);
  EXPECT_EQ(camera.extparam_subarray(block, 2), ZYRAERR_NEWAPIREQUIRED);
}

TEST(legacy_subarray, inquiry_takes_only_offered_binnings) {
  struct binning_case {
    uint32_t caps;
    int32_t binning;
    bool offered;
  };
  const binning_case cases[] = {{0, 1, true},         {0x4, 4, true},        {0x2, 4, false},
                                {0x1000000, 6, true}, {0x2000000, 12, true}, {0xFFFFFFFF, 3, false}};
  for (const binning_case& c : cases) EXPECT_EQ(legacy_type_supported(c.caps, c.binning), c.offered) << c.binning;

  fake_camera camera;
  make_sensor(camera, 1);
  camera.function_caps = 0x2;
  camera.geometry = {1, 2, 3, 4, 5, 6};
  std::array<uint8_t, 44> block{};
  const int32_t header[] = {44, static_cast<int32_t>(extparam_id::subarray_inquiry), 0x1 | 0x2 | 0x40, 0, 2};
  std::memcpy(block.data(), header, sizeof header);
  EXPECT_EQ(camera.access_extparam(block, 2), 44);
  EXPECT_EQ(camera.log.back(), "geometry 2 2");
  int32_t first = 0;
  int32_t last = 0;
  uint32_t answered = 0;
  std::memcpy(&first, block.data() + 20, 4);
  std::memcpy(&last, block.data() + 40, 4);
  std::memcpy(&answered, block.data() + 12, 4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 6);
  EXPECT_EQ(answered, 0x43u);

  const int32_t unoffered = 4;
  std::memcpy(block.data() + 16, &unoffered, 4);
  EXPECT_EQ(camera.access_extparam(block, 2), ZYRAERR_INVALIDPARAM);
}

}  // namespace
}  // namespace zyra
