// Property requests reach one camera by a view index, or both; reads agree or answer that the
// cameras differ, and a write answers the first camera's refusal.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "zyra/propattr.h"

#include "fake_camera.h"
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::k_view1;
using testing::k_view2;
using testing::offered_range;

// Two open cameras with their exposure and image offset, and the combined camera over them, whose
// copies of those properties carry a value for each camera.
class property_routing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 0.5});
      camera->offer(prop_index::image_top_offset_bytes, {.min = 0, .max = 1 << 30, .value = 0});
      camera->offer(prop_index::defect_correct_mode, {.min = 1, .max = 2, .value = 1});
      ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
    }
    view = testing::combine(pair);
    const flags<prop_attr> perCamera = prop_attr::readable | prop_attr::writable | prop_attr::has_views;
    view->m_properties.host(prop_index::exposure_time)->set_attribute(perCamera);
    view->m_properties.host(prop_index::exposure_time)->set_range(0, 10, 0);
    view->m_properties.host(prop_index::image_top_offset_bytes)->set_attribute(perCamera);
    view->m_properties.host(prop_index::defect_correct_mode)->set_attribute(prop_attr::readable | prop_attr::writable);
    view->m_properties.host(prop_index::defect_correct_mode)->set_range(1, 2, 1);
    ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  }

  double read(uint32_t id, int32_t& code) {
    double value = -1;
    code = view->prop_getvalue(id, value, 0, true).code();
    return value;
  }

  camera_pair pair{{}, {}};
  std::unique_ptr<viewmulti> view;
};

TEST_F(property_routing, reads_agree_or_differ_by_camera) {
  int32_t code = 0;
  EXPECT_EQ(read(prop_id::exposure_time, code), 0.5);
  EXPECT_EQ(code, ZYRA_OK);
  pair.second->property(prop_index::exposure_time).set_value(0.25);
  read(prop_id::exposure_time, code);
  EXPECT_EQ(code, ZYRAERR_VALUEBYVIEW);
  EXPECT_EQ(read(prop_id::exposure_time | k_view2, code), 0.25);
  EXPECT_EQ(code, ZYRA_OK);
  EXPECT_EQ(read(prop_id::exposure_time | k_view1, code), 0.5);
  read(prop_id::exposure_time | (3u << prop_id_bits::view_shift), code);
  EXPECT_EQ(code, ZYRAERR_INVALIDVIEW);
}

// The host's read takes the pair's routing whatever the pair's own copy holds, and a value that a
// camera answered leaves that copy uncommitted.
TEST_F(property_routing, the_hosts_read_takes_the_pairs_routing) {
  constexpr uint32_t k_view3 = 3u << prop_id_bits::view_shift;
  constexpr uint32_t k_view15 = 15u << prop_id_bits::view_shift;
  constexpr uint32_t k_nowhere = 0x00FFFFF0;  // an id neither camera nor the pair has
  constexpr int32_t k_prior = static_cast<int32_t>(0xFF000000u);
  pair.second->property(prop_index::exposure_time).set_value(0.25);
  zyra_property* own = view->m_properties.host(prop_index::exposure_time);
  own->set_value(0.75);
  own->commit();
  own->set_value(0.625);
  struct read_case {
    uint32_t id;
    int32_t option;
    int32_t code;
    double value;
  };
  const read_case cases[] = {
      {prop_id::exposure_time | k_view1, 0, ZYRA_OK, 0.5},
      {prop_id::exposure_time | k_view2, 0, ZYRA_OK, 0.25},
      {prop_id::exposure_time, 0, ZYRAERR_VALUEBYVIEW, -1},
      {prop_id::exposure_time | k_view3, 0, ZYRAERR_INVALIDVIEW, -1},
      {prop_id::exposure_time | k_view15, 0, ZYRAERR_INVALIDVIEW, -1},
      {prop_id::defect_correct_mode | k_view1, 0, ZYRAERR_INVALIDVIEW, -1},
      {k_nowhere | k_view3, 0, ZYRAERR_INVALIDVIEW, -1},
      {k_nowhere | k_view2, 0, ZYRAERR_INVALIDVIEW, -1},
      {0x7FFFFFFF, 0, ZYRAERR_INVALIDVIEW, -1},
      {prop_id::exposure_time, k_prior, ZYRAERR_INVALIDPARAM, -1},
      {prop_id::defect_correct_mode, 0, ZYRA_OK, 1},
  };
  for (const read_case& each : cases) {
    SCOPED_TRACE(each.id);
    double value = -1;
    EXPECT_EQ(view->prop_gethostvalue(each.id, value, each.option).code(), each.code);
    EXPECT_EQ(value, each.value);
  }
  EXPECT_EQ(own->get_committed_elementvalue(0), 0.75);
}

TEST_F(property_routing, image_offset_is_the_first_cameras) {
  pair.second->property(prop_index::image_top_offset_bytes).set_value(4096);
  int32_t code = 0;
  EXPECT_EQ(read(prop_id::image_top_offset_bytes, code), 0);
  EXPECT_EQ(code, ZYRA_OK);
}

TEST_F(property_routing, a_shared_property_takes_no_view_index) {
  EXPECT_EQ(view->prop_setvalue(prop_id::defect_correct_mode | k_view1, 2, 0, true).code(), ZYRAERR_INVALIDVIEW);
  int32_t kind = 0;
  void* pointer = nullptr;
  int32_t count = 0;
  EXPECT_EQ(view->get_propertyarray(prop_id::exposure_time, kind, pointer, count).code(), ZYRAERR_INVALIDPROPERTY);
}

TEST_F(property_routing, writes_reach_both_and_answer_the_first_refusal) {
  EXPECT_EQ(view->prop_setvalue(prop_id::exposure_time, 2, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(pair.first->property(prop_index::exposure_time).get_value(), 2);
  EXPECT_EQ(pair.second->property(prop_index::exposure_time).get_value(), 2);

  pair.first->m_setterAnswer = ZYRAERR_INVALIDPARAM;
  pair.second->m_setterAnswer = ZYRAERR_NOTSUPPORT;
  EXPECT_EQ(view->prop_setvalue(prop_id::exposure_time, 3, 0, true).code(), ZYRAERR_INVALIDPARAM);
  ASSERT_EQ(pair.second->m_setterCalls.size(), 2u);  // camera 1's refusal did not keep camera 2 from it
}

TEST_F(property_routing, a_view_index_writes_one_camera) {
  EXPECT_EQ(view->prop_setvalue(prop_id::exposure_time | k_view2, 4, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(pair.first->property(prop_index::exposure_time).get_value(), 0.5);
  EXPECT_EQ(pair.second->property(prop_index::exposure_time).get_value(), 4);
}

// A refused set-and-get answers the refusal with the value the camera still holds.
TEST_F(property_routing, refused_set_and_get_answers_the_refusal) {
  pair.second->m_setterAnswer = ZYRAERR_NOTSUPPORT;
  double value = 7;
  EXPECT_EQ(view->prop_setgetvalue(prop_id::exposure_time | k_view2, value, 0, true).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(value, 0.5);
  pair.second->m_setterAnswer = ZYRA_OK;
  value = 1.5;
  EXPECT_EQ(view->prop_setgetvalue(prop_id::exposure_time | k_view2, value, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(value, 1.5);
}

// An attribute request without a view index counts the cameras of a per-camera property; with one
// it reads that camera's attributes and gives the host its id back.
TEST_F(property_routing, attributes_count_the_views) {
  pair.second->property(prop_index::exposure_time).set_range(0, 4, 0);
  zyra_propattr record{};
  record.size = sizeof record;
  const auto ask = [&](uint32_t id) {
    record.id = static_cast<int32_t>(id);
    return view->prop_getattr(std::span(reinterpret_cast<uint8_t*>(&record), sizeof record), true).code();
  };
  EXPECT_GT(ask(prop_id::exposure_time), 0);
  EXPECT_EQ(record.viewCount, 2);
  EXPECT_GT(ask(prop_id::exposure_time | k_view2), 0);
  EXPECT_EQ(record.id, static_cast<int32_t>(prop_id::exposure_time | k_view2));
  EXPECT_EQ(record.max, 4);
  EXPECT_EQ(ask(prop_id::defect_correct_mode | k_view1), ZYRAERR_INVALIDVIEW);
}

// Only the 1394 and side-by-side pairs pass two extended blocks on, to camera 2.
TEST_F(property_routing, extended_blocks_need_an_active_camera) {
  uint8_t block[64] = {};
  const int32_t size = sizeof block;
  const int32_t id = 0x40108161;
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + 4, &id, sizeof id);
  EXPECT_EQ(view->access_extparam(block, 0).code(), ZYRAERR_INVALIDVIEW);
  view->select_active_view(2);
  EXPECT_NE(view->access_extparam(block, 0).code(), ZYRAERR_INVALIDVIEW);
}

// The subarray limits are the cameras' when both have the same, and the acting camera's alone;
// sensors of different sizes have none that the pair can offer.
TEST_F(property_routing, subarray_limits_are_the_cameras_shared_ones) {
  const struct {
    const char* what;
    int32_t secondWidth;
    int32_t active;
    int32_t answer;
    int32_t width;  // the limits' largest width, when answered
  } rows[] = {
      {"equal sensors", 640, 0, ZYRA_OK, 640},
      {"camera 2 wider", 800, 0, ZYRAERR_NEWAPIREQUIRED, 0},
      {"camera 2 wider, camera 1 acting", 800, 1, ZYRA_OK, 640},
      {"camera 2 wider and acting", 800, 2, ZYRA_OK, 800},
  };
  for (const auto& row : rows) {
    pair.first->m_sensorWidth = 640;
    pair.first->m_sensorHeight = 480;
    pair.second->m_sensorWidth = row.secondWidth;
    pair.second->m_sensorHeight = 480;
    view->select_active_view(row.active);
    subarraylimits limits{};
    int32_t horizontal = 1;
    int32_t vertical = 1;
    EXPECT_EQ(view->get_subarray_limits(limits, horizontal, vertical).code(), row.answer) << row.what;
    if (row.answer == ZYRA_OK) {
      EXPECT_EQ(limits.h_size.max, row.width) << row.what;
    }
  }
}

}  // namespace
}  // namespace zyra
