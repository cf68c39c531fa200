// Data reduction, image processing switches and frame bundles of the first-generation view.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/grab_setters.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Checks when extraction, compression and frame bundles are offered, what their switches write to
// the camera, and how a bundle is laid out for a capture. Most tests open the same model, put the
// subarray properties into a known state by hand, and then raise the image format group so that
// the view works out its offers again. Only after that refresh do they write a mode through the
// view and compare the property lists with the camera's registers.
constexpr flags<prop_attr> k_readWrite = flags<prop_attr>::from_word(0x30000);

class iidc2_reduction_test : public test::iidc2_view_test {
 protected:
  void open_family1() {
    make("Z50145-20CU", "4.30");
    open();
    subarray_ranges(2048, 2048);
  }
  // The subarray as the subarray group offers it.
  void subarray_ranges(int32_t width, int32_t height) {
    // Width and height become both the largest and the current size. A test that wants a small
    // subarray on a large sensor has to widen the size ranges again after this call.
    property(prop_index::subarray_hpos).set_range(0, 2048, 1);
    property(prop_index::subarray_vpos).set_range(0, 2048, 1);
    property(prop_index::subarray_hsize).set_range(1, width, 1);
    property(prop_index::subarray_vsize).set_range(1, height, 1);
    property(prop_index::subarray_hsize).set_value(width, 0, true);
    property(prop_index::subarray_vsize).set_value(height, 0, true);
  }
  // Sets the attribute word before the value, so the test does not depend on the state the open
  // left the property in.
  void set_writable(uint32_t index, double value) {
    zyra_property& p = property(index);
    p.set_attribute(k_readWrite);
    p.set_value(value, 0, true);
  }
  // The update works on groups marked as changed, so the raise has to come first. A failing ASSERT
  // leaves only this helper; the calling test goes on.
  void refresh() {
    m_view->m_changes.raise(prop_group::image_format);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  }
};

TEST_F(iidc2_reduction_test, compression_needs_its_on_capability) {
  open_family1();
  uint32_t support = 0;
  ASSERT_TRUE(m_view->get_datareduction_support(support));
  EXPECT_EQ(support, 0x2u | 0x4u);
  // COMPRESSION MODE offering only its off value.
  camera().set_word(camera().address_of("COMPRESSION MODE") + 12, 0x1);
  // The support word still holds 0x6 from the first call, so the check passes only if this call
  // writes it anew. The bit that goes, 0x4, is the one for compression.
  m_view->get_datareduction_support(support);
  EXPECT_EQ(support, 0x2u);
}

TEST_F(iidc2_reduction_test, extraction_is_usable_on_16_bits_with_enough_lines) {
  open_family1();
  set_writable(prop_index::subarray_mode, propvalue::off_on::on);
  property(prop_index::subarray_vsize).set_value(100, 0, true);
  EXPECT_FALSE(m_view->is_extraction_usable());  // one view needs 2 x 64 lines
  // Exactly 2 x 64 = 128 lines are enough: the limit is inclusive.
  property(prop_index::subarray_vsize).set_value(128, 0, true);
  EXPECT_TRUE(m_view->is_extraction_usable());
  // The subarray still has its 128 lines, so the pixel size alone turns the answer to false.
  camera().set_value("PIXEL SIZE", 12);
  refresh();
  EXPECT_FALSE(m_view->is_extraction_usable());
}

TEST_F(iidc2_reduction_test, extraction_on_switches_frame_bundles_off) {
  open_family1();
  subarray_ranges(2048, 512);  // a quarter of the height: four frames fit
  // The ranges go back to the full sensor while the current size stays 2048 x 512, which gives
  // 2048 / 512 = 4 frames.
  property(prop_index::subarray_hsize).set_range(1, 2048, 1);
  property(prop_index::subarray_vsize).set_range(1, 2048, 1);
  set_writable(prop_index::subarray_mode, propvalue::off_on::on);
  refresh();
  EXPECT_EQ(m_view->calc_framebundle_limit(), 4);
  const auto modes = property(prop_index::framebundle_mode).get_valuelist();
  // Off is 1 and on is 2 as property values, while the camera's registers hold 0 and 1 for them.
  EXPECT_EQ(std::vector<int32_t>(modes.begin(), modes.end()), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(m_view->prop_setvalue(prop_id::framebundle_mode, propvalue::off_on::on, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("FRAME BUNDLE MODE"), 1u);
  set_writable(prop_index::extraction_mode, propvalue::off_on::off);
  // Bundling was switched on above, so the 0 found in its register afterwards comes from this
  // call. Without that earlier write the check would prove nothing.
  ASSERT_EQ(m_view->set_extraction_mode(propvalue::off_on::on).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("EXTRACTION MODE"), 1u);
  EXPECT_EQ(camera().value_of("FRAME BUNDLE MODE"), 0u);
  EXPECT_EQ(m_view->set_extraction_mode(3).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(iidc2_reduction_test, a_full_frame_offers_no_bundle) {
  open_family1();
  refresh();
  // The subarray is as high as its range allows: 2048 / 2048 = 1 frame, so only off remains in the
  // list.
  EXPECT_EQ(m_view->calc_framebundle_limit(), 1);
  const auto modes = property(prop_index::framebundle_mode).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(modes.begin(), modes.end()), (std::vector<int32_t>{1}));
  // A camera that bundles at most one frame makes the mode read-only.
  camera().set_word(camera().address_of("FRAME BUNDLE NUMBER") + 24, 1);
  refresh();
  EXPECT_FALSE(property(prop_index::framebundle_mode).is_writable());
}

TEST_F(iidc2_reduction_test, the_bundle_number_waits_for_bundling) {
  open_family1();
  // 2048 / 256 = 8 frames fit, which leaves room for the 5 asked for below.
  subarray_ranges(2048, 256);
  property(prop_index::subarray_vsize).set_range(1, 2048, 1);
  set_writable(prop_index::subarray_mode, propvalue::off_on::on);
  refresh();
  const size_t before = camera().writes_of("FRAME BUNDLE NUMBER").size();
  // With bundling off the number is accepted but not sent; the count of register writes stays the
  // same. Switching the mode on then sends the 5 that was kept.
  ASSERT_EQ(m_view->prop_setvalue(prop_id::framebundle_number, 5, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(camera().writes_of("FRAME BUNDLE NUMBER").size(), before);
  ASSERT_EQ(m_view->prop_setvalue(prop_id::framebundle_mode, propvalue::off_on::on, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("FRAME BUNDLE NUMBER"), 5u);
}

// The regions the capture asks for lay a bundle out by the device format alone: the readout holds
// the four frames of 512 lines one below the other, each a 32-byte footer apart.
TEST_F(iidc2_reduction_test, a_capture_lays_out_the_bundle_the_device_format_names) {
  open_family1();
  subarray_ranges(2048, 512);
  property(prop_index::subarray_vsize).set_range(1, 2048, 1);
  set_writable(prop_index::subarray_mode, propvalue::off_on::on);
  refresh();
  ASSERT_EQ(m_view->prop_setvalue(prop_id::framebundle_number, 4, 0, true).code(), ZYRA_OK);
  ASSERT_EQ(m_view->prop_setvalue(prop_id::framebundle_mode, propvalue::off_on::on, 0, true).code(), ZYRA_OK);
  subarraylimits limits;
  ASSERT_TRUE(m_view->get_binned_subarraylimits(limits, 0, 0).succeeded());
  frameregion full;
  frameregion region;
  ASSERT_TRUE(m_view->calc_binned_regions(limits, full, region));
  // The height counts image lines only, 4 x 512 = 2048; the footer is reported apart as the gap. A
  // row is 2048 pixels of 2 bytes, or 4096 bytes, and the region covers one frame.
  EXPECT_EQ(full.height, 4 * 512);
  EXPECT_EQ(full.lines, 512);
  EXPECT_EQ(full.row_bytes, 4096);
  EXPECT_EQ(full.gap_bytes, 32);
  EXPECT_EQ(region.height, 512);
}

TEST_F(iidc2_reduction_test, lut_and_correction_switches) {
  open_family1();
  set_writable(prop_index::intensity_lut_mode, propvalue::intensity_lut_mode::through);
  property(prop_index::intensity_lut_mode).set_range(1, 3, 1);
  zyra_property* lut = &property(prop_index::intensity_lut_mode);
  // The one setter serves several properties and goes by the property it is handed: the mode
  // reaches LUT ENABLE, the page reaches the bank selector, and a property outside the LUT is
  // refused as not writable.
  EXPECT_EQ(m_view->set_intensitylut(lut, propvalue::intensity_lut_mode::clip).code(), ZYRAERR_INVALIDVALUE);
  ASSERT_EQ(m_view->set_intensitylut(lut, propvalue::intensity_lut_mode::page).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("LUT ENABLE"), 1u);
  set_writable(prop_index::intensity_lut_page, 1);
  property(prop_index::intensity_lut_page).set_range(1, 4, 1);
  ASSERT_EQ(m_view->set_intensitylut(&property(prop_index::intensity_lut_page), 3).code(), ZYRA_OK);
  // Pages count from 1 and banks from 0, so page 3 is bank 2.
  EXPECT_EQ(camera().value_of("LUT BANK SELECTOR"), 2u);
  EXPECT_EQ(m_view->set_intensitylut(&property(prop_index::image_detector_pixel_width), 1).code(), ZYRAERR_NOTWRITABLE);
}

}  // namespace
}  // namespace zyra
