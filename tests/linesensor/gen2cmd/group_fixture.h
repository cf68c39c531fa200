// A command-set view opened on a simulated camera and through its initial pass, for the tests of
// the feature groups.
#pragma once

#include <cstdio>
#include <functional>

#include "bridge/model_classes.h"
#include "sim_grabber.h"
#include "test_cmd_view.h"

namespace zyra::test {

// The clock given to the view stands at 0 and its sleeps return at once, so tests do not wait. The
// grabber points at the camera member and the view at the grabber, so a copied fixture would still
// refer to the original's members.
struct group_fixture {
  // `adjust` changes the model's command set before the initial pass.
  explicit group_fixture(std::string_view model, std::string_view firmware = "1.00.00",
                         const std::function<void(xcmd2set&)>& adjust = {})
      : camera(*sim::find_gen2_line_model(model), firmware),
        view({.nowMs = [] { return int64_t{0}; }, .sleepMs = [](int64_t) {}}) {
    grabber.camera = &camera;
    EXPECT_TRUE(view.attach_grabber(&grabber, nullptr));
    xline2caminfo info{};
    // The precision bounds the read, since a string_view need not end in a zero.
    std::snprintf(info.model, sizeof info.model, "%.*s", static_cast<int>(model.size()), model.data());
    std::snprintf(info.version, sizeof info.version, "%.*s", static_cast<int>(firmware.size()), firmware.data());
    const std::optional<camera_type> type = find_line_camera_type(info.model, info.version);
    info.typecode = type ? type->type : 0;
    info.flags = type ? static_cast<int32_t>(type->flags) : 0;
    EXPECT_TRUE(view.open_camera(nullptr, info, 310));
    // This has to come after open_camera and before the property table is built, so that the table
    // already reflects the changed commands.
    if (adjust) adjust(view.commands());
    EXPECT_TRUE(view.build_property_table().succeeded());
    view.m_opening = true;
    EXPECT_TRUE(view.update_changedgroups().succeeded());  // the initial pass
    view.m_opening = false;
    // Drops what opening and the initial pass sent, so heard() starts with the test's own writes.
    grabber.clear_lines();
  }
  zyra_property& property(uint32_t index) { return *view.m_properties.device(index); }
  std::vector<int32_t> list(uint32_t index) {
    const std::span<const int32_t> values = property(index).get_valuelist();
    return {values.begin(), values.end()};
  }
  std::vector<std::string> heard() const {
    std::vector<std::string> lines;
    // Lines are logged with the port in front: "0:GT3,7" becomes "GT3,7". Without a colon, npos +
    // 1 wraps to 0 and the line stays whole.
    for (const std::string& line : grabber.lines()) lines.push_back(line.substr(line.find(':') + 1));
    return lines;
  }

  // Declaration order matters: members are destroyed in reverse, so the view goes before the
  // grabber and the camera it works through.
  sim::gen2_line_camera camera;
  sim_grabber grabber;
  test_cmd_view view;
};

}  // namespace zyra::test
