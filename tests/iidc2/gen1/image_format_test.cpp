// The image format group: bit depths and stamp producers from the camera's features, and the frame
// geometry a host reads a frame with, worked by hand from sizes, pixel bytes and footers.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_image_format_test : public test::iidc2_view_test {
 protected:
  // The full sensor as the subarray group offers it, then a refresh of the image format group.
  void refresh_full_frame(int32_t width, int32_t height) {
    property(prop_index::subarray_hsize).set_range(1, width, 1);
    property(prop_index::subarray_vsize).set_range(1, height, 1);
    m_view->m_changes.raise(prop_group::image_format);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  }
  int64_t value(uint32_t index) { return static_cast<int64_t>(property(index).get_value()); }
};

TEST_F(iidc2_image_format_test, a_full_16_bit_frame_without_footer) {
  make("Z50145-20CU");
  open();
  refresh_full_frame(2048, 2048);
  EXPECT_EQ(value(prop_index::image_width), 2048);
  EXPECT_EQ(value(prop_index::frame_rowbytes), 4096);
  EXPECT_EQ(value(prop_index::frame_framebytes), 8388608);
  EXPECT_EQ(value(prop_index::buffer_rowbytes), 4096);
  EXPECT_EQ(value(prop_index::bit_per_channel), 16);
  EXPECT_TRUE(property(prop_index::frame_framebytes).is_readable());
  EXPECT_FALSE(property(prop_index::frame_framebytes).is_writable());
}

TEST_F(iidc2_image_format_test, a_format3_footer_counts_in_the_frame_bytes) {
  make("Z50117-52U-50");
  camera().set_value("FOOTER SIZE", 64);
  open();
  refresh_full_frame(1024, 1024);
  EXPECT_EQ(value(prop_index::image_footer_format), propvalue::image_footer_format::z50117_50u_52);
  EXPECT_EQ(value(prop_index::frame_framebytes), 1024 * 2048 + 64);
  EXPECT_EQ(value(prop_index::image_footer_top_offset_bytes), 1024 * 2048);
  EXPECT_EQ(value(prop_index::buffer_framebytes), 1024 * 2048 + 64);
  EXPECT_EQ(m_view->footer_size_word(), 64);
}

// A footer in the frame lies behind the rows the camera reads out: the readout region's rows, which
// the camera's 4-pixel steps widen around a subarray (10 + 100 pixels become 8 + 104), and of a
// bundle the first frame's rows only (512 of 4 x 512). 16-bit pixels.
TEST_F(iidc2_image_format_test, a_format3_footer_lies_behind_the_rows_the_camera_reads_out) {
  struct placement_case {
    const char* name;
    int32_t hpos, hsize, vsize;
    int32_t bundle;  // frames a bundle; 0 for none
    int32_t offset;
  };
  const placement_case cases[] = {
      {"whole sensor", 0, 2048, 2048, 0, 4096 * 2048},
      {"subarray between the camera's steps", 10, 100, 2048, 0, 208 * 2048},
      {"bundle of four", 0, 2048, 512, 4, 4096 * 512},
  };
  for (const placement_case& c : cases) {
    SCOPED_TRACE(c.name);
    make("Z50145-20CU");
    camera().set_value("FOOTER FORMAT", 8);
    open();
    for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos, prop_index::subarray_hsize,
                           prop_index::subarray_vsize}) {
      property(index).set_range(index == prop_index::subarray_hsize || index == prop_index::subarray_vsize ? 1 : 0,
                                2048, 1);
    }
    property(prop_index::subarray_hpos).set_value(c.hpos, 0, true);
    property(prop_index::subarray_hsize).set_value(c.hsize, 0, true);
    property(prop_index::subarray_vsize).set_value(c.vsize, 0, true);
    zyra_property& mode = property(prop_index::subarray_mode);
    mode.set_attribute(flags<prop_attr>::from_word(0x30000));
    mode.set_value(propvalue::off_on::on, 0, true);
    m_view->m_changes.raise(prop_group::image_format);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
    if (c.bundle > 0) {
      ASSERT_EQ(set(prop_id::framebundle_number, c.bundle), ZYRA_OK);
      ASSERT_EQ(set(prop_id::framebundle_mode, propvalue::off_on::on), ZYRA_OK);
    }
    int32_t size = 0;
    int32_t offset = 0;
    ASSERT_TRUE(m_view->get_footer_placement(size, offset));
    EXPECT_EQ(size, 32);
    EXPECT_EQ(offset, c.offset);
    m_view->close(true).ignore();
  }
}

TEST_F(iidc2_image_format_test, stamp_producers_follow_the_footer) {
  struct producer_case {
    const char* model;
    int32_t producer;
  };
  const producer_case cases[] = {{"Z50145-20CU", propvalue::time_stamp_producer::imaging_device},
                                 {"Z50117-52U-50", propvalue::time_stamp_producer::user_fpga},
                                 {"Z50148-1", propvalue::time_stamp_producer::zyra_module}};
  for (const producer_case& c : cases) {
    SCOPED_TRACE(c.model);
    make(c.model);
    open();
    EXPECT_EQ(value(prop_index::time_stamp_producer), c.producer);
    EXPECT_EQ(value(prop_index::frame_stamp_producer), c.producer);
    EXPECT_FALSE(property(prop_index::image_camera_stamp).is_readable());  // no CAMERA STAMP feature
    m_view->close(true).ignore();
  }
}

TEST_F(iidc2_image_format_test, bit_depths_offered_and_written) {
  make("Z50145-20CU");
  open();
  // PIXEL SIZE offers 8, 12 and 16 bits; the deep ones are the choice of a 16-bit data type.
  const auto depths = property(prop_index::bit_per_channel).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(depths.begin(), depths.end()), (std::vector<int32_t>{12, 16}));
  zyra_property& bits = property(prop_index::bit_per_channel);
  EXPECT_EQ(m_view->set_outputdata_orientation(&bits, 14).code(), ZYRAERR_INVALIDPARAM);
  ASSERT_EQ(m_view->set_outputdata_orientation(&bits, 12).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("PIXEL CODING"), 2u);
  EXPECT_EQ(camera().value_of("PIXEL SIZE"), 12u);
  // A write the camera refuses leaves the depth as it was.
  camera().fault = [](const sim::iidc2_transfer& t) -> std::optional<int32_t> {
    if (t.write && t.feature == "PIXEL SIZE") return sim::k_iidc2WriteFailure;
    return std::nullopt;
  };
  EXPECT_EQ(m_view->set_outputdata_orientation(&bits, 16).code(), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(bits.get_value(), 12);
  // The one colour type is offered, not writable.
  zyra_property& colour = property(prop_index::colortype);
  EXPECT_EQ(m_view->set_outputdata_orientation(&colour, propvalue::colortype::b_w).code(), ZYRAERR_NOTWRITABLE);
}

TEST_F(iidc2_image_format_test, family5_offers_16_bits_only) {
  make("Z50117-52U-50");
  open();
  uint32_t sizes = 0;
  ASSERT_TRUE(m_view->get_pixelsize_caps(sizes).succeeded());
  EXPECT_EQ(sizes, 0x10000u);
  const auto depths = property(prop_index::bit_per_channel).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(depths.begin(), depths.end()), (std::vector<int32_t>{16}));
}

}  // namespace
}  // namespace zyra
