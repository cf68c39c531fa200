// The view base: identity texts, private requests, open and close, the latest frame and the
// version checks that drivers make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_view.h"

namespace zyra {
namespace {

using testing::test_view;

std::string devicestring(viewbase& view, int32_t id, int32_t size, result& answer) {
  std::string buffer(static_cast<size_t>(size), '#');
  answer = view.get_devicestring(id, buffer.data(), size);
  return buffer.c_str();
}

TEST(view_base, device_strings_answer_their_member_the_api_level_or_not_supported) {
  test_view view;
  view.m_textModuleVersion = "7.2.0.15";
  result answer;
  EXPECT_EQ(devicestring(view, ZYRASTR_MODEL, 64, answer), "");
  EXPECT_EQ(answer.code(), ZYRA_OK);
  devicestring(view, ZYRASTR_BUS, 64, answer);
  EXPECT_EQ(answer.code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(devicestring(view, 0x04000107, 64, answer), "7.2.0.15");
  devicestring(view, 0x04000777, 64, answer);
  EXPECT_EQ(answer.code(), ZYRAERR_UNKNOWNSTRID);

  const struct {
    int32_t level;
    const char* text;
  } levels[] = {{305, "3.00"}, {310, "3.10"}, {400, "4.00"}};
  for (const auto& c : levels) {
    view.m_apiLevel = c.level;
    EXPECT_EQ(devicestring(view, 0x04000108, 64, answer), c.text) << c.level;
  }
}

TEST(view_base, a_device_string_is_cut_to_the_buffer_and_terminated) {
  test_view view;
  view.m_textVendor = "Vantrel";
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(view.get_devicestring(ZYRASTR_VENDOR, buffer, 4).code(), ZYRA_OK);
  EXPECT_STREQ(buffer, "Van");
  EXPECT_EQ(buffer[4], '#');  // nothing beyond the given size
}

TEST(view_base, the_runtime_version_error_names_the_required_version) {
  test_view view;
  view.m_textRequiredVersion = "4.2";
  char text[64];
  EXPECT_EQ(view.get_errortext(ZYRAERR_RUNTIMEVERSION, text, sizeof text).code(), ZYRA_OK);
  EXPECT_STREQ(text, "Required runtime version is 4.2 or newer!");
  EXPECT_EQ(view.get_errortext(ZYRAERR_BUSY, text, 7).code(), ZYRA_OK);
  EXPECT_STREQ(text, "Status");
}

TEST(view_base, commit_request_commits_every_property_and_lets_the_caller_go_on) {
  test_view view;
  zyra_property& exposure = view.offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 1});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  exposure.set_value(2);
  ASSERT_TRUE(exposure.is_changed());
  zyraparam request{.code = ZYRAFN_VIEW_COMMITPROPERTIES};
  EXPECT_EQ(view.handle_privatemessage(request).code(), ZYRAERR_UNKNOWNMSGID);
  EXPECT_FALSE(exposure.is_changed());
}

TEST(view_base, open_lists_the_visible_properties_and_close_frees_only_the_list) {
  test_view view;
  view.offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 1});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  EXPECT_TRUE(view.is_open(false, nullptr));
  ASSERT_EQ(view.m_effective.size(), 1u);
  EXPECT_EQ(view.m_capabilityUpdates, 1);

  EXPECT_EQ(view.close(false).code(), ZYRA_OK);
  EXPECT_FALSE(view.is_open(false, nullptr));
  EXPECT_TRUE(view.m_effective.empty());

  view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  EXPECT_EQ(view.m_effective.size(), 2u);  // rebuilt from the table
}

TEST(view_base, a_failed_property_list_leaves_the_view_closed) {
  struct refusing_view : test_view {
    result init_propertylist() override { return ZYRAERR_NOMEMORY; }
  } view;
  EXPECT_EQ(view.open_plain().code(), ZYRAERR_NOMEMORY);
  EXPECT_FALSE(view.is_open(false, nullptr));
  EXPECT_EQ(view.m_capabilityUpdates, 0);
}

TEST(view_base, open_takes_defaults_as_requested_values_except_for_locked_properties) {
  test_view view;
  zyra_property& exposure = view.offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 1});
  exposure.set_default(3);
  zyra_property& source = view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1});
  source.set_default(2);
  source.change_attribute2(prop_attr2::locked, {});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  EXPECT_EQ(exposure.get_aux_value(), 3);
  EXPECT_EQ(source.get_aux_value(), 0);
}

TEST(view_base, latest_frame_is_unavailable_after_reset_and_while_the_state_says_so) {
  test_view view;
  EXPECT_EQ(view.set_latestframe(nullptr, 5, nullptr).code(), ZYRA_OK);
  EXPECT_EQ(view.get_latestframe(true), 5);
  view.m_state.set(view_state::latest_unavailable);
  EXPECT_EQ(view.get_latestframe(false), -1);
  view.m_state.clear(view_state::latest_unavailable);
  view.reset_latestframe();
  EXPECT_EQ(view.get_latestframe(false), -1);
}

TEST(view_base, module_version_compares_major_minor_and_build) {
  const struct {
    const char* module;
    module_version required;
    bool at_least;
  } cases[] = {
      {"7.2.0.15", {7, 2, 15}, true}, {"7.2.0.14", {7, 2, 15}, false}, {"8.0.0.0", {7, 9, 99}, true},
      {"6.9.0.99", {7, 0, 0}, false}, {"7.103.0.1", {7, 3, 1}, true},  {"7.1.0.99", {7, 2, 0}, false},
      {"7.3.0.0", {7, 2, 99}, true},
  };
  test_view view;
  for (const auto& c : cases) {
    view.m_textModuleVersion = c.module;
    EXPECT_EQ(view.is_moduleversion_atleast(c.required), c.at_least) << c.module;
  }
}

TEST(view_base, dotted_versions_compare_part_by_part) {
  EXPECT_TRUE(version_at_least("1.10.2", 1, 9, 5));
  EXPECT_FALSE(version_at_least("1.10", 1, 10, 1));  // a missing part counts 0
  EXPECT_TRUE(version_at_least("2", 1, 99, 99));
  EXPECT_FALSE(version_at_least("", 0, 0, 1));
}

}  // namespace
}  // namespace zyra
