// The system group: the test-pattern kinds `TP` offers, its writes, the alive state and the pitch.
#include <gtest/gtest.h>

#include "bridge/model_classes.h"
#include "sim_grabber.h"
#include "test_cmd_view.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

struct system_fixture {
  explicit system_fixture(std::string_view model, std::string_view firmware = "1.00.00")
      : camera(*sim::find_gen2_line_model(model), firmware),
        view({.nowMs = [] { return int64_t{0}; }, .sleepMs = [](int64_t) {}}) {
    grabber.camera = &camera;
    EXPECT_TRUE(view.attach_grabber(&grabber, nullptr));
    xline2caminfo info{};
    std::snprintf(info.model, sizeof info.model, "%.*s", static_cast<int>(model.size()), model.data());
    std::snprintf(info.version, sizeof info.version, "%.*s", static_cast<int>(firmware.size()), firmware.data());
    const std::optional<camera_type> type = find_line_camera_type(info.model, info.version);
    info.typecode = type ? type->type : 0;
    info.flags = type ? static_cast<int32_t>(type->flags) : 0;
    EXPECT_TRUE(view.open_camera(nullptr, info, 310));
    EXPECT_TRUE(view.build_property_table().succeeded());
    view.m_opening = true;
    EXPECT_TRUE(view.update_changedgroups().succeeded());  // the initial pass
    view.m_opening = false;
    grabber.clear_lines();
  }
  zyra_property& property(uint32_t index) { return *view.m_properties.device(index); }
  std::vector<int32_t> list(uint32_t index) {
    const std::span<const int32_t> values = property(index).get_valuelist();
    return {values.begin(), values.end()};
  }
  std::vector<std::string> heard() const {
    std::vector<std::string> lines;
    for (const std::string& line : grabber.lines()) lines.push_back(line.substr(line.find(':') + 1));
    return lines;
  }

  sim::gen2_line_camera camera;
  sim_grabber grabber;
  test_cmd_view view;
};

TEST(system_group, the_pattern_kinds_follow_what_tp_accepts) {
  system_fixture f("Z50190-2510SY04");
  EXPECT_EQ(f.list(pi::output_intensity), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(f.list(pi::test_pattern_kind), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 10, 11}));
  EXPECT_EQ(f.property(pi::output_intensity).get_value(), 1);
  EXPECT_EQ(f.property(pi::test_pattern_kind).get_value(), 4);  // pattern 0, not inverted
  EXPECT_FALSE(f.property(pi::test_pattern_kind).is_effective());
  // The options of pattern 0 on this model: 0 to 9.
  EXPECT_EQ(f.property(pi::test_pattern_option).get_max(), 9);
  EXPECT_DOUBLE_EQ(f.property(pi::image_detector_pixel_width).get_value(), 200);
  EXPECT_DOUBLE_EQ(f.property(pi::image_detector_pixel_height).get_max(), 200);
  // The five-kind models offer LINE too.
  system_fixture five("Z50160-501");
  EXPECT_EQ(five.list(pi::test_pattern_kind), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(system_group, writes_send_the_whole_pattern) {
  system_fixture f("Z50190-2510SY04");
  ASSERT_TRUE(f.view.set_system_property(f.property(pi::test_pattern_kind), 0, 7).succeeded());
  EXPECT_EQ(f.heard().back(), "TP0,1,1,0");  // inverted vertical gradation, the option of pattern 1
  ASSERT_TRUE(f.view.set_system_property(f.property(pi::output_intensity), 0, 2).succeeded());
  EXPECT_EQ(f.heard().back(), "TP1,1,1,0");
  EXPECT_EQ(f.property(pi::output_intensity).get_value(), 2);
  EXPECT_TRUE(f.view.m_changes.peek().values.has(prop_group::system));
  // A refused pattern leaves the property as it was.
  f.camera.inject_on("TP", sim::gen2_line_fault::refused);
  EXPECT_EQ(f.view.set_system_property(f.property(pi::test_pattern_option), 0, 5).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(f.property(pi::test_pattern_option).get_value(), 0);
  EXPECT_EQ(f.view.set_system_property(f.property(pi::test_pattern_kind), 0, 8).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(f.view.set_system_property(f.property(pi::system_alive), 0, 2).code(), ZYRAERR_NOTWRITABLE);
}

TEST(system_group, the_alive_state_comes_from_the_grabber_or_the_version_inquiry) {
  system_fixture f("Z50190-2510SY04");
  zyra_property& alive = f.property(pi::system_alive);
  EXPECT_TRUE(f.view.update_systemalive(&alive).succeeded());
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::online);
  EXPECT_EQ(f.heard().back(), "?VER");
  f.camera.inject_on("?VER", sim::gen2_line_fault::silence);
  EXPECT_TRUE(f.view.update_systemalive(&alive).succeeded());
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::offline);
  EXPECT_EQ(f.view.update_systemalive(&f.property(pi::output_intensity)).code(), ZYRAERR_NOTSUPPORT);
}

TEST(system_group, code_308_sends_no_pattern_in_area_mode) {
  system_fixture f("Z6111-VE73720");
  zyra_property& output = f.property(pi::output_intensity);
  EXPECT_TRUE(output.is_writable());
  f.view.commands().m_cmdGM.value().current = 8;
  f.view.m_changes.raise(prop_group::system);
  ASSERT_TRUE(f.view.update_changedgroups().succeeded());
  EXPECT_FALSE(output.is_writable());
  EXPECT_EQ(output.get_value(), 1);
  EXPECT_FALSE(f.property(pi::test_pattern_kind).is_effective());
}

}  // namespace
}  // namespace zyra::test
