// The image processing group: what the camera's lookup table offers, and which of its properties
// count in the current state.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_imageproc_test : public test::iidc2_view_test {};

TEST_F(iidc2_imageproc_test, the_lookup_table_and_its_pages) {
  make("Z50145-20CU");
  open();
  const zyra_property& mode = property(prop_index::intensity_lut_mode);
  const zyra_property& page = property(prop_index::intensity_lut_page);
  ASSERT_TRUE(mode.is_writable());
  EXPECT_EQ(mode.get_value(), propvalue::intensity_lut_mode::through);
  EXPECT_EQ(page.get_min(), 1);
  EXPECT_EQ(page.get_valuelist().size(), 4u);
  EXPECT_FALSE(page.is_effective());
  // A later refresh shows what the set stored and only follows which properties count.
  ASSERT_EQ(set(prop_id::intensity_lut_mode, propvalue::intensity_lut_mode::page), ZYRA_OK);
  EXPECT_EQ(camera().value_of("LUT ENABLE"), 1u);
  camera().set_value("LUT ENABLE", 0);
  m_view->m_changes.raise(prop_group::corrections);
  ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  EXPECT_EQ(mode.get_value(), propvalue::intensity_lut_mode::page);
  EXPECT_TRUE(page.is_effective());
}

TEST_F(iidc2_imageproc_test, frame_averaging_only_on_its_model) {
  make("Z50145-20CU");
  open();
  EXPECT_FALSE(property(prop_index::imageop_mode).is_readable());
}

}  // namespace
}  // namespace zyra
