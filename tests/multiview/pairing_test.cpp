// Which cameras pair into one, with which kind, and the combined camera they make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_camera.h"
#include "multiview/combined_view.h"
#include "multiview/pairing.h"

namespace zyra {
namespace {

using testing::camera_identity;
using testing::camera_pair;
using testing::combine;

// Checks the pairing rules with tables of camera pairs, then the combined view built from two such
// cameras. The pairing rows ask the two free functions directly and build no view. The later tests
// go through `combine`, which builds the view without asking whether the pair is allowed, so they
// can also join cameras that the pairing rows refuse. The view owns both cameras from then on, and
// the raw pointers in `camera_pair` are good only while it lives.
struct pairing_case {
  const char* name;
  camera_identity first;
  camera_identity second;
  int32_t mask;
  bool combined;
  int32_t kind;
};

// Which mask bit a pair needs depends on its model: 0x01 for Z50116-10B, 0x02 for Z6116-13 and
// -14, 0x08 or 0x10 for Z50117-22CU, only 0x10 for Z50117-22C, and none for Z50117-50B. The last
// wants ids that end in a digit and differ there at most: 2001 with 2002 pairs, 2101 with 2202
// does not. Differing versions part two Z6116-13 (2.0 and 1.09) but not two Z50116-10B (1.05 and
// 1.10).
const pairing_case k_pairings[] = {
    {"rows_pair_any_mask", {"Z50117-50B", "1.0.3", "S/N: 2001"}, {"Z50117-50B", "1.0.4", "S/N: 2002"}, 0, true, 1},
    {"rows_ids_end_in_letter",
     {"Z50117-50B", "1.0.3", "S/N: 200A"},
     {"Z50117-50B", "1.0.3", "S/N: 200B"},
     0x9F,
     false,
     1},
    {"rows_ids_differ_before_last",
     {"Z50117-50B", "1.0.3", "S/N: 2101"},
     {"Z50117-50B", "1.0.3", "S/N: 2202"},
     0,
     false,
     1},
    {"rows_equal_ids", {"Z50117-50B", "1.0.3", "S/N: 2001"}, {"Z50117-50B", "1.0.3", "S/N: 2001"}, 0, true, 1},
    {"rows_empty_id", {"Z50117-50B", "1.0.3", ""}, {"Z50117-50B", "1.0.3", ""}, 0, false, 1},
    {"pair_1394_with_bit", {"Z50116-10B", "1.05", "000011"}, {"Z50116-10B", "1.10", "000012"}, 0x01, true, 1},
    {"pair_1394_without_bit", {"Z50116-10B", "1.05", "000011"}, {"Z50116-10B", "1.05", "000012"}, 0x1E, false, 1},
    {"two_streams_without_bit", {"Z6116-13", "2.0", "S/N 1"}, {"Z6116-13", "2.0", "S/N 2"}, 0x01, false, 2},
    {"two_streams_with_bit", {"Z6116-13", "2.0", "S/N 1"}, {"Z6116-13", "2.0", "S/N 2"}, 0x02, true, 2},
    {"two_streams_14", {"Z6116-14", "2.0", "S/N 1"}, {"Z6116-14", "2.0", "S/N 1"}, 0x02, true, 2},
    {"two_streams_versions_differ", {"Z6116-13", "2.0", "S/N 1"}, {"Z6116-13", "1.09", "S/N 2"}, 0x02, false, 2},
    {"usb3_pair_kind0", {"Z50117-22CU", "2.95", "1"}, {"Z50117-22CU", "2.95", "2"}, 0x08, true, 0},
    {"usb3_pair_kind4", {"Z50117-22CU", "2.95", "1"}, {"Z50117-22CU", "2.95", "2"}, 0x10, true, 4},
    {"usb3_pair_no_bit", {"Z50117-22CU", "2.95", "1"}, {"Z50117-22CU", "2.95", "2"}, 0x03, false, 0},
    {"direct_pair_needs_0x10", {"Z50117-22C", "2.0", "1"}, {"Z50117-22C", "2.0", "2"}, 0x08, false, 0},
    {"direct_pair", {"Z50117-22C", "2.0", "1"}, {"Z50117-22C", "2.0", "2"}, 0x10, true, 4},
    {"usb3_z50145", {"Z50145-20C", "4.30", "1"}, {"Z50145-20C", "4.30", "2"}, 0x10, true, 4},
    {"models_differ", {"Z6116-13", "2.0", "S/N 1"}, {"Z6116-14", "2.0", "S/N 1"}, 0x9F, false, 2},
    {"model_differs_by_a_byte", {"Z50117-50B", "1.0", "S/N: 1"}, {"Z50117-50b", "1.0", "S/N: 1"}, 0x9F, false, 1},
    {"no_family", {"Z6110-30", "1.0", "S/N 1"}, {"Z6110-30", "1.0", "S/N 1"}, 0x9F, false, 0},
    {"model_unread", {nullptr, "1.0", "S/N: 1"}, {nullptr, "1.0", "S/N: 1"}, 0x9F, false, 0},
};

class pairing : public ::testing::TestWithParam<pairing_case> {};

TEST_P(pairing, follows_mask_model_version_and_id) {
  const pairing_case& row = GetParam();
  testing::fake_camera first(row.first);
  testing::fake_camera second(row.second);
  EXPECT_EQ(viewmulti_can_combine(row.mask, first, second), row.combined);
  // The kind is worked out from the mask and the first camera alone, so a refused pair has one
  // too: `models_differ` expects 2 although nothing is combined.
  EXPECT_EQ(viewmulti_combine_kind(row.mask, first), row.kind);
}

// The row names become test names, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(models, pairing, ::testing::ValuesIn(k_pairings),
                         [](const ::testing::TestParamInfo<pairing_case>& info) { return info.param.name; });

// The default of 600 bytes is well above the 255 characters at which the view cuts a joined id, so
// a cut seen in a test is the view's own.
std::string text_of(viewbase& view, int32_t id, int32_t size = 600) {
  std::string text(static_cast<size_t>(size), '\0');
  EXPECT_EQ(view.get_devicestring(id, text.data(), size).code(), ZYRA_OK) << std::hex << id;
  // Drops the zero bytes after the text; without this the string would keep its full `size` and
  // equal no expected text.
  text.resize(std::strlen(text.c_str()));
  return text;
}

struct identity_case {
  const char* name;
  const char* firstId;
  const char* secondId;
  const char* combinedId;
};

// Ids that differ only behind the part mark give the shared number once; otherwise the second id
// follows a plus sign without its "S/N: " prefix, and both keep their parts. The slash inside
// "S/N" is no part mark.
const identity_case k_identities[] = {
    {"halves_of_one_number", "S/N: 123456/1", "S/N: 123456/2", "S/N: 123456"},
    {"second_half_marked", "S/N: 123456/A", "S/N: 123456/B*x", "S/N: 123456"},
    {"two_numbers", "S/N: 111111", "S/N: 222222", "S/N: 111111+222222"},
    {"two_numbers_with_parts", "S/N: 111111/1", "S/N: 222222/2", "S/N: 111111/1+222222/2"},
    {"plain_ids", "000011", "000012", "000011+000012"},
    {"equal_plain_ids", "000011", "000011", "000011"},
};

class identity : public ::testing::TestWithParam<identity_case> {};

TEST_P(identity, joins_the_camera_ids) {
  const identity_case& row = GetParam();
  // Only the ids are set; model and version keep their defaults, equal on both cameras.
  camera_pair pair({.cameraId = row.firstId}, {.cameraId = row.secondId});
  std::unique_ptr<viewmulti> view = combine(pair);
  EXPECT_EQ(text_of(*view, ZYRASTR_CAMERAID), row.combinedId);
}

INSTANTIATE_TEST_SUITE_P(ids, identity, ::testing::ValuesIn(k_identities),
                         [](const ::testing::TestParamInfo<identity_case>& info) { return info.param.name; });

TEST(identity, keeps_equal_texts_and_names_the_vendor) {
  camera_pair pair({.model = "Z6116-13", .version = "2.0"}, {.model = "Z6116-13", .version = "2.0"});
  std::unique_ptr<viewmulti> view = combine(pair);
  EXPECT_EQ(text_of(*view, ZYRASTR_MODEL), "Z6116-13");
  EXPECT_EQ(text_of(*view, ZYRASTR_CAMERAVERSION), "2.0");
  EXPECT_EQ(text_of(*view, ZYRASTR_VENDOR), "Vantrel");
  EXPECT_EQ(text_of(*view, ZYRASTR_BUS), "Simulated");
}

TEST(identity, joins_differing_versions_and_cuts_a_long_join) {
  const std::string longFirst(200, '1');
  const std::string longSecond(200, '2');
  camera_pair pair({.version = "1.09", .cameraId = longFirst.c_str()},
                   {.version = "2.0", .cameraId = longSecond.c_str()});
  std::unique_ptr<viewmulti> view = combine(pair);
  EXPECT_EQ(text_of(*view, ZYRASTR_CAMERAVERSION), "1.09+2.0");
  const std::string id = text_of(*view, ZYRASTR_CAMERAID);
  // The full join would be 200 + 1 + 200 = 401 characters. Cut to 255 it keeps the whole first id,
  // the plus sign and 54 characters of the second.
  EXPECT_EQ(id.size(), 255u);
  EXPECT_EQ(id.substr(0, 201), longFirst + "+");
}

TEST(construction, links_both_cameras_to_the_combined_view) {
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  EXPECT_EQ(pair.first->m_parentView, view.get());
  EXPECT_EQ(pair.second->m_parentView, view.get());
  EXPECT_EQ(view->get_subview(0), pair.first);
  EXPECT_EQ(view->get_subview(1), pair.second);
  // An index outside 0 and 1 answers null instead of reading past the pair.
  EXPECT_EQ(view->get_subview(2), nullptr);
  EXPECT_EQ(view->get_subview(-1), nullptr);
  EXPECT_GE(view->m_apiLevel, 310);
  EXPECT_EQ(pair.first->m_apiLevel, view->m_apiLevel);
}

struct mode_case {
  const char* model;
  combine_mode mode;
  bool directCapture;
  bool worker;
};

// The model must match as a whole: Z50117-22C captures directly and has a worker, while the same
// name with "-1" behind it falls back to plain two streams, as does Z50117-22CUX.
const mode_case k_modes[] = {
    {"Z50116-10B", combine_mode::private_frames_1394, false, true},
    {"Z50117-50B", combine_mode::private_frames_rows, false, true},
    {"Z50117-22CU", combine_mode::shared_frames, false, true},
    {"Z50117-22C", combine_mode::two_streams, true, true},
    {"Z50117-22C-1", combine_mode::two_streams, false, false},
    {"Z50117-22CUX", combine_mode::two_streams, false, false},
    {"Z6116-13", combine_mode::two_streams, false, false},
};

TEST(construction, chooses_the_combine_mode_from_the_model) {
  for (const mode_case& row : k_modes) {
    SCOPED_TRACE(row.model);
    camera_pair pair({.model = row.model}, {.model = row.model});
    // Each view is built with the default kind 2, so the differences between rows come from the
    // model alone.
    std::unique_ptr<viewmulti> view = combine(pair);
    EXPECT_EQ(view->mode(), row.mode);
    EXPECT_EQ(view->is_directcapture_model(), row.directCapture);
    EXPECT_EQ(view->has_frameworker(), row.worker);
  }
}

TEST(construction, active_view_links_the_partner) {
  camera_pair pair({}, {});
  std::unique_ptr<viewmulti> view = combine(pair);
  // Views are selected from 1 and cameras indexed from 0, so view 2 is index 1; view 0 selects
  // neither camera alone and gives -1. Only the active camera points to its partner, and the link
  // must go when the selection ends.
  view->select_active_view(2);
  EXPECT_EQ(view->active_subview_index(), 1);
  EXPECT_EQ(pair.second->m_companion, pair.first);
  EXPECT_EQ(pair.first->m_companion, nullptr);
  view->select_active_view(0);
  EXPECT_EQ(view->active_subview_index(), -1);
  EXPECT_EQ(pair.second->m_companion, nullptr);
}

}  // namespace
}  // namespace zyra
