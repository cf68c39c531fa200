// The system group: the detector, its pixel pitch, the conversion factor by the LUT in use, and the
// host's count of auxiliary buffers.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Checks the values the system group publishes: detector size and pitch, conversion factors, and
// the auxiliary buffer count. The tests change a property or a camera register, have the group
// updated, and read the results from the property table. The last one checks a value that stays in
// the host and is not written to the camera.
class iidc2_system_test : public test::iidc2_view_test {
 protected:
  // Reads by table index and hides the fixture's get, which other tests call with a prop_id. Calls
  // in this class must pass a prop_index.
  double get(uint32_t index) { return property(index).get_value(); }
  void refresh_values() {
    m_view->m_changes.raise(prop_group::system);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  }
};

TEST_F(iidc2_system_test, the_detector_and_its_pitch) {
  make("Z50145-20CU");
  open();
  EXPECT_EQ(get(prop_index::image_detector_pixel_num_horz), 2048);
  EXPECT_EQ(get(prop_index::image_detector_pixel_num_vert), 2048);
  EXPECT_DOUBLE_EQ(get(prop_index::image_detector_pixel_width), 6.5e-6);
  EXPECT_EQ(property(prop_index::system_alive).get_default(), propvalue::system_alive::online);
}

TEST_F(iidc2_system_test, the_conversion_factor_follows_the_lut) {
  make("Z50145-20CU");
  open();
  // 16-bit pixels and a second factor set: the offset spans both signs.
  EXPECT_EQ(property(prop_index::conversion_factor_offset).get_min(), -65535);
  // 65535 is the largest 16-bit pixel value, 2^16 - 1.
  EXPECT_EQ(property(prop_index::conversion_factor_offset).get_max(), 65535);
  EXPECT_DOUBLE_EQ(get(prop_index::conversion_factor_coeff), 0.46);
  EXPECT_DOUBLE_EQ(get(prop_index::conversion_factor_offset), 100);
  zyra_property& lut = property(prop_index::intensity_lut_mode);
  lut.set_attribute(flags<prop_attr>::from_word(0x10000));
  lut.set_value(propvalue::intensity_lut_mode::page, 0, true);
  refresh_values();
  EXPECT_DOUBLE_EQ(get(prop_index::conversion_factor_coeff), 0.25);
  // 200 - 10 / 0.25 = 160: the second offset is divided by the second coefficient, which is why a
  // coefficient of 0 needs its own answer below.
  EXPECT_DOUBLE_EQ(get(prop_index::conversion_factor_offset), 200 - 10 / 0.25);
  camera().set_value("CONVERTION COEFF2", 0);  // no division by it
  refresh_values();
  EXPECT_EQ(get(prop_index::conversion_factor_coeff), 0);
  EXPECT_EQ(get(prop_index::conversion_factor_offset), 0);
}

TEST_F(iidc2_system_test, a_camera_without_factors_offers_none) {
  make("Z50148-1");
  open();
  EXPECT_FALSE(property(prop_index::conversion_factor_coeff).is_readable());
  EXPECT_FALSE(property(prop_index::number_of_view).is_readable());  // no two-view format
}

TEST_F(iidc2_system_test, the_aux_buffer_count_is_the_hosts) {
  make("Z50117-52U-50");
  // The option word goes in between make and open.
  ASSERT_TRUE(m_view->apply_moduleoptions(0x1000).succeeded());
  open();
  // Taken after the open, so that only transfers caused by the count are looked at; reads among
  // them are allowed.
  const size_t before = camera().log().size();
  ASSERT_EQ(m_view->prop_setvalue(prop_id::aux_data_buffer_count, 8, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(get(prop_index::aux_data_buffer_count), 8);
  for (size_t i = before; i < camera().log().size(); ++i) EXPECT_FALSE(camera().log()[i].write);
  int32_t bytes = 0;
  int32_t count = 0;
  ASSERT_TRUE(m_view->get_auxdatabuffer(bytes, count).succeeded());
  EXPECT_EQ(count, 8);
  EXPECT_EQ(bytes, 0x20000 + 16);  // the buffer and the camera's header
}

}  // namespace
}  // namespace zyra
