#include "base/camera_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "zyra/host.h"

namespace zyra {
namespace {

// A level of the registry walk made of two maps: the level key's values and its subkey's.
class fake_level : public option_level {
 public:
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::string> texts;
  std::map<std::string, uint32_t> levelDwords;
  std::map<std::string, uint32_t> xml;

  uint32_t get_dword(std::string_view key, uint32_t fallback) const override {
    auto found = dwords.find(std::string(key));
    return found == dwords.end() ? fallback : found->second;
  }
  void get_text(std::string_view key, std::span<char> text) const override {
    auto found = texts.find(std::string(key));
    if (found == texts.end()) return;
    const std::size_t length = std::min(found->second.size(), text.size() - 1);
    std::memcpy(text.data(), found->second.data(), length);
    text[length] = '\0';
  }
  uint32_t get_level_dword(std::string_view key, uint32_t fallback) const override {
    auto found = levelDwords.find(std::string(key));
    return found == levelDwords.end() ? fallback : found->second;
  }
  uint32_t get_xml_init_value(std::string_view key) const override {
    auto found = xml.find(std::string(key));
    return found == xml.end() ? 0 : found->second;
  }
};

constexpr option_read_context k_today{.apiLevel = 305, .calendarYear = 2026};

TEST(camera_options, starts_zero_with_the_lostframe_margin) {
  const camera_options record = default_camera_options();
  EXPECT_EQ(record.m_lostframeMargin, 100);
  EXPECT_EQ(record.m_cmdline[0], '\0');
  EXPECT_TRUE(record.m_flags6.none());
}

TEST(camera_options, a_deeper_level_overrides_a_flag_and_keeps_what_it_lacks) {
  camera_options record = default_camera_options();
  fake_level top;
  top.dwords = {{"accept.smear", 3}, {"primary.buffer.count", 12}, {"hold.priorityclass", 1}};
  top.texts = {{"cmdline", "-fast"}};
  read_option_keys(top, record, k_today);
  EXPECT_TRUE(record.m_flags1.has(camera_flags1::accept_smear));
  EXPECT_TRUE(record.m_flags6.has(camera_flags6::hold_priorityclass));
  EXPECT_EQ(record.m_primaryBufferCount, 12);

  fake_level deeper;
  deeper.dwords = {{"accept.smear", 0}, {"hold.priorityclass", 2}};
  read_option_keys(deeper, record, k_today);
  EXPECT_FALSE(record.m_flags1.has(camera_flags1::accept_smear));
  EXPECT_FALSE(record.m_flags6.has(camera_flags6::hold_priorityclass)) << "only an odd value sets a flag";
  EXPECT_EQ(record.m_primaryBufferCount, 12);
  EXPECT_STREQ(record.m_cmdline, "-fast");
}

TEST(camera_options, texts_are_cut_to_their_field) {
  camera_options record = default_camera_options();
  fake_level level;
  level.texts = {{"override.exposure.max", "12345678901234567890"}};
  read_option_keys(level, record, k_today);
  EXPECT_STREQ(record.m_overrideExposureMax, "123456789012345");
}

TEST(camera_options, the_older_lostframe_key_is_the_default_of_the_newer) {
  struct row {
    std::map<std::string, uint32_t> values;
    bool suppressed;
  };
  const row rows[] = {
      {{{"disable.lostframe.timer", 1}}, true},
      {{{"disable.lostframe.timer", 1}, {"suppress.lostframe.timer", 0}}, false},
      {{{"suppress.lostframe.timer", 1}}, true},
      {{}, false},
  };
  for (const row& each : rows) {
    camera_options record = default_camera_options();
    fake_level level;
    level.dwords = each.values;
    read_option_keys(level, record, k_today);
    EXPECT_EQ(record.m_flags5.has(camera_flags5::suppress_lostframe_timer), each.suppressed);
  }
}

TEST(camera_options, shortest_exposure_changes_only_when_one_side_asks) {
  camera_options record = default_camera_options();
  fake_level disable;
  disable.dwords = {{"force.disable.shortest_exposure.int", 1}};
  read_option_keys(disable, record, k_today);
  EXPECT_TRUE(record.m_flags3.has(camera_flags3::disable_shortest_exposure_int));

  fake_level both;
  both.dwords = {{"force.disable.shortest_exposure.int", 1}, {"force.enable.shortest_exposure.int", 1}};
  read_option_keys(both, record, k_today);
  EXPECT_TRUE(record.m_flags3.has(camera_flags3::disable_shortest_exposure_int));

  fake_level enable;
  enable.dwords = {{"force.enable.shortest_exposure.int", 1}};
  read_option_keys(enable, record, k_today);
  EXPECT_FALSE(record.m_flags3.has(camera_flags3::disable_shortest_exposure_int));
}

TEST(camera_options, extended_pixelcorrect_takes_the_xml_additions) {
  camera_options record = default_camera_options();
  fake_level level;
  level.xml = {{"enable.extended.pixelcorrect", 1}};
  read_option_keys(level, record, k_today);
  EXPECT_TRUE(record.m_flags5.has(camera_flags5::enable_extended_pixelcorrect));
}

TEST(camera_options, tavix_v2_emulation_belongs_to_the_past) {
  fake_level level;
  level.dwords = {{"emulate.tavix.v2", 1}};
  camera_options now = default_camera_options();
  read_option_keys(level, now, k_today);
  EXPECT_FALSE(now.m_flags1.has(camera_flags1::emulate_tavix_v2));
  camera_options then = default_camera_options();
  read_option_keys(level, then, {.apiLevel = 305, .calendarYear = 2007});
  EXPECT_TRUE(then.m_flags1.has(camera_flags1::emulate_tavix_v2));
}

TEST(camera_options, property2_level_steps) {
  struct row {
    int32_t enable, disable, api, level;
  };
  const row rows[] = {
      {250, 0, 305, 250}, {300, 0, 305, 300}, {309, 0, 305, 309}, {310, 0, 305, 310},
      {1, 0, 305, 310},   {100, 0, 305, 220}, {500, 0, 305, 500}, {0, 1, 305, 220},
      {0, 0, 305, 305},   {0, 0, 400, 400},   {399, 0, 305, 310},
  };
  for (const row& each : rows) {
    EXPECT_EQ(property2_level(each.enable, each.disable, each.api), each.level) << each.enable;
  }
}

TEST(camera_options, property2_is_read_from_the_level_key_only) {
  camera_options record = default_camera_options();
  fake_level level;
  level.dwords = {{"enable.property2", 500}};
  read_option_keys(level, record, k_today);
  EXPECT_EQ(record.m_property2Level, 305) << "the subkey's value does not count";
  level.levelDwords = {{"enable.property2", 0}, {"disable.property2", 1}};
  read_option_keys(level, record, k_today);
  EXPECT_EQ(record.m_property2Level, 220);
}

TEST(camera_options, host_flags_and_init_codes_add_their_bits) {
  camera_options record = default_camera_options();
  apply_host_optionflags(record, host_flag::software_start | host_flag::expand_device_buffers);
  EXPECT_EQ(record.m_triggerSoftwarestart, 0x100);
  EXPECT_EQ(record.m_expandDeviceBuffercount, 16);

  record.m_expandDeviceBuffercount = 4;
  apply_host_optionflags(record, flags<host_flag>(host_flag::expand_device_buffers));
  EXPECT_EQ(record.m_expandDeviceBuffercount, 4) << "a chosen count stays";

  const int32_t codes[] = {INITOPT_FLAGS6_0004, INITOPT_HOSTBIT0, INITOPT_SPLITVIEWEMULATION, INITOPT_MULTIVIEW};
  apply_init_optioncodes(record, codes);
  EXPECT_TRUE(record.m_flags6.has(camera_flags6::device_memory_access));
  EXPECT_TRUE(record.m_hostFlags.has(camera_hostflags::host_option));
  EXPECT_TRUE(record.m_flags5.has(camera_flags5::support_splitview_emulation));
}

}  // namespace
}  // namespace zyra
