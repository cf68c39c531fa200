// Host geometry under image orientation: the host sees subarray and image sizes in coordinates of
// the image it receives, while the device entries stay in sensor coordinates.
#include <gtest/gtest.h>

#include <array>

#include "frames/image_format.h"
#include "test_view.h"

namespace zyra {
namespace {

using testing::test_view;

// Each test gets a fresh fixture, so the properties start out unsplit. Tests that expect host
// values to differ from device values must call clone_geometry_properties() first.
class view_orientation_test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view.offer(prop_index::output_data_orientation, {.min = 1, .max = 4, .step = 1, .value = 1});
    m_view.offer(prop_index::output_data_rotation, {.min = 0, .max = 270, .step = 90, .value = 0});
    m_view.offer(prop_index::subarray_hpos, {.min = 0, .max = 2047, .step = 1, .value = 0});
    m_view.offer(prop_index::subarray_vpos, {.min = 0, .max = 2047, .step = 1, .value = 0});
    m_view.offer(prop_index::subarray_hsize, {.min = 1, .max = 2048, .step = 1, .value = 2048}).set_default(2048);
    m_view.offer(prop_index::subarray_vsize, {.min = 1, .max = 2048, .step = 1, .value = 2048}).set_default(2048);
    m_view.offer(prop_index::bit_per_channel, {.min = 8, .max = 16, .step = 1, .value = 16});
    m_view.offer(prop_index::colortype, {.min = 1, .max = 2, .step = 1, .value = 1});
    m_view.offer(prop_index::image_width, {.min = 4, .max = 2048, .step = 4, .value = 300});
    m_view.offer(prop_index::image_height, {.min = 1, .max = 1024, .step = 1, .value = 200});
    m_view.offer(prop_index::image_rowbytes, {.min = 0, .max = 0, .step = 0, .value = 0});
  }
  // Reaches the device entry, while m_view.property() reaches the host's. Until the geometry
  // properties are cloned, a value set here is also what the host reads.
  zyra_property& device(uint32_t index) { return *m_view.m_properties.device(index); }
  void set_device(uint32_t index, double value) { device(index).set_value(value); }
  std::array<double, 4> host_subarray() {
    return {m_view.property(prop_index::subarray_hpos).get_value(),
            m_view.property(prop_index::subarray_vpos).get_value(),
            m_view.property(prop_index::subarray_hsize).get_value(),
            m_view.property(prop_index::subarray_vsize).get_value()};
  }

  test_view m_view;
};

TEST_F(view_orientation_test, orientation_codes_from_choice_and_rotation) {
  const struct {
    // Choice 3 turned by 180 degrees equals choice 2 unturned, so both give code 1. A quarter turn
    // adds 4 to the unmirrored code, and 270 degrees with choice 2 gives 7. Choice 4 and the angle
    // 45, which is no multiple of 90, both end at code 0.
    int32_t choice, rotation, code;
  } cases[] = {{1, 0, 0}, {1, 90, 4}, {2, 0, 1}, {3, 180, 1}, {2, 270, 7}, {4, 0, 0}, {1, 45, 0}};
  for (const auto& c : cases) {
    set_device(prop_index::output_data_orientation, c.choice);
    set_device(prop_index::output_data_rotation, c.rotation);
    EXPECT_EQ(m_view.orientation_code(), c.code) << c.choice << " " << c.rotation;
  }
}

TEST_F(view_orientation_test, unsplit_views_keep_their_host_values) {
  set_device(prop_index::output_data_orientation, 2);
  set_device(prop_index::subarray_hpos, 100);
  // With one shared entry, a conversion here would overwrite the sensor position itself: 2048 -
  // 100 - 2048 would turn 100 into -100. Both sync calls must therefore leave an unsplit table
  // alone, which also keeps the row bytes at 0.
  m_view.sync_host_subarray(true, true);
  m_view.sync_host_imageformat(true, true);
  EXPECT_EQ(m_view.property(prop_index::subarray_hpos).get_value(), 100);
  EXPECT_EQ(m_view.property(prop_index::image_rowbytes).get_value(), 0);
}

TEST_F(view_orientation_test, mirrored_and_turned_subarrays_show_in_image_coordinates) {
  m_view.clone_geometry_properties();
  ASSERT_TRUE(m_view.is_table_split());
  // The split must produce separate objects; otherwise the syncs below would change the sensor
  // coordinates they read from.
  ASSERT_NE(&device(prop_index::subarray_hpos), &m_view.property(prop_index::subarray_hpos));
  set_device(prop_index::subarray_hpos, 100);
  set_device(prop_index::subarray_hsize, 500);
  set_device(prop_index::subarray_vpos, 200);
  set_device(prop_index::subarray_vsize, 300);

  set_device(prop_index::output_data_orientation, 2);  // MIRROR
  m_view.sync_host_subarray(false, true);
  // Mirroring measures the horizontal start from the far edge: 2048 - 100 - 500 = 1448. The
  // vertical start and both sizes stay as they are.
  EXPECT_EQ(host_subarray(), (std::array<double, 4>{1448, 200, 500, 300}));

  set_device(prop_index::output_data_orientation, 1);  // NORMAL, a quarter turn
  set_device(prop_index::output_data_rotation, 90);
  m_view.sync_host_subarray(true, true);
  // The quarter turn exchanges the axes. The host's horizontal start comes from the vertical one,
  // 2048 - 200 - 300 = 1548, its vertical start is the sensor's 100, and the sizes 500 and 300
  // change places. The result comes from the device entries, not from the mirrored host values of
  // the previous step.
  EXPECT_EQ(host_subarray(), (std::array<double, 4>{1548, 100, 300, 500}));
  EXPECT_EQ(m_view.property(prop_index::subarray_hpos).get_max(), 2047);
}

TEST_F(view_orientation_test, a_rectangle_outside_the_sensor_is_reported_and_still_carried) {
  m_view.clone_geometry_properties();
  set_device(prop_index::output_data_orientation, 2);
  set_device(prop_index::subarray_hpos, 1800);
  set_device(prop_index::subarray_hsize, 500);
  int32_t hpos = 0, vpos = 0, hsize = 0, vsize = 0;
  // The mirrored start is 2048 - 1800 - 500 = -252. The outputs are written even when the result
  // is false, so a caller has to look at the return value and not at the numbers.
  EXPECT_FALSE(m_view.subarray_to_host(1, hpos, vpos, hsize, vsize));
  EXPECT_EQ(hpos, -252);
  // Back at 100 the rectangle ends at 600, inside the sensor, and the same call succeeds.
  set_device(prop_index::subarray_hpos, 100);
  EXPECT_TRUE(m_view.subarray_to_host(1, hpos, vpos, hsize, vsize));
}

TEST_F(view_orientation_test, row_bytes_follow_the_container_and_the_colours) {
  m_view.clone_geometry_properties();
  m_view.sync_host_imageformat(true, true);
  // One 16-bit channel takes two bytes, so 300 pixels need 600 bytes, and the largest width of
  // 2048 gives the maximum of 4096.
  EXPECT_EQ(m_view.property(prop_index::image_rowbytes).get_value(), 600);
  EXPECT_EQ(m_view.property(prop_index::image_rowbytes).get_max(), 4096);
  set_device(prop_index::colortype, 2);  // RGB
  m_view.sync_host_imageformat(false, true);
  // Three channels of two bytes each: 300 * 3 * 2 = 1800.
  EXPECT_EQ(m_view.property(prop_index::image_rowbytes).get_value(), 1800);

  set_device(prop_index::output_data_rotation, 90);
  m_view.sync_host_imageformat(false, true);
  // The device entries still hold 300 by 200; only the host's pair is exchanged.
  EXPECT_EQ(m_view.property(prop_index::image_width).get_value(), 200);
  EXPECT_EQ(m_view.property(prop_index::image_height).get_value(), 300);
}

TEST_F(view_orientation_test, quarter_turns_exchange_the_limits_record) {
  m_view.clone_geometry_properties();
  subarraylimits limits{
      .h_position = {0, 1, 2}, .v_position = {10, 11, 12}, .h_size = {20, 21, 22}, .v_size = {30, 31, 32}};
  int32_t width = 640, height = 480;
  EXPECT_TRUE(m_view.rotate_limits_record(limits, width, height));
  // Without a turn the call still returns true and leaves its arguments alone, so true does not
  // mean that anything was exchanged.
  EXPECT_EQ(width, 640);
  set_device(prop_index::output_data_rotation, 270);
  EXPECT_TRUE(m_view.rotate_limits_record(limits, width, height));
  EXPECT_EQ(width, 480);
  // Whole ranges move between the axes with their numbers unchanged: the horizontal position now
  // has 10, 11, 12 and the vertical one 0, 1, 2. The sizes are exchanged in the same way.
  EXPECT_EQ(limits.h_position.min, 10);
  EXPECT_EQ(limits.v_position.step, 2);
  EXPECT_EQ(limits.h_size.max, 31);
  EXPECT_EQ(limits.v_size.min, 20);
  // The exchange works on the caller's record, so the view's own subarray still covers the full
  // sensor.
  EXPECT_TRUE(m_view.is_subarray_full());
}

}  // namespace
}  // namespace zyra
