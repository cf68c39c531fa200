// The older requests: capabilities both cameras share, settings both take, refusals answered.
#include <gtest/gtest.h>

#include <string>

#include "fake_camera.h"
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::combine;

constexpr uint32_t k_mono8 = 1;
constexpr uint32_t k_rgb24 = 0x40000;
constexpr uint32_t k_datatype4 = 4;

TEST(legacy_requests, capabilities_are_shared) {
  camera_pair pair({}, {});
  pair.first->m_datatypeCaps = 0x3;
  pair.second->m_datatypeCaps = 0x1;
  EXPECT_EQ(combine(pair)->get_datatypecaps(), 0x1u);
}

// The function word too is what both cameras can do; the words past the first six stay open.
TEST(legacy_requests, the_function_word_is_what_both_cameras_can_do) {
  camera_pair pair({}, {});
  pair.first->m_functionCaps = 0x7;
  pair.second->m_functionCaps = 0x5;
  pair.first->m_regionDataCaps = pair.second->m_regionDataCaps = 0;
  std::unique_ptr<viewmulti> view = combine(pair);
  ASSERT_EQ(view->update_capabilities().code(), ZYRA_OK);
  EXPECT_EQ(view->get_functioncaps({}), 0x5u);
  EXPECT_EQ(view->get_regiondatacaps(), ~0u);
}

// A camera that refuses the device check keeps the pair from being a camera, with its code.
TEST(legacy_requests, a_camera_refusing_the_device_check_is_the_pairs_answer) {
  for (testing::fake_camera* camera_pair::*refusing : {&camera_pair::first, &camera_pair::second}) {
    camera_pair pair({}, {});
    (pair.*refusing)->m_deviceAnswer = ZYRAERR_NOTSUPPORT;
    EXPECT_EQ(combine(pair)->verify_device().code(), ZYRAERR_NOTSUPPORT);
  }
  camera_pair pair({}, {});
  EXPECT_EQ(combine(pair)->verify_device().code(), ZYRA_OK);
}

// The display-bits types a data type allows: mono data the masks 1 and 4, colour data 4 alone.
TEST(legacy_requests, display_bits_type_masks) {
  struct bits_case {
    uint32_t datatype;
    uint32_t type;
    int32_t code;
  };
  constexpr uint32_t k_mono16 = 2;
  constexpr uint32_t k_rgb48 = 0x100000;
  const bits_case cases[] = {
      {k_rgb24, 4, ZYRA_OK},  {k_rgb24, 1, ZYRAERR_NOTSUPPORT},  {k_rgb24, 2, ZYRAERR_NOTSUPPORT},
      {k_rgb48, 4, ZYRA_OK},  {k_rgb48, 1, ZYRAERR_NOTSUPPORT},  {k_mono16, 4, ZYRA_OK},
      {k_mono16, 1, ZYRA_OK}, {k_mono16, 2, ZYRAERR_NOTSUPPORT}, {k_mono8, 5, ZYRA_OK},
  };
  for (const bits_case& each : cases) {
    SCOPED_TRACE(std::to_string(each.datatype) + " " + std::to_string(each.type));
    camera_pair pair({}, {});
    std::unique_ptr<viewmulti> view = combine(pair);
    ASSERT_EQ(view->set_datatype(each.datatype).code(), ZYRA_OK);
    EXPECT_EQ(view->set_bitstype(each.type).code(), each.code);
    EXPECT_EQ(view->m_bitstype, each.code == ZYRA_OK ? each.type : 0u);
  }
}

TEST(legacy_requests, bits_type_by_data_type) {
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  ASSERT_EQ(view->set_datatype(k_rgb24).code(), ZYRA_OK);
  EXPECT_EQ(view->set_bitstype(5).code(), ZYRA_OK);
  EXPECT_EQ(view->m_bitstype, 5u);
  EXPECT_EQ(view->set_bitstype(1).code(), ZYRAERR_NOTSUPPORT);
  ASSERT_EQ(view->set_datatype(k_mono8).code(), ZYRA_OK);
  EXPECT_EQ(view->set_bitstype(1).code(), ZYRA_OK);
  view->m_datatype = k_datatype4;
  EXPECT_EQ(view->set_bitstype(5).code(), ZYRAERR_UNREACH);
}

// A refused data type or bits type answers the camera's code, and the combined camera keeps what
// it had.
TEST(legacy_requests, refusal_answers_the_camera_code) {
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  ASSERT_EQ(view->set_datatype(k_mono8).code(), ZYRA_OK);
  ASSERT_EQ(view->set_bitstype(1).code(), ZYRA_OK);
  pair.second->m_refusal = ZYRAERR_NOTSUPPORT;
  EXPECT_EQ(view->set_datatype(k_rgb24).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(view->m_datatype.load(), k_mono8);
  EXPECT_EQ(pair.first->m_datatype.load(), k_rgb24);  // the camera that took it keeps it
  EXPECT_EQ(view->set_bitstype(4).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(view->m_bitstype, 1u);
}

TEST(legacy_requests, binning_refused_by_the_second_is_undone_on_the_first) {
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  const uint32_t old = static_cast<uint32_t>(view->m_properties.host(prop_index::binning)->get_value());
  constexpr uint32_t k_binning2 = 0x00020002;
  pair.second->m_refusal = ZYRAERR_INVALIDPARAM;
  EXPECT_EQ(view->set_binning(k_binning2).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(pair.first->m_binnings, (std::vector<uint32_t>{k_binning2, old}));
  EXPECT_EQ(pair.second->m_binnings, (std::vector<uint32_t>{k_binning2}));
}

TEST(legacy_requests, device_strings_of_the_1394_pair_come_from_the_first_camera) {
  constexpr int32_t k_firstString = 0x04001101;
  constexpr int32_t k_lastString = 0x04001105;
  for (const char* model : {"Z50116-10B", "Z6116-13"}) {
    SCOPED_TRACE(model);
    camera_pair pair({.model = model}, {.model = model});
    std::unique_ptr<viewmulti> view = combine(pair);
    const bool fromFirst = std::string(model) == "Z50116-10B";
    for (int32_t id : {k_firstString, k_lastString, k_lastString + 1}) {
      char text[32] = {};
      const int32_t code = view->get_devicestring(id, text, sizeof text).code();
      if (fromFirst && id <= k_lastString) {
        EXPECT_EQ(code, ZYRA_OK);
        char own[32] = {};
        ASSERT_EQ(pair.first->get_devicestring(id, own, sizeof own).code(), ZYRA_OK);
        EXPECT_STREQ(text, own);
      } else {
        EXPECT_EQ(code, ZYRAERR_UNKNOWNSTRID) << std::hex << id;
      }
    }
  }
}

// The pair can do what both cameras can; a property id is the pair's when the cameras that name
// one agree; the readout speed is the faster camera's unless neither can tell.
TEST(legacy_requests, spread_requests_answer_for_both_cameras) {
  for (const bool both : {false, true}) {
    camera_pair pair({}, {});
    pair.first->m_syncExposure = pair.first->m_levelTrigger = true;
    pair.second->m_syncExposure = pair.second->m_levelTrigger = both;
    std::unique_ptr<viewmulti> view = combine(pair);
    EXPECT_EQ(view->supports_syncexposure(), both);
    EXPECT_EQ(view->supports_softwaretrigger(), both);
    EXPECT_EQ(view->query_subview_flag(), both);
    EXPECT_FALSE(view->needs_emulatedevent(0));
  }
  const struct {
    int32_t first, second, pair;
  } ids[] = {{0, 0, 0}, {0, 0x200310, 0x200310}, {0x200310, 0x200310, 0x200310}, {0x200310, 0x200320, 0}};
  for (const auto& row : ids) {
    camera_pair pair({}, {});
    pair.first->m_coolerId = row.first;
    pair.second->m_coolerId = row.second;
    EXPECT_EQ(combine(pair)->get_coolerpropid(), row.pair);
  }
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  pair.first->m_fastestReadout = 2;
  pair.second->m_fastestReadout = 3;
  int32_t speed = 0;
  EXPECT_EQ(view->get_readoutspeed_max(speed).code(), ZYRA_OK);
  EXPECT_EQ(speed, 3);
  pair.second->m_readoutAnswer = ZYRAERR_NOTSUPPORT;
  EXPECT_EQ(view->get_readoutspeed_max(speed).code(), ZYRA_OK);
  EXPECT_EQ(speed, 2);
  pair.first->m_readoutAnswer = ZYRAERR_INVALIDPARAM;
  EXPECT_EQ(view->get_readoutspeed_max(speed).code(), ZYRAERR_NOTSUPPORT);
}

// A display range that a camera refuses is not the pair's; an empty range is refused.
TEST(legacy_requests, display_ranges_reach_both_cameras) {
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  EXPECT_EQ(view->set_bitsinputrange(4095, 16).code(), ZYRA_OK);
  EXPECT_EQ(pair.second->m_bitsInputHigh, 4095);
  EXPECT_EQ(view->m_bitsInputLow, 16);
  EXPECT_EQ(view->set_bitsoutputrange(10, 10).code(), ZYRAERR_INVALIDPARAM);
}

// The older trigger code of the two-stream pair is a trigger source on both cameras: 32 runs them
// on the software trigger; while the pair runs on its internal trigger it answers code 1.
TEST(legacy_requests, trigger_codes_of_the_two_stream_pair) {
  camera_pair pair({}, {});
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->offer(prop_index::sensor_mode, {.min = 1, .max = 1, .value = 1});
    camera->offer(prop_index::trigger_source, {.min = 1, .max = 3, .value = 1});
    camera->offer(prop_index::trigger_mode, {.min = 1, .max = 6, .value = 1});
    camera->offer(prop_index::trigger_active, {.min = 1, .max = 3, .value = 1}).set_default(1);
    ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  }
  std::unique_ptr<viewmulti> view = combine(pair);
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  int32_t code = 0;
  EXPECT_EQ(view->get_triggermode(code).code(), ZYRA_OK);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(view->set_triggermode(32).code(), ZYRA_OK);
  EXPECT_EQ(pair.first->property(prop_index::trigger_source).get_value(), propvalue::trigger_source::software);
  EXPECT_EQ(pair.second->property(prop_index::trigger_source).get_value(), propvalue::trigger_source::software);
  EXPECT_EQ(view->set_triggermode(1).code(), ZYRA_OK);
  EXPECT_EQ(pair.second->property(prop_index::trigger_source).get_value(), propvalue::trigger_source::internal);
}

}  // namespace
}  // namespace zyra
