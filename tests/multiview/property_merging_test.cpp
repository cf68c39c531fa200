// The combined camera's properties derived anew from its cameras after a change: the larger or
// smaller of their values, a copy of the last camera's, the 1394 pair's camera-specific properties,
// and the side-by-side pair's choice of the camera that reads alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_camera.h"
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::k_view1;
using testing::k_view2;
using testing::open_pair;

// A refresh after a change, as the owner runs it before it answers the host.
void refresh(viewmulti& view) {
  view.m_changes.raise(every_prop_group);
  ASSERT_EQ(view.update_changedgroups().code(), ZYRA_OK);
}

// The trigger blanking that the pair waits out is the longer camera's, within the range both
// take; whether the pair is alive is the less alive camera's, and each camera answers its own.
TEST(property_merging, largest_and_smallest_values_within_the_shared_range) {
  camera_pair pair({}, {});
  pair.first->offer(prop_index::timing_min_trigger_blanking, {.min = 0, .max = 1, .step = 0, .value = 0.03},
                    prop_attr::is_volatile);
  pair.second->offer(prop_index::timing_min_trigger_blanking, {.min = 0.001, .max = 0.5, .step = 0, .value = 0.02},
                     prop_attr::is_volatile);
  pair.first->offer(prop_index::system_alive, {.min = 1, .max = 3, .value = 2}, prop_attr::is_volatile);
  pair.second->offer(prop_index::system_alive, {.min = 1, .max = 2, .value = 1}, prop_attr::is_volatile);
  std::unique_ptr<viewmulti> view = open_pair(pair);
  refresh(*view);
  zyra_property& blanking = *view->m_properties.host(prop_index::timing_min_trigger_blanking);
  EXPECT_EQ(blanking.get_min(), 0.001);
  EXPECT_EQ(blanking.get_max(), 0.5);
  EXPECT_EQ(blanking.get_value(), 0.03);
  const zyra_property& alive = *view->m_properties.host(prop_index::system_alive);
  EXPECT_EQ(alive.get_value(), 1);
  EXPECT_EQ(alive.get_max(), 2);
  EXPECT_TRUE(alive.get_attribute().has(prop_attr::has_views));

  // A re-read of the volatile value reaches both cameras and derives the pair's value anew.
  pair.second->property(prop_index::timing_min_trigger_blanking).set_value(0.04);
  const int32_t rereads = pair.first->m_rereads;
  EXPECT_EQ(view->read_propertyvalue(&blanking, prop_id::timing_min_trigger_blanking).code(), ZYRA_OK);
  EXPECT_EQ(pair.first->m_rereads, rereads + 1);
  EXPECT_EQ(blanking.get_value(), 0.04);
}

// A value that the cameras work out from their settings follows them too.
TEST(property_merging, a_value_the_cameras_work_out_follows_them) {
  camera_pair pair({}, {});
  pair.first->offer(prop_index::timing_min_trigger_interval, {.min = 0, .max = 1, .step = 0, .value = 0.1});
  pair.second->offer(prop_index::timing_min_trigger_interval, {.min = 0, .max = 1, .step = 0, .value = 0.1});
  std::unique_ptr<viewmulti> view = open_pair(pair);
  pair.first->property(prop_index::timing_min_trigger_interval).set_value(0.3);
  pair.second->property(prop_index::timing_min_trigger_interval).set_range(0, 0.5, 0);
  refresh(*view);
  const zyra_property& interval = *view->m_properties.host(prop_index::timing_min_trigger_interval);
  EXPECT_EQ(interval.get_value(), 0.3);
  EXPECT_EQ(interval.get_max(), 0.5);
}

// The frame bytes are the sum of the cameras' at every refresh; their attributes and range are
// set as the list is built and stay when a camera changes its own later.
TEST(property_merging, frame_bytes_sum_the_cameras_and_keep_the_listed_range) {
  camera_pair pair({}, {});
  for (testing::fake_camera* camera : {pair.first, pair.second})
    camera->offer(prop_index::image_framebytes, {.min = 0, .max = 1000, .value = 100});
  std::unique_ptr<viewmulti> view = open_pair(pair);
  const zyra_property& frameBytes = *view->m_properties.host(prop_index::image_framebytes);
  EXPECT_EQ(frameBytes.get_value(), 200);
  EXPECT_EQ(frameBytes.get_max(), 2000);
  const flags<prop_attr> listed = frameBytes.get_attribute();

  zyra_property& first = pair.first->property(prop_index::image_framebytes);
  first.set_range(0, 4000, 0);
  first.set_value(300);
  first.add_attribute(prop_attr::is_volatile);
  refresh(*view);
  EXPECT_EQ(frameBytes.get_value(), 400);
  EXPECT_EQ(frameBytes.get_max(), 2000);
  EXPECT_EQ(frameBytes.get_attribute(), listed);
}

// Settings of one kind on both cameras are the last camera's, with what the host asked of it;
// an internal trigger leaves the external trigger's settings without effect.
TEST(property_merging, copied_settings_and_the_external_trigger_marks) {
  namespace ts = propvalue::trigger_source;
  for (const int32_t source : {ts::internal, ts::external}) {
    SCOPED_TRACE(source);
    camera_pair pair({}, {});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->offer(prop_index::trigger_source, {.min = 1, .max = 3, .value = 1}, prop_attr::effective);
      camera->offer(prop_index::trigger_polarity, {.min = 1, .max = 2, .value = 1}, prop_attr::effective);
      camera->offer(prop_index::defect_correct_mode, {.min = 1, .max = 2, .value = 1}, prop_attr::effective);
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    ASSERT_EQ(view->prop_setvalue(prop_id::trigger_source, source, 0, true).code(), ZYRA_OK);
    pair.second->property(prop_index::defect_correct_mode).set_value(2);
    pair.second->property(prop_index::defect_correct_mode).set_aux_value(2);
    refresh(*view);
    const zyra_property& defect = *view->m_properties.host(prop_index::defect_correct_mode);
    EXPECT_EQ(defect.get_value(), 2);
    EXPECT_EQ(defect.get_aux_value(), 2);
    EXPECT_EQ(view->m_properties.host(prop_index::trigger_polarity)->is_effective(), source == ts::external);
    EXPECT_TRUE(defect.is_effective());
  }
}

// An exposure that both cameras share is written to camera 2 first; a value that camera 2
// refuses reaches neither camera, one that camera 1 refuses stays with camera 2.
TEST(property_merging, a_shared_exposure_is_written_last_camera_first) {
  camera_pair pair({}, {});
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_syncExposure = true;
    camera->offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 0.5});
  }
  std::unique_ptr<viewmulti> view = open_pair(pair);
  ASSERT_FALSE(view->m_properties.host(prop_index::exposure_time)->get_attribute().has(prop_attr::has_views));
  pair.second->m_setterAnswer = ZYRAERR_INVALIDPARAM;
  pair.first->m_setterCalls.clear();
  EXPECT_EQ(view->prop_setvalue(prop_id::exposure_time, 2, 0, true).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(pair.first->m_setterCalls.empty());
  EXPECT_EQ(pair.first->property(prop_index::exposure_time).get_value(), 0.5);

  pair.second->m_setterAnswer = ZYRA_OK;
  pair.first->m_setterAnswer = ZYRAERR_NOTSUPPORT;
  EXPECT_EQ(view->prop_setvalue(prop_id::exposure_time, 3, 0, true).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(pair.second->property(prop_index::exposure_time).get_value(), 3);
}

// The 1394 pair's CAPTURE MODE belongs to the camera that has it: a view index reaches that
// camera, a write without one is no failure for the camera without it, and the text of a value
// comes from the camera that has it. Other pairs know no such property.
TEST(property_merging, a_camera_specific_property_of_the_1394_pair) {
  const struct {
    const char* model;
    int32_t indexedRead;
    int32_t write;
  } rows[] = {{"Z50116-10B", ZYRA_OK, ZYRA_OK}, {"Z6116-13", ZYRAERR_INVALIDVIEW, ZYRAERR_INVALIDPROPERTY}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    camera_pair pair({.model = row.model}, {.model = row.model});
    pair.first->offer(prop_index::capture_mode, {.min = 1, .max = 2, .value = 1});
    std::unique_ptr<viewmulti> view = open_pair(pair);
    double value = 0;
    EXPECT_EQ(view->prop_getvalue(prop_id::capture_mode | k_view1, value, 0, true).code(), row.indexedRead);
    EXPECT_EQ(view->prop_setvalue(prop_id::capture_mode, 2, 0, true).code(), row.write);
    EXPECT_EQ(pair.first->property(prop_index::capture_mode).get_value(), 2);
  }

  camera_pair pair({.model = "Z50116-10B"}, {.model = "Z50116-10B"});
  pair.first->offer(prop_index::capture_mode, {.min = 1, .max = 2, .value = 2});
  std::unique_ptr<viewmulti> view = open_pair(pair);
  const zyra_property& mode = *view->m_properties.host(prop_index::capture_mode);
  EXPECT_TRUE(mode.is_writable());
  EXPECT_EQ(mode.get_value(), 2);
  const auto text_of = [&](uint32_t id, std::string& text) {
    const double asked = 1;
    char buffer[64] = {};
    uint8_t block[40] = {};
    const double* valuePointer = &asked;
    char* textPointer = buffer;
    const int32_t size = sizeof buffer;
    std::memcpy(block, &id, sizeof id);
    std::memcpy(block + 8, &valuePointer, sizeof valuePointer);
    std::memcpy(block + 24, &textPointer, sizeof textPointer);
    std::memcpy(block + 32, &size, sizeof size);
    const int32_t code = view->prop_getvaluetext(block, true).code();
    text = buffer;
    return code;
  };
  std::string text;
  EXPECT_GE(text_of(prop_id::capture_mode | k_view1, text), 0);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text_of(prop_id::capture_mode | k_view2, text), ZYRAERR_INVALIDVIEW);
  // A view past the cameras names none of them, whether or not a camera has the property.
  constexpr uint32_t k_view3 = 3u << prop_id_bits::view_shift;
  EXPECT_EQ(text_of(prop_id::capture_mode | k_view3, text), ZYRAERR_INVALIDVIEW);
  EXPECT_EQ(text_of(prop_id::sensor_cooler_fan | k_view3, text), ZYRAERR_INVALIDVIEW);
}

// The side-by-side pair reads camera 1 alone at 2x2 binning, or at full resolution through an
// 8-row subarray band from row 8 to row 1336; otherwise both cameras read.
TEST(property_merging, the_side_by_side_pair_chooses_the_camera_by_readout) {
  constexpr int32_t off = propvalue::off_on::off;
  constexpr int32_t on = propvalue::off_on::on;
  const struct {
    int32_t binning, subarray, rows, top;
    bool firstAlone;
  } cases[] = {
      {2, off, 2048, 0, true}, {1, on, 8, 8, true},    {1, on, 8, 1336, true}, {1, on, 8, 7, false},
      {1, on, 8, 1337, false}, {1, on, 16, 64, false}, {1, off, 8, 64, false}, {4, off, 2048, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "binning " << c.binning << ", subarray " << c.subarray << ", rows " << c.rows
                                      << " from " << c.top);
    camera_pair pair({.model = "Z50117-50B"}, {.model = "Z50117-50B"});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->offer(prop_index::binning, {.min = 1, .max = 4, .value = 1});
      camera->offer(prop_index::subarray_mode, {.min = 1, .max = 2, .value = off});
      camera->offer(prop_index::subarray_vsize, {.min = 8, .max = 2048, .value = 2048});
      camera->offer(prop_index::subarray_vpos, {.min = 0, .max = 2040, .value = 0});
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    for (const auto& [id, value] : {std::pair{prop_id::subarray_mode, c.subarray},
                                    {prop_id::subarray_vsize, c.rows},
                                    {prop_id::subarray_vpos, c.top},
                                    {prop_id::binning, c.binning}})
      ASSERT_EQ(view->prop_setvalue(id, value, 0, true).code(), ZYRA_OK);
    EXPECT_EQ(view->active_subview_index(), c.firstAlone ? 0 : viewmulti::k_bothCameras);
  }
}

// Bundles of both cameras' frames share the grabber's bundle memory; before any frame size is
// known the cameras are not told a bundle size.
TEST(property_merging, the_frame_bundle_fits_both_cameras_frames) {
  constexpr double k_bundleMemory = 0x3F00000;
  for (const double frameBytes : {0.0, k_bundleMemory / 4, 1000.0}) {
    SCOPED_TRACE(frameBytes);
    camera_pair pair({}, {});
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->offer(prop_index::framebundle_number, {.min = 1, .max = 64, .value = 8});
      camera->property(prop_index::framebundle_number).set_aux_value(100);  // asked before the limit was known
      camera->offer(prop_index::image_framebytes, {.min = 0, .max = k_bundleMemory, .value = frameBytes});
    }
    std::unique_ptr<viewmulti> view = open_pair(pair);
    refresh(*view);
    const double most = view->m_properties.host(prop_index::framebundle_number)->get_max();
    if (frameBytes == 0) {
      EXPECT_EQ(most, 64);
      EXPECT_EQ(pair.first->property(prop_index::framebundle_number).get_value(), 8);
    } else if (frameBytes < k_bundleMemory / 128) {
      EXPECT_EQ(most, 64) << "small frames leave the cameras' own limit";
      EXPECT_EQ(pair.first->property(prop_index::framebundle_number).get_value(), 64);
    } else {
      EXPECT_EQ(most, 2);
      EXPECT_EQ(pair.first->property(prop_index::framebundle_number).get_value(), 2);
      EXPECT_EQ(pair.second->property(prop_index::framebundle_number).get_value(), 2);
    }
  }
}

// A stored value is the pair's own for what it keeps and each camera's rule for what each camera
// keeps; the pair stores nothing else of its own.
TEST(property_merging, stored_values_by_kind) {
  camera_pair pair({}, {});
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->offer(prop_index::contrast_gain, {.min = 0, .max = 10, .value = 1});
    camera->offer(prop_index::defect_correct_mode, {.min = 1, .max = 2, .value = 1});
  }
  std::unique_ptr<viewmulti> view = open_pair(pair);
  const struct {
    uint32_t index;
    double stored;
    double reads;
  } rows[] = {{prop_index::active_view_index, 2, 2},
              {prop_index::contrast_gain, 7, 7},
              {prop_index::defect_correct_mode, 2, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    zyra_property& property = *view->m_properties.host(row.index);
    EXPECT_EQ(view->store_propertyvalue(&property, 0, row.stored).code(), ZYRA_OK);
    EXPECT_EQ(property.get_value(), row.reads);
  }
}

}  // namespace
}  // namespace zyra
