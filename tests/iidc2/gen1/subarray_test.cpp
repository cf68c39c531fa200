// The subarray group: what each write sends to IMAGE SIZE or to the image areas, the binning, the
// centred rows of family 5, and how the image geometry follows.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_subarray_test : public test::iidc2_view_test {};

TEST_F(iidc2_subarray_test, the_open_publishes_the_full_frame) {
  make("Z50148-1");
  open();
  EXPECT_EQ(get(prop_id::subarray_hsize), 1344);
  EXPECT_EQ(get(prop_id::subarray_vsize), 1024);
  EXPECT_EQ(get(prop_id::subarray_mode), propvalue::off_on::off);
  // A host finds the choice of OFF and ON as the mode's range.
  const zyra_property& mode = property(prop_index::subarray_mode);
  EXPECT_TRUE(mode.has_range());
  EXPECT_TRUE(mode.is_writable());
  EXPECT_EQ(mode.get_max(), propvalue::off_on::on);
  EXPECT_EQ(get(prop_id::image_width), 1344);
  EXPECT_EQ(get(prop_id::image_height), 1024);
  EXPECT_EQ(get(prop_id::frame_rowbytes), 2 * 1344);
  EXPECT_EQ(get(prop_id::image_framebytes), 2 * 1344 * 1024);
}

TEST_F(iidc2_subarray_test, a_subarray_writes_image_size_once) {
  make("Z50148-1");
  open();
  ASSERT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hsize, 640), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_vsize, 480), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hpos, 16), ZYRA_OK);
  EXPECT_EQ(camera().rect_of("IMAGE SIZE"), (std::array<uint32_t, 4>{16, 640, 0, 480}));
  EXPECT_EQ(get(prop_id::image_width), 640);
  EXPECT_EQ(get(prop_id::image_height), 480);
  // The same value again reaches no register.
  camera().clear_log();
  ASSERT_EQ(set(prop_id::subarray_hpos, 16), ZYRA_OK);
  for (const sim::iidc2_transfer& t : camera().log()) EXPECT_NE(t.feature, "IMAGE SIZE");
}

TEST_F(iidc2_subarray_test, binning_takes_square_factors_only) {
  make("Z50148-1");
  open();
  ASSERT_EQ(set(prop_id::binning, 4), ZYRA_OK);
  EXPECT_EQ(camera().value_of("BINNING HORIZONTAL"), 4u);
  EXPECT_EQ(camera().value_of("BINNING VERTICAL"), 4u);
  EXPECT_EQ(set(prop_id::binning, 204), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(get(prop_id::image_width), 1344 / 4);
}

TEST_F(iidc2_subarray_test, family5_keeps_its_rows_centred) {
  make("Z50117-52U-50");
  open();
  ASSERT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_vsize, 512), ZYRA_OK);
  EXPECT_EQ(get(prop_id::subarray_vpos), 256);
  EXPECT_EQ(camera().rect_of("IMAGE SIZE")[2], 256u);
  // A refused write puts both back.
  camera().inject_faults("IMAGE SIZE:write:1");
  EXPECT_NE(set(prop_id::subarray_vsize, 256), ZYRA_OK);
  EXPECT_EQ(get(prop_id::subarray_vsize), 512);
  EXPECT_EQ(get(prop_id::subarray_vpos), 256);
}

// A camera with two-view formats keeps per-view copies of both positions; in a one-view frame the
// positions are still offered and reach IMAGE SIZE.
TEST_F(iidc2_subarray_test, positions_with_view_copies_are_offered_in_one_view) {
  make("Z50145-20CU");
  open();
  ASSERT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hsize, 512), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_vsize, 1024), ZYRA_OK);
  EXPECT_EQ(set(prop_id::subarray_hpos, 256), ZYRA_OK);
  EXPECT_EQ(set(prop_id::subarray_vpos, 128), ZYRA_OK);
  EXPECT_EQ(camera().rect_of("IMAGE SIZE"), (std::array<uint32_t, 4>{256, 512, 128, 1024}));
  EXPECT_EQ(get(prop_id::subarray_hpos), 256);
  EXPECT_EQ(get(prop_id::subarray_vpos), 128);
}

// With two views each view's position reaches its own image area; the size is common.
TEST_F(iidc2_subarray_test, each_view_position_reaches_its_own_image_area) {
  constexpr double k_splitView = 14;
  constexpr uint32_t k_view1 = 0x01000000;
  constexpr uint32_t k_view2 = 0x02000000;
  make("Z50145-20CU");
  open();
  ASSERT_EQ(set(prop_id::sensor_mode, k_splitView), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hsize, 512), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hpos | k_view2, 256), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hpos | k_view1, 128), ZYRA_OK);
  EXPECT_EQ(camera().word(camera().address_of("ARRAY OF IMAGE SIZE") + 56), 128u);  // area 0 hpos
  EXPECT_EQ(camera().word(camera().address_of("ARRAY OF IMAGE SIZE") + 72), 256u);  // area 1 hpos
  EXPECT_EQ(camera().word(camera().address_of("ARRAY OF IMAGE SIZE") + 76), 512u);  // area 1 hsize
  EXPECT_EQ(get(prop_id::subarray_hpos | k_view1), 128);
  EXPECT_EQ(get(prop_id::subarray_hpos | k_view2), 256);
}

}  // namespace
}  // namespace zyra
