// The geometry of the second-generation USB 3 view against the simulated register camera: the
// device subarray a flipped, binned output reads from, the binned limits' binning rules, and a
// subarray set that changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

class geometry_usb_view : public viewiidc2usb {
 public:
  using viewiidc2base::m_orientationWord;
  using viewiidc2base::property_at;
};

constexpr uint32_t k_flipVertical = 0x100;

class usb3_geometry_test : public ::testing::Test {
 protected:
  void open(std::string_view model) {
    const sim::iidc2_model* row = sim::find_iidc2_model(model);
    ASSERT_NE(row, nullptr) << model;
    m_grabber = std::make_unique<test::iidc2_grabber>(*row);
    m_view = std::make_unique<geometry_usb_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    ASSERT_TRUE(m_view->init_propertylist().succeeded());
  }
  result set(uint32_t index, double value) { return m_view->set_binning_group(m_view->property_at(index), 0, value); }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  std::unique_ptr<geometry_usb_view> m_view;
};

// A flipped axis counts from the far edge of the sensor, in binned lines; with SUBARRAY MODE OFF
// the whole image is read whatever the flip.
TEST_F(usb3_geometry_test, a_flipped_binned_subarray_reads_from_the_far_edge) {
  open("Z50117-42U40");  // 2048 x 2048
  ASSERT_TRUE(set(prop_index::binning, 2).succeeded());
  m_view->update_changedgroups().ignore();
  m_view->m_orientationWord = k_flipVertical;
  std::array<int32_t, 4> device{};
  ASSERT_TRUE(m_view->get_device_subarray(device));
  EXPECT_EQ(device, (std::array<int32_t, 4>{0, 0, 1024, 1024}));
  ASSERT_TRUE(set(prop_index::subarray_mode, propvalue::off_on::on).succeeded());
  ASSERT_TRUE(set(prop_index::subarray_vsize, 1024).succeeded());
  ASSERT_TRUE(set(prop_index::subarray_vpos, 0).succeeded());
  ASSERT_TRUE(m_view->get_device_subarray(device));
  EXPECT_EQ(device[1], 512);  // hpos, vpos, hsize, vsize
  EXPECT_EQ(device[3], 512);
}

// Without a horizontal binning the vertical one still counts; without a vertical one there are
// no limits.
TEST_F(usb3_geometry_test, the_binned_limits_need_a_vertical_binning) {
  open("Z50169-20UP");
  subarraylimits limits;
  EXPECT_TRUE(m_view->get_binned_subarraylimits(limits, 0, 2).succeeded());
  EXPECT_EQ(limits.h_size.max, 2304);
  EXPECT_EQ(m_view->get_binned_subarraylimits(limits, 2, 0).code(), ZYRAERR_UNREACH);
}

// A value the property already holds reaches no register and raises no change.
TEST_F(usb3_geometry_test, a_subarray_set_to_its_own_value_changes_nothing) {
  open("Z50169-20UP");
  m_view->update_changedgroups().ignore();
  const double held = m_view->property_at(prop_index::subarray_hsize).get_value();
  const size_t requests = m_grabber->camera.log().size();
  EXPECT_TRUE(set(prop_index::subarray_hsize, held).succeeded());
  EXPECT_EQ(m_grabber->camera.log().size(), requests);
  EXPECT_TRUE(m_view->m_changes.peek().values.none());
}

}  // namespace
}  // namespace zyra
