// The combined camera's property list after it opens: what either camera offers, the number of
// views, and the synchronous exposure of the two-stream pair.
#include <gtest/gtest.h>

#include <string>

#include "fake_camera.h"
#include "multiview/combined_view.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::open_pair;

TEST(property_list, number_of_view_reads_two_except_side_by_side) {
  const struct {
    const char* model;
    bool offered;
  } rows[] = {{"Z50116-10B", true}, {"Z6116-13", true}, {"Z50117-22CU", true}, {"Z50117-50B", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    camera_pair pair({.model = row.model}, {.model = row.model});
    std::unique_ptr<viewmulti> view = open_pair(pair);
    double views = 0;
    const int32_t code = view->prop_getvalue(prop_id::number_of_view, views, 0, false).code();
    if (row.offered) {
      EXPECT_EQ(code, ZYRA_OK);
      EXPECT_EQ(views, 2);
    } else {
      EXPECT_LT(code, 0);
    }
  }
}

TEST(property_list, lists_what_either_camera_offers) {
  camera_pair pair({}, {});
  pair.second->offer(prop_index::defect_correct_mode, {.min = 1, .max = 2, .value = 2});
  pair.first->offer(prop_index::contrast_gain, {.min = 0, .max = 10, .value = 3});
  pair.second->offer(prop_index::contrast_gain, {.min = 2, .max = 20, .value = 3});
  std::unique_ptr<viewmulti> view = open_pair(pair);
  double value = 0;
  EXPECT_EQ(view->prop_getvalue(prop_id::defect_correct_mode, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 2);
  // Each camera keeps its gain; the combined one carries a value for each.
  const zyra_property& gain = *view->m_properties.host(prop_index::contrast_gain);
  EXPECT_TRUE(gain.get_attribute().has(prop_attr::has_views));
  EXPECT_EQ(view->prop_getvalue(prop_id::contrast_gain, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 3);
}

TEST(property_list, synchronous_exposure_offers_both_and_starts_together) {
  camera_pair pair({}, {});
  pair.first->m_syncExposure = true;
  pair.second->m_syncExposure = true;
  std::unique_ptr<viewmulti> view = open_pair(pair);
  const zyra_property& sync = *view->m_properties.host(prop_index::synchronous_multi_view_exposure);
  EXPECT_TRUE(sync.is_writable());
  EXPECT_TRUE(sync.is_validvalue(1));
  EXPECT_TRUE(sync.is_validvalue(2));
  EXPECT_EQ(sync.get_value(), 2);

  camera_pair lone({}, {});
  lone.first->m_syncExposure = true;
  std::unique_ptr<viewmulti> each = open_pair(lone);
  const zyra_property& fixed = *each->m_properties.host(prop_index::synchronous_multi_view_exposure);
  EXPECT_FALSE(fixed.is_writable());
  EXPECT_FALSE(fixed.is_validvalue(2));
}

// A write of synchronous exposure reads back as written; with it off on an internal trigger each
// camera keeps its own exposure and takes its trigger on the level when both can be led by a
// software trigger, else on the edge; with it on the pair has one exposure and reads out together.
TEST(property_list, synchronous_exposure_reads_back_and_decides_the_exposure_and_trigger) {
  namespace act = propvalue::trigger_active;
  for (const bool level : {false, true}) {
    camera_pair pair({}, {});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->m_syncExposure = true;
      camera->m_levelTrigger = level;
      camera->offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 0.5});
      camera->offer(prop_index::trigger_source, {.min = 1, .max = 3, .step = 1, .value = 1});
      camera->offer(prop_index::trigger_active, {.min = 1, .max = 3, .step = 1, .value = 1});
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    const zyra_property& exposure = *view->m_properties.host(prop_index::exposure_time);
    for (const double written : {1.0, 2.0, 1.0}) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", written " << written);
      for (testing::fake_camera* camera : {pair.first, pair.second}) camera->m_syncExposureSet.clear();
      double value = 0;
      ASSERT_EQ(view->prop_setvalue(prop_id::synchronous_multi_view_exposure, written, 0, true).code(), ZYRA_OK);
      EXPECT_EQ(view->prop_getvalue(prop_id::synchronous_multi_view_exposure, value, 0, true).code(), ZYRA_OK);
      EXPECT_EQ(value, written);
      EXPECT_EQ(exposure.get_attribute().has(prop_attr::has_views), written == 1.0);
      const int32_t active = written == 2.0 ? act::syncreadout : level ? act::level : act::edge;
      for (testing::fake_camera* camera : {pair.first, pair.second}) {
        EXPECT_EQ(camera->property(prop_index::trigger_active).get_value(), active);
        ASSERT_FALSE(camera->m_syncExposureSet.empty());
        EXPECT_EQ(camera->m_syncExposureSet.back(), written == 2.0);
      }
    }
  }
}

// The combined frame holds camera 1's image, then camera 2's.
TEST(property_list, frame_bytes_add_up_and_place_the_second_image) {
  const struct {
    const char* model;
    double secondOffset;
  } rows[] = {{"Z6116-13", 1000}, {"Z50116-10B", 1000}, {"Z50117-22CU", 1000}, {"Z50117-50B", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    camera_pair pair({.model = row.model}, {.model = row.model});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      const double bytes = camera == pair.first ? 1000 : 3000;
      camera->offer(prop_index::image_framebytes, {.min = 0, .max = 4000, .value = bytes});
      camera->offer(prop_index::image_top_offset_bytes, {.min = 0, .max = 0, .value = 0});
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    double value = 0;
    EXPECT_EQ(view->prop_getvalue(prop_id::image_framebytes, value, 0, false).code(), ZYRA_OK);
    EXPECT_EQ(value, 4000);
    EXPECT_EQ(pair.second->property(prop_index::image_top_offset_bytes).get_value(), row.secondOffset);
    EXPECT_EQ(pair.first->property(prop_index::image_top_offset_bytes).get_value(), 0);
  }
}

// The pair's image has camera 1's shape; the side-by-side pair holds both images in each row at
// BINNING 1, and offers rows of either length.
TEST(property_list, rows_hold_both_images_only_side_by_side_at_full_resolution) {
  const struct {
    const char* model;
    double binning;
    double rowBytes;
    double mostRowBytes;
  } rows[] = {{"Z50117-50B", 1, 2048, 8192}, {"Z50117-50B", 2, 1024, 8192}, {"Z6116-13", 1, 1024, 4096}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.model) + " at binning " + std::to_string(row.binning));
    camera_pair pair({.model = row.model}, {.model = row.model});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      const bool first = camera == pair.first;
      camera->offer(prop_index::binning, {.min = 1, .max = 2, .value = row.binning});
      camera->offer(prop_index::image_width, {.min = 8, .max = 2048, .value = first ? 512.0 : 256.0});
      camera->offer(prop_index::image_rowbytes, {.min = 16, .max = 4096, .step = 2, .value = first ? 1024.0 : 512.0});
      camera->offer(prop_index::image_framebytes, {.min = 0, .max = 8388608, .value = first ? 524288.0 : 131072.0});
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    double width = 0;
    double rowBytes = 0;
    EXPECT_EQ(view->prop_getvalue(prop_id::image_width, width, 0, false).code(), ZYRA_OK);
    EXPECT_EQ(view->prop_getvalue(prop_id::image_rowbytes, rowBytes, 0, false).code(), ZYRA_OK);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(rowBytes, row.rowBytes);
    const zyra_property& rowsOffered = *view->m_properties.host(prop_index::image_rowbytes);
    EXPECT_EQ(rowsOffered.get_max(), row.mostRowBytes);
    EXPECT_EQ(rowsOffered.get_min(), row.mostRowBytes / 256);
  }
}

// In a sensor mode where each camera reads two views into a frame, the pair's heights count both
// views, and their maximum too, so the pair never reads a height above its own maximum.
TEST(property_list, heights_count_the_views_each_camera_reads_into_a_frame) {
  constexpr double k_viewHeight = 1024;
  for (const int32_t views : {1, 2}) {
    SCOPED_TRACE(views);
    camera_pair pair({}, {});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->offer(prop_index::number_of_view, {.min = 1, .max = 2, .value = static_cast<double>(views)});
      camera->offer(prop_index::image_height, {.min = 1, .max = k_viewHeight, .value = k_viewHeight});
      camera->offer(prop_index::frame_height, {.min = 1, .max = k_viewHeight, .value = k_viewHeight});
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    ASSERT_EQ(view->update_changedgroups().code(), ZYRA_OK);
    for (const uint32_t index : {prop_index::image_height, prop_index::frame_height}) {
      const zyra_property& height = *view->m_properties.host(index);
      EXPECT_EQ(height.get_value(), k_viewHeight * views);
      EXPECT_EQ(height.get_max(), k_viewHeight * views);
    }
  }
}

// The pair's data type follows a depth both cameras took, and its frames' pixel type is the one
// the acting camera tells, its packed type included.
TEST(property_list, pixel_type_follows_the_cameras_depth) {
  namespace datatype = legacy_datatype;
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = open_pair(pair);
  for (viewbase* camera : {view->get_subview(0), view->get_subview(1)}) camera->m_datatype = datatype::mono16;
  view->m_datatype = datatype::mono8;
  ASSERT_EQ(view->update_changedgroups().code(), ZYRA_OK);
  EXPECT_EQ(view->m_datatype.load(), datatype::mono16);
  // Choosing the acting cameras anew gives them the depth the pair took.
  view->get_subview(1)->m_datatype = datatype::mono8;
  view->select_active_view(0);
  EXPECT_EQ(view->get_subview(1)->m_datatype.load(), datatype::mono16);

  constexpr int32_t k_mono12p = 5;
  auto& first = static_cast<testing::fake_camera&>(*view->get_subview(0));
  first.m_packedType = true;
  first.m_nativePixelType = k_mono12p;
  first.m_datatype = datatype::packed12;
  int32_t pixelType = 0;
  ASSERT_EQ(view->datatype_to_pixeltype(pixelType, false).code(), ZYRA_OK);
  EXPECT_EQ(pixelType, k_mono12p);
}

}  // namespace
}  // namespace zyra
