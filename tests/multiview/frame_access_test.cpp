// How a copy into the caller's window lays out the combined camera's two images.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_camera.h"

namespace zyra {
namespace {

using testing::camera_pair;

struct interleave_case {
  const char* name;
  int32_t bundleFrames;       // FRAMEBUNDLE NUMBER, with FRAMEBUNDLE MODE on; 0: bundles off
  std::vector<uint8_t> rows;  // the tag of each row of the caller's window, top to bottom
};

class caller_copy_layout : public ::testing::TestWithParam<interleave_case> {};

// Camera 1's copy tags its bundle's frames 0x10, 0x11, ..., camera 2's 0x20, 0x21, ...; each
// frame of the window is one row of 4 bytes.
TEST_P(caller_copy_layout, interleaves_the_bundle_frames_of_both_cameras) {
  const interleave_case& each = GetParam();
  camera_pair pair{{}, {}};
  const int32_t frames = std::max(each.bundleFrames, 1);
  for (testing::fake_camera* camera : {pair.first, pair.second}) camera->m_stackedWindows = frames;
  pair.first->m_partTag = 0x10;
  pair.second->m_partTag = 0x20;
  std::unique_ptr<viewmulti> view = testing::open_pair(pair);
  if (each.bundleFrames > 0) {
    for (const uint32_t index : {prop_index::framebundle_mode, prop_index::framebundle_number}) {
      zyra_property* property = view->m_properties.host(index);
      ASSERT_NE(property, nullptr);
      property->set_attribute(property->get_attribute() | prop_attr::readable);
      property->set_range(0, 16, 1);
    }
    view->m_properties.host(prop_index::framebundle_mode)->set_value(propvalue::off_on::on);
    view->m_properties.host(prop_index::framebundle_number)->set_value(each.bundleFrames);
  }
  constexpr int32_t k_rowBytes = 4;
  std::vector<uint8_t> window(each.rows.size() * k_rowBytes, 0xFF);
  const std::vector<uint8_t> frame(64, 0);
  host_framerecord record{.size = sizeof(host_framerecord),
                          .frame_index = 0,
                          .frame = window.data(),
                          .row_bytes = k_rowBytes,
                          .width = k_rowBytes,
                          .height = static_cast<int32_t>(each.rows.size())};
  ASSERT_EQ(view->copyframe_tocaller(frame.data(), record).code(), ZYRA_OK);
  std::vector<uint8_t> rows;
  for (size_t r = 0; r < each.rows.size(); ++r) rows.push_back(window[r * k_rowBytes]);
  EXPECT_EQ(rows, each.rows);
}

const interleave_case k_interleaves[] = {
    {"without_bundles_camera_1_above_camera_2", 0, {0x10, 0x10, 0x20, 0x20}},
    {"two_frames_a_bundle", 2, {0x10, 0x20, 0x11, 0x21}},
    {"four_frames_a_bundle", 4, {0x10, 0x20, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23}},
};

INSTANTIATE_TEST_SUITE_P(frame_access, caller_copy_layout, ::testing::ValuesIn(k_interleaves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyra
