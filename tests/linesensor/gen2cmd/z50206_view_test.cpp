// The Z50206 variant: its fixed subarray, the two-channel contrast gain, the tap offsets and the
// capture hooks around `VC`.
#include <gtest/gtest.h>

#include "linesensor/gen2cmd/cmd_view_factory.h"
#include "linesensor/gen2cmd/cmd_view_z50206.h"
#include "platform/registry.h"
#include "sim_grabber.h"

namespace zyra {
namespace {

namespace pi = prop_index;

class z50206_view : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::use_private_registry(::testing::TempDir().c_str()));
    grabber.camera = &camera;
    camera_options options{};
    options.m_property2Level = 310;
    view = viewxline2cmd_create("HKLM\\Software\\Vantrel\\ZYRA\\LineVariant", &options, &grabber, 310,
                                {.nowMs = [] { return int64_t{0}; }, .sleepMs = [](int64_t) {}});
    ASSERT_NE(dynamic_cast<viewxline2cmd_Z50206*>(view.get()), nullptr);
    ASSERT_TRUE(view->build_property_table().succeeded());
    view->m_opening = true;
    ASSERT_TRUE(view->update_changedgroups().succeeded());
    view->m_opening = false;
    grabber.clear_lines();
  }
  std::vector<std::string> heard() const {
    std::vector<std::string> lines;
    for (const std::string& line : grabber.lines()) lines.push_back(line.substr(line.find(':') + 1));
    return lines;
  }
  zyra_property& property(uint32_t index) { return *view->m_properties.device(index); }

  sim::gen2_line_camera camera{*sim::find_gen2_line_model("Z50206-460"), "1.00.00"};
  sim_grabber grabber;
  std::unique_ptr<viewxline2cmd> view;
};

TEST_F(z50206_view, the_subarray_has_one_place_and_size_per_axis) {
  subarraylimits limits{};
  int32_t h = 0;
  int32_t v = 0;
  ASSERT_TRUE(view->get_subarray_limits(limits, h, v).succeeded());
  EXPECT_EQ(limits.h_position.min, limits.h_position.max);
  EXPECT_EQ(limits.h_size.min, limits.h_size.max);
  EXPECT_EQ(limits.v_position.min, limits.v_position.max);
  EXPECT_EQ(limits.v_size.min, limits.v_size.max);
  EXPECT_EQ(limits.h_size.max, 3 * 3 * 512);  // three samples a pixel of a sensor of three blocks
}

std::vector<int32_t> list_of(const zyra_property& property) {
  const std::span<const int32_t> values = property.get_valuelist();
  return {values.begin(), values.end()};
}

// The variant's own builders: two regions of stages, the direction of `AD`, the mirror of `DV` and
// the output mode of `MB`, each down to a single fixed choice in the area readout.
TEST_F(z50206_view, its_builders_offer_regions_direction_mirror_and_output_mode_outside_the_area_readout) {
  EXPECT_EQ(list_of(property(pi::sensor_mode)), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(property(pi::sensor_mode).get_value(), 3);
  zyra_property& regions = property(pi::number_of_multi_line_sensor_regions);
  EXPECT_EQ(regions.get_max(), 2);
  EXPECT_EQ(regions.get_value(), 1);
  zyra_property& second_height = property(pi::multi_line_sensor_region_height + 1);
  EXPECT_EQ(second_height.get_min(), 1);  // a second region of no lines starts at one line
  EXPECT_EQ(second_height.get_value(), 1);
  EXPECT_FALSE(second_height.is_effective());
  struct row {
    uint32_t index;
    std::vector<int32_t> line;
    std::vector<int32_t> area;
  };
  const row rows[] = {
      {pi::readout_direction, {1, 2}, {1}},
      {pi::output_data_orientation, {1, 2}, {1}},
      {pi::specific_binning, {1, 2}, {1}},
  };
  for (const row& each : rows) {
    EXPECT_EQ(list_of(property(each.index)), each.line) << each.index;
    EXPECT_TRUE(property(each.index).is_writable()) << each.index;
    EXPECT_EQ(property(each.index).get_value(), 1) << each.index;
  }
  view->commands().m_cmdGM.value().current = 8;
  view->m_changes.raise(every_prop_group);
  ASSERT_TRUE(view->update_changedgroups().succeeded());
  EXPECT_EQ(property(pi::sensor_mode).get_value(), 1);
  for (const row& each : rows) {
    EXPECT_EQ(list_of(property(each.index)), each.area) << each.index;
    EXPECT_FALSE(property(each.index).is_writable()) << each.index;
  }
  EXPECT_FALSE(regions.is_writable());
  EXPECT_FALSE(regions.is_effective());
  EXPECT_FALSE(property(pi::binning).is_effective());
}

TEST_F(z50206_view, gains_and_offsets_go_to_ag_and_xs) {
  ASSERT_TRUE(view->set_propertyvalue(&property(pi::contrast_gain_bottom), 0, 300).succeeded());
  EXPECT_EQ(heard(), std::vector<std::string>{"AG0,0,256,300"});
  grabber.clear_lines();
  ASSERT_TRUE(view->set_propertyvalue(&property(pi::tapcalib_offset + 2), 0, 100).succeeded());
  EXPECT_EQ(heard(), std::vector<std::string>{"XS0,2,100,0"});
}

// Two regions of stages must lie one after the other within the sensor's six lines; regions that
// do not are refused before anything goes out, and the count stays one.
TEST_F(z50206_view, two_regions_of_stages_go_out_only_when_they_fit_in_order) {
  constexpr uint32_t k_second = 1;
  ASSERT_TRUE(view->set_propertyvalue(&property(pi::multi_line_sensor_region_top), 0, 0).succeeded());
  ASSERT_TRUE(view->set_propertyvalue(&property(pi::multi_line_sensor_region_height), 0, 2).succeeded());
  struct row {
    int32_t top;
    int32_t height;
    int32_t answer;
  } rows[] = {
      {1, 2, ZYRAERR_INVALIDLINESENSORREGIONS},  // starts inside the first region
      {3, 4, ZYRAERR_INVALIDLINESENSORREGIONS},  // ends past the sixth line
      {3, 2, ZYRA_OK},
  };
  zyra_property& count = property(pi::number_of_multi_line_sensor_regions);
  for (const row& each : rows) {
    ASSERT_TRUE(
        view->set_propertyvalue(&property(pi::multi_line_sensor_region_top + k_second), 0, each.top).succeeded());
    ASSERT_TRUE(
        view->set_propertyvalue(&property(pi::multi_line_sensor_region_height + k_second), 0, each.height).succeeded());
    grabber.clear_lines();
    EXPECT_EQ(view->set_propertyvalue(&count, 0, 2).code(), each.answer) << each.top << "+" << each.height;
    if (each.answer == ZYRA_OK) {
      EXPECT_EQ(heard().front(), "TI0,2,3,2");
    } else {
      EXPECT_EQ(count.get_value(), 1);
      EXPECT_TRUE(heard().empty());
    }
  }
}

TEST_F(z50206_view, a_capture_switches_vc_on_and_off) {
  ASSERT_TRUE(view->start_capture_hook(1).succeeded());
  ASSERT_TRUE(view->stop_capture_hook(0).succeeded());
  EXPECT_EQ(heard(), (std::vector<std::string>{"VC1", "VC0"}));
}

}  // namespace
}  // namespace zyra
