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

}  // namespace
}  // namespace zyra
