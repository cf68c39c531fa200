#include "flatpanel/identification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panel_stand_in.h"

namespace zyra {
namespace {

using sim::flat_panel_camera;
using sim::flat_panel_model;
using sim::panel_fault;

// The channel's key with at most a "device.model" value.
class channel_key : public qRegistry {
 public:
  channel_key() : qRegistry("HKCU\\Software\\zyra-test-never-opened") {}
  int32_t get_string_default(const char*, const char* name, std::span<char> buffer, const char*) override {
    if (std::string(name) != k_device_model_value || model.empty()) return 0;
    std::strncpy(buffer.data(), model.c_str(), buffer.size());
    return static_cast<int32_t>(model.size() + 1);
  }
  std::string model;
};

const flat_panel_model& panel(std::string_view key, std::string_view firmware = {}) {
  const flat_panel_model* found = sim::find_flat_panel_model(key, firmware);
  EXPECT_NE(found, nullptr) << key;
  return found != nullptr ? *found : sim::flat_panel_models().front();
}

struct identified {
  bool supported;
  fps_identity identity;
  std::vector<std::string> heard;
};

identified identify(flat_panel_camera& camera, channel_key& key, bool refuseSettings = false) {
  test::panel_stand_in link(camera);
  link.m_refuseSettings = refuseSettings;
  identified out{};
  out.supported = identify_fps(link, key, out.identity);
  out.heard = camera.log();
  return out;
}

TEST(fps_identification, flat_panel_by_its_model_key_and_firmware) {
  flat_panel_model model = panel("Z50162DK-41");
  model.shown = "Shown Name";
  flat_panel_camera camera(model);
  channel_key key;
  const identified found = identify(camera, key);
  ASSERT_TRUE(found.supported);
  EXPECT_STREQ(found.identity.model.data(), "Z50162DK-41");
  EXPECT_STREQ(found.identity.version.data(), "1.30");
  EXPECT_EQ(found.identity.sensorType, 223);
  EXPECT_EQ(found.identity.interfaceBits, 0x1000000U);
  EXPECT_EQ(found.heard, (std::vector<std::string>{"?CAI T", "?CAI M", "?VER", "?CAI D"}));
}

TEST(fps_identification, a_type_reply_that_names_the_model) {
  flat_panel_camera camera(panel("Z6109CA-02"));
  channel_key key;
  const identified found = identify(camera, key);
  ASSERT_TRUE(found.supported);
  EXPECT_EQ(found.identity.sensorType, 156);
  EXPECT_EQ(found.identity.interfaceBits, 0x1U);
  // No model query and no required version for a camera that is not a flat panel.
  EXPECT_EQ(found.heard, (std::vector<std::string>{"?CAI T", "?VER"}));
}

TEST(fps_identification, unknown_flat_panels_and_the_required_version) {
  struct version_case {
    const char* reply;  // none: the panel does not answer "CAI D"
    bool supported;
  } cases[] = {{"99,1,1", true}, {"0,1,1", true}, {"1,0,3", false}, {"1,2,0", false}, {nullptr, false}};
  for (const version_case& c : cases) {
    SCOPED_TRACE(c.reply != nullptr ? c.reply : "none");
    flat_panel_model model = panel("Z59999XX-99");
    model.requiredVersion = c.reply != nullptr ? c.reply : "";
    flat_panel_camera camera(model);
    channel_key key;
    const identified found = identify(camera, key);
    EXPECT_EQ(found.supported, c.supported);
    if (c.supported) {
      EXPECT_EQ(found.identity.sensorType, 245);
      EXPECT_EQ(found.identity.interfaceBits, 0U);
    }
  }
}

TEST(fps_identification, model_from_the_registry_when_the_panel_is_silent) {
  // Silent, refused settings and a model reply without a comma.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    flat_panel_camera camera(panel("Z50162DK-41"));
    channel_key key;
    key.model = "Z50104D-42";
    if (variant == 0) camera.inject_on("?CAI T", panel_fault::silence);
    if (variant == 2) camera.inject_on("?CAI M", panel_fault::bare_name);
    const identified found = identify(camera, key, variant == 1);
    if (variant == 2) {
      // "CAI M" broke off: the model stays the flat-panel text, which no row has.
      EXPECT_FALSE(found.supported);
      EXPECT_STREQ(found.identity.model.data(), "Vantrel FPS");
      continue;
    }
    ASSERT_TRUE(found.supported);
    EXPECT_STREQ(found.identity.model.data(), "Z50104D-42");
    EXPECT_EQ(found.identity.sensorType, 167);
    if (variant == 1) {
      EXPECT_TRUE(found.heard.empty());
    }
  }
}

TEST(fps_identification, overlong_replies_are_cut_to_their_fields) {
  flat_panel_model model = panel("Z50162DK-41");
  const std::string longKey(250, 'K');
  const std::string longVersion(200, '9');
  model.key = longKey;
  model.firmware = longVersion;
  flat_panel_camera camera(model);
  channel_key key;
  const identified found = identify(camera, key);
  EXPECT_FALSE(found.supported);
  EXPECT_EQ(std::string(found.identity.model.data()), std::string(127, 'K'));
  EXPECT_EQ(std::string(found.identity.version.data()), std::string(63, '9'));
}

TEST(fps_identification, required_version_numbers) {
  struct parse_case {
    const char* reply;
    std::optional<module_version> version;
  } cases[] = {
      {"CAI D 3,2,1", module_version{3, 2, 1}},
      {"CAI D 12.34.56", module_version{12, 34, 56}},
      {"CAI D 7", module_version{7, 0, 0}},
      {"CAI D 99999999999,1,1", module_version{2147483647, 1, 1}},
      {"CAI D ,,5", module_version{0, 0, 5}},
      {"CAI N 1,2,3", std::nullopt},
      {"XX", std::nullopt},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::optional<module_version> got = read_panel_required_version(c.reply);
    ASSERT_EQ(got.has_value(), c.version.has_value());
    if (!got) continue;
    EXPECT_EQ(got->major, c.version->major);
    EXPECT_EQ(got->minor, c.version->minor);
    EXPECT_EQ(got->build, c.version->build);
  }
}

}  // namespace
}  // namespace zyra
