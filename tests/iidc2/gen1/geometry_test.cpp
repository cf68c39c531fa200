// Subarray limits, readout regions and the device pixel format from the camera's image size words
// and the model's subarray units.
#include <gtest/gtest.h>

#include "frames/image_format.h"
#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Enough for a value to count in the view's calculations; the output trigger tests use 0x30000
// where an element must be writable too.
constexpr flags<prop_attr> k_readable = flags<prop_attr>::from_word(0x10000);

class iidc2_geometry_test : public test::iidc2_view_test {
 protected:
  // IMAGE SIZE's limit words in block order from +16.
  void set_limit_word(size_t index, uint32_t value) {
    // Index 1 gives offset 20, the smallest width; 0 and 2 are the horizontal position and size
    // units.
    camera().set_word(camera().address_of("IMAGE SIZE") + 16 + 4 * index, value);
    // The word is changed in the camera behind the view, so the features are loaded again before a
    // limit is asked for.
    m_view->regmap()->load_all_features();
  }
  // Works on the property object itself and not through prop_setvalue, so a test can put the view
  // into a state without a request from the host.
  void set_readable(uint32_t index, double value) {
    zyra_property& p = property(index);
    p.set_attribute(k_readable);
    p.set_value(value, 0, true);
  }
  void set_subarray(int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize) {
    for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos,
                           prop_index::subarray_vsize}) {
      // The wide range with step 1 comes first so that values off the camera's steps, such as a
      // position of 10 with a unit of 8, can be stored.
      property(index).set_range(0, 2048, 1);
    }
    // These tests only identify the view and never open it, so the state after an open is set by
    // hand.
    m_view->m_opening = false;
    set_readable(prop_index::subarray_mode, propvalue::off_on::on);
    set_readable(prop_index::subarray_hpos, hpos);
    set_readable(prop_index::subarray_hsize, hsize);
    set_readable(prop_index::subarray_vpos, vpos);
    set_readable(prop_index::subarray_vsize, vsize);
  }
};

// With smallest and largest width both 1920 the camera leaves nothing to choose, and the binned
// limits say so with zero steps. get_subarray_limits then falls back on the model's unit of 8:
// sizes start at 8 and positions reach 1912.
TEST_F(iidc2_geometry_test, one_width_only_gets_the_model_unit) {
  make("Z50146-10U");       // subarray units 8 and 8
  set_limit_word(1, 1920);  // smallest width = largest width
  subarraylimits binned;
  ASSERT_TRUE(m_view->get_binned_subarraylimits(binned, 1, 1).succeeded());
  EXPECT_EQ(binned.h_position.max, 0);
  EXPECT_EQ(binned.h_position.step, 0);
  EXPECT_EQ(binned.h_size.step, 0);
  EXPECT_EQ(binned.h_size.min, 1920);
  subarraylimits limits;
  int32_t h = 1;
  int32_t v = 1;
  ASSERT_TRUE(m_view->get_subarray_limits(limits, h, v).succeeded());
  EXPECT_EQ(limits.h_position.step, 8);
  EXPECT_EQ(limits.h_size.step, 8);
  EXPECT_EQ(limits.h_size.min, 8);
  EXPECT_EQ(limits.h_position.max, 1920 - 8);
}

TEST_F(iidc2_geometry_test, binning_scales_every_limit) {
  make("Z50148-1");  // no subarray units
  subarraylimits one;
  subarraylimits two;
  int32_t h = 1;
  int32_t v = 1;
  ASSERT_TRUE(m_view->get_subarray_limits(one, h, v).succeeded());
  h = v = 2;
  ASSERT_TRUE(m_view->get_subarray_limits(two, h, v).succeeded());
  EXPECT_EQ(two.h_size.max, 2 * one.h_size.max);
  EXPECT_EQ(two.h_size.step, 2 * one.h_size.step);
  EXPECT_EQ(two.v_position.max, 2 * one.v_position.max);
  EXPECT_EQ(two.v_size.min, 2 * one.v_size.min);
  // A binning of 0 in one direction is enough for a refusal, though the other is valid.
  subarraylimits refused;
  EXPECT_EQ(m_view->get_binned_subarraylimits(refused, 1, 0).code(), ZYRAERR_UNREACH);
}

TEST_F(iidc2_geometry_test, the_readout_region_covers_the_subarray_on_the_camera_steps) {
  make("Z50148-1");
  set_limit_word(0, 8);  // horizontal position unit
  set_limit_word(2, 8);  // horizontal size unit
  // Position 10 goes down to the step at 8, leaving 2 extra columns in front. 2 + 100 = 102 goes
  // up to 104, so columns 8 to 111 are read for the wanted 10 to 109. The region's x counts from
  // the start of the readout, not of the sensor.
  set_subarray(10, 100, 0, 1024);
  subarraylimits limits;
  ASSERT_TRUE(m_view->get_binned_subarraylimits(limits, 1, 1).succeeded());
  frameregion full;
  frameregion region;
  ASSERT_TRUE(m_view->calc_binned_regions(limits, full, region));
  EXPECT_EQ(full.x, 8);
  EXPECT_EQ(full.width, 104);  // 2 + 100 columns, rounded up to 8
  EXPECT_EQ(region.x, 2);
  EXPECT_EQ(region.width, 100);
}

TEST_F(iidc2_geometry_test, extraction_raises_the_vertical_minimum) {
  for (bool twoViews : {false, true}) {
    SCOPED_TRACE(twoViews ? "two views" : "one view");
    // The firmware matters: the minimum applies from 4.20, and an earlier level such as 4.19a has
    // none.
    make("Z50145-20CU", "4.30");
    set_readable(prop_index::extraction_mode, propvalue::off_on::on);
    set_readable(prop_index::sensor_mode, twoViews ? propvalue::sensor_mode::split_view : propvalue::sensor_mode::area);
    subarraylimits limits;
    int32_t h = 1;
    int32_t v = 1;
    ASSERT_TRUE(m_view->get_subarray_limits(limits, h, v).succeeded());
    EXPECT_EQ(limits.v_size.min, twoViews ? 64 : 128);
    // The largest position must leave room for the raised minimum: of 2048 rows, one view's 128
    // leave 1920.
    EXPECT_EQ(limits.v_position.max, limits.v_size.max - limits.v_size.min);
  }
}

TEST_F(iidc2_geometry_test, device_formats_follow_the_pixel_format) {
  make("Z50145-20CU");
  struct format_case {
    uint32_t size;
    uint32_t coding;
    uint32_t code;
  };
  // The low byte of each code equals the pixel size in bits. Size 12 occurs with two codings,
  // which shows that size alone does not settle the code.
  const format_case cases[] = {{8, 0, 0x0008}, {12, 0, 0x030C}, {12, 2, 0x320C}, {16, 0, 0x0310}};
  for (const format_case& c : cases) {
    camera().set_value("PIXEL SIZE", c.size);
    camera().set_value("PIXEL CODING", c.coding);
    m_view->update_changedgroups().ignore();
    // The camera was changed without the view's knowledge, so the group is raised by hand. The
    // update before it works off whatever was pending, and the one after it takes in the new size
    // and coding.
    m_view->m_changes.raise(prop_group::image_format);
    m_view->update_changedgroups().ignore();
    imageformat format;
    ASSERT_TRUE(m_view->get_device_pixelformat(format).succeeded());
    EXPECT_EQ(format.code, c.code) << c.size << " " << c.coding;
  }
}

}  // namespace
}  // namespace zyra
