// The image-format group: the image of the line bundles, the area readout and whole lines, the
// bytes of its rows and frames, the stamp producers and the image blocks of a four-unit sensor.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

double value(group_fixture& f, uint32_t index) { return f.property(index).get_value(); }

void refresh(group_fixture& f) {
  f.view.m_changes.raise(every_prop_group);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
}

TEST(image_format_group, a_frame_is_a_bundle_of_lines_in_the_line_readout) {
  group_fixture f("Z50190-2510SY04");
  EXPECT_EQ(value(f, pi::image_width), 2048);
  EXPECT_EQ(value(f, pi::image_height), 128);  // the model's bundle
  EXPECT_EQ(value(f, pi::bit_per_channel), 14);
  EXPECT_EQ(value(f, pi::image_rowbytes), 4096);
  EXPECT_EQ(value(f, pi::image_framebytes), 4096 * 128);
  EXPECT_EQ(value(f, pi::buffer_framebytes), 4096 * 128);
  EXPECT_EQ(value(f, pi::time_stamp_producer), propvalue::time_stamp_producer::none);
  EXPECT_EQ(f.property(pi::image_width).get_max(), 2048);
  ASSERT_TRUE(f.view.set_sensormode_property(f.property(pi::sensor_mode_line_bundle_height), 0, 512).succeeded());
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(value(f, pi::image_height), 512);
  EXPECT_EQ(value(f, pi::frame_framebytes), 4096 * 512);
  // The area readout: the sensor's lines.
  f.view.commands().m_cmdGM.value().current = 8;
  refresh(f);
  EXPECT_EQ(value(f, pi::sensor_mode), propvalue::sensor_mode::area);
  EXPECT_EQ(value(f, pi::image_height), 16);
}

TEST(image_format_group, whole_lines_make_one_image_line_of_every_stage) {
  group_fixture f("Z6111-VE73720");
  f.property(pi::binning).set_aux_value(1, true);
  ASSERT_TRUE(
      f.view.set_sensormode_property(f.property(pi::sensor_mode), 0, propvalue::sensor_mode::whole_lines).succeeded());
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_EQ(value(f, pi::image_width), 1984 * 16);
  EXPECT_EQ(value(f, pi::image_height), 1);
  EXPECT_EQ(f.property(pi::image_height).get_max(), 1);
  EXPECT_EQ(f.property(pi::image_width).get_max(), 1984 * 16);
}

TEST(image_format_group, the_blocks_of_a_four_unit_sensor_follow_one_another) {
  group_fixture f("Z50126-461B", "1.01.00");
  // The fixture opened the camera with its start values: units at 0, 1536, 3072 and 4608.
  EXPECT_EQ(value(f, pi::number_of_imageblock), 4);
  EXPECT_EQ(f.property(pi::number_of_imageblock).get_max(), 4);
  EXPECT_EQ(value(f, pi::imageblock_first_bytes_offset), 0);
  const double second = value(f, pi::imageblock_first_bytes_offset + 1);
  EXPECT_GT(second, 0);
  EXPECT_EQ(value(f, pi::imageblock_first_bytes_offset + 3), 3 * second);
  // Each block starts a unit of 1536 pixels of two bytes further on, within the range.
  EXPECT_EQ(second, 3072);
  EXPECT_GE(f.property(pi::imageblock_first_bytes_offset + 3).get_max(), 3 * 3072);
  EXPECT_EQ(value(f, pi::imageblock_actual_xsize + 2), 1536);
  EXPECT_EQ(value(f, pi::imageblock_actual_ysize), 150);
  EXPECT_TRUE(f.property(pi::imageblock_actual_xpos + 1).get_attribute2().has(prop_attr2::array_further));
  EXPECT_TRUE(f.property(pi::imageblock_actual_xpos).get_attribute2().has(prop_attr2::array_first));
}

}  // namespace
}  // namespace zyra::test
