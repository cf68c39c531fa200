// The ROI switching group of the coaxial view against a simulated camera with a large area over
// its 2048 x 2048 sensor and a small one of 512 lines: what the areas' properties offer, what a set
// writes into both areas, the small count kept a multiple of how often the small area fits, and
// the binning applied the same way both ways.
#include <gtest/gtest.h>

#include <memory>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_progressive = 1;
constexpr int32_t k_roiSwitching = 20;

// ROI SWITCHING property ids.
constexpr uint32_t k_largeHpos = 0x00701010;
constexpr uint32_t k_largeHsize = 0x00701020;
constexpr uint32_t k_largeVpos = 0x00701030;
constexpr uint32_t k_largeVsize = 0x00701040;
constexpr uint32_t k_smallHpos = 0x00701050;
constexpr uint32_t k_smallHsize = 0x00701060;
constexpr uint32_t k_smallVsize = 0x00701080;
constexpr uint32_t k_multiple = 0x00701090;
constexpr uint32_t k_smallAcqnum = 0x00701140;

class roi_view : public viewiidc2coax {
 public:
  using viewbase::m_changes;
  using viewbase::update_properties;
  using viewiidc2base::property_at;
};

class roi_switching_test : public ::testing::Test {
 protected:
  // The camera in the sensor mode `mode`, with the subarray its sensor allows at `binning`.
  void open_in(int32_t mode, int32_t binning = 1) {
    const sim::iidc2_model* model = sim::find_iidc2_row("Z50183-20C");
    ASSERT_NE(model, nullptr);
    m_grabber = std::make_unique<test::iidc2_grabber>(*model);
    // The camera runs the mode's image format: ROI SWITCHING is IMAGE FORMAT SELECTOR 65.
    if (mode == k_roiSwitching) m_grabber->camera.set_value("IMAGE FORMAT SELECTOR", 65);
    m_view = std::make_unique<roi_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    zyra_property& sensorMode = m_view->property_at(prop_index::sensor_mode);
    sensorMode.set_attribute(iidc2_attr::read_write);
    const int32_t modes[] = {k_progressive, k_roiSwitching};
    sensorMode.set_valuelist(modes);
    sensorMode.set_value(mode);
    zyra_property& bin = m_view->property_at(prop_index::binning);
    bin.set_attribute(iidc2_attr::readable);
    const int32_t binnings[] = {1, 2};
    bin.set_valuelist(binnings);
    bin.set_value(binning);
    for (const uint32_t index : {prop_index::subarray_hsize, prop_index::subarray_vsize}) {
      zyra_property& size = m_view->property_at(index);
      size.set_attribute(iidc2_attr::read_write);
      size.set_longrange(4, 2048 * binning, 4);
    }
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
    // BINNING shows what the camera runs.
    m_grabber->camera.set_value("BINNING HORIZONTAL", binning);
    m_grabber->camera.set_value("BINNING VERTICAL", binning);
    m_view->m_changes.raise(prop_group::subarray);
    ASSERT_EQ(m_view->update_properties().code(), ZYRA_OK);
  }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
  int32_t set(uint32_t id, double value) { return m_view->prop_setvalue(id, value, 0, false).code(); }
  double get(uint32_t id) {
    double value = -1;
    EXPECT_EQ(m_view->prop_getvalue(id, value, 0, true).code(), ZYRA_OK) << std::hex << id;
    return value;
  }
  zyra_property& property(uint32_t index) { return m_view->property_at(index); }
  std::array<uint32_t, 4> area(uint32_t index) { return m_grabber->camera.region_of("ARRAY OF IMAGE SIZE", index); }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<roi_view> m_view;
};

// A smaller small area moves the large one's height with it (LARGE VSIZE is the camera's), and
// with it how far the large area may move down.
TEST_F(roi_switching_test, the_small_height_sets_the_large_one_through_the_multiple) {
  open_in(k_roiSwitching);
  EXPECT_EQ(get(k_multiple), 4);
  EXPECT_EQ(set(k_smallVsize, 256), ZYRA_OK);
  EXPECT_EQ(area(0), (std::array<uint32_t, 4>{0, 2048, 0, 1024}));
  EXPECT_EQ(area(1), (std::array<uint32_t, 4>{0, 2048, 0, 256}));
  EXPECT_EQ(get(k_largeVsize), 1024);
  EXPECT_EQ(property(prop_index::roi_switching_large_vpos).get_max(), 1024);
  EXPECT_EQ(set(k_smallVsize, 128), ZYRA_OK);
  EXPECT_EQ(area(0)[3], 512u);
  EXPECT_EQ(get(k_largeVsize), 512);
}

// The small count follows the multiple up to the next whole multiple of it.
TEST_F(roi_switching_test, the_small_count_is_raised_to_a_multiple) {
  open_in(k_roiSwitching);
  ASSERT_EQ(set(k_multiple, 1), ZYRA_OK);
  ASSERT_EQ(set(k_smallAcqnum, 5), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.element_of("ARRAY OF ROISWITCING FRAME COUNT", 1), 5u);
  ASSERT_EQ(set(k_multiple, 4), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.element_of("ARRAY OF ROISWITCING FRAME COUNT", 1), 8u);
  EXPECT_EQ(area(0)[3], 2048u);
}

// At binning 2 the camera holds half of what the properties show, and a set of one field leaves
// the others where they were.
TEST_F(roi_switching_test, a_set_at_binning_2_keeps_the_other_fields) {
  open_in(k_roiSwitching, 2);
  EXPECT_EQ(get(k_smallHsize), 4096);
  EXPECT_EQ(property(prop_index::roi_switching_small_hsize).get_max(), 4096);
  EXPECT_EQ(set(k_smallHpos, 0), ZYRA_OK);
  EXPECT_EQ(set(k_largeHpos, 0), ZYRA_OK);
  EXPECT_EQ(area(1), (std::array<uint32_t, 4>{0, 2048, 0, 512}));
  EXPECT_EQ(area(0)[1], 2048u);
  EXPECT_EQ(get(k_smallHsize), 4096);
  EXPECT_EQ(set(k_smallVsize, 256), ZYRA_OK);
  EXPECT_EQ(area(1)[3], 128u);
  EXPECT_EQ(get(k_smallVsize), 256);
  EXPECT_EQ(get(k_largeHsize), 4096);
}

TEST_F(roi_switching_test, a_refused_area_write_changes_nothing) {
  open_in(k_roiSwitching);
  m_grabber->camera.inject_faults("ARRAY OF IMAGE SIZE:write:1");
  EXPECT_EQ(set(k_smallVsize, 256), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(area(1)[3], 512u);
  EXPECT_EQ(get(k_smallVsize), 512);
}

// A refused exposure of either area answers the group's code; the camera keeps both areas'
// exposures and each property the one it showed.
TEST_F(roi_switching_test, a_refused_area_exposure_changes_nothing) {
  constexpr uint32_t k_largeExposure = 0x00701110;
  constexpr uint32_t k_smallExposure = 0x00701120;
  for (const uint32_t id : {k_largeExposure, k_smallExposure}) {
    SCOPED_TRACE(id);
    open_in(k_roiSwitching);
    const double shown = get(id);
    m_grabber->camera.inject_faults("ARRAY OF EXPOSURE TIME:write:1");
    EXPECT_EQ(set(id, 0.02), ZYRAERR_INVALIDVALUE);
    EXPECT_EQ(m_grabber->camera.element_of("ARRAY OF EXPOSURE TIME", 0), 10000u);
    EXPECT_EQ(m_grabber->camera.element_of("ARRAY OF EXPOSURE TIME", 1), 10000u);
    EXPECT_EQ(get(id), shown);
    m_view->close(true).ignore();
  }
}

// An area past the largest subarray is refused before the camera is asked.
TEST_F(roi_switching_test, an_area_past_the_subarray_is_refused) {
  open_in(k_roiSwitching);
  property(prop_index::subarray_vsize).set_longrange(4, 1024, 4);
  EXPECT_EQ(set(k_smallVsize, 384), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(area(0)[3], 2048u);
  EXPECT_EQ(area(1)[3], 512u);
}

TEST_F(roi_switching_test, outside_the_mode_every_field_shows_but_none_is_set) {
  open_in(k_progressive);
  for (const uint32_t index : {prop_index::roi_switching_large_hpos, prop_index::roi_switching_small_vsize,
                               prop_index::roi_switching_large_vsize_multiple, prop_index::roi_switching_large_acqnum,
                               prop_index::roi_switching_small_acqnum, prop_index::roi_switching_large_exposuretime,
                               prop_index::roi_switching_small_exposuretime}) {
    EXPECT_TRUE(property(index).is_readable()) << index;
    EXPECT_FALSE(property(index).is_writable()) << index;
    EXPECT_FALSE(property(index).is_effective()) << index;
  }
  EXPECT_EQ(get(k_smallVsize), 512);
  EXPECT_NE(set(k_smallVsize, 256), ZYRA_OK);
  EXPECT_EQ(area(1)[3], 512u);
}

}  // namespace
}  // namespace zyra
