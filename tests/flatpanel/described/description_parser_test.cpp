/*
 * Tests how a sensor's descriptive text is found, parsed and applied. A text comes from the
 * built-in table or from a registry key, the parser turns its colon-separated keywords into a
 * kind, a mosaic flag and exposure terms, and those terms then narrow the exposure limits and
 * adjust the trigger and binning words. The registry is replaced by a class that answers from a
 * map, and the rest is plain calls on tables of cases.
 */
#include "flatpanel/described/description_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/registry.h"

namespace zyra {
namespace {

// Starts from an empty description each time, because the parser adds to whatever the description
// already holds.
device_description parsed(std::string_view text) {
  device_description d;
  parse_device_description(d, text);
  return d;
}

TEST(device_description, kinds_mosaic_and_exposure_terms) {
  struct {
    const char* text;
    description_kind kind;
    bool mosaic;
    // Minimum, maximum, step and initial value, where 0 stands for a term not given.
    exposure_term exposure;
  } cases[] = {
      {"FPS:EXP(0.25,2)", description_kind::fps, false, {0.25, 2, 0, 0}},
      {"BASE:EXP(0.005,20,0.001,0.05)", description_kind::base, false, {0.005, 20, 0.001, 0.05}},
      {"MOSAIC:BASE", description_kind::base, true, {}},
      {"BASE:MOSAIC", description_kind::base, true, {}},
      {"EXP(1 20)", description_kind::none, false, {1, 20, 0, 0}},
      {"exp(0.5,5)", description_kind::none, false, {0.5, 5, 0, 0}},
      {"EXP (0.5,5)", description_kind::none, false, {}},
      {"EXP(2)", description_kind::none, false, {}},
      {"EXP(1,2,3,4,5)", description_kind::none, false, {1, 2, 3, 4}},
      {"EXP(.5,2)", description_kind::none, false, {0.5, 2, 0, 0}},
      {"EXP(-1,2)", description_kind::none, false, {}},
      {"FPS,EXP(1,2)", description_kind::fps, false, {}},
      {"xline:fps:BASE", description_kind::base, false, {}},
      {"EXP(1,2", description_kind::none, false, {1, 2, 0, 0}},
      {"", description_kind::none, false, {}},
      {"::?:XLINE", description_kind::xline, false, {}},
  };
  // The table fixes what the parser tolerates. At least two numbers are needed and a fifth is
  // ignored; a blank may separate them, and the closing bracket may be missing. A blank before the
  // opening bracket or a negative number voids the term. Unknown and empty keywords are skipped,
  // and the last kind named wins.
  for (const auto& c : cases) {
    device_description d = parsed(c.text);
    EXPECT_EQ(d.kind, c.kind) << c.text;
    EXPECT_EQ(d.mosaic, c.mosaic) << c.text;
    EXPECT_DOUBLE_EQ(d.exposure.min, c.exposure.min) << c.text;
    EXPECT_DOUBLE_EQ(d.exposure.max, c.exposure.max) << c.text;
    EXPECT_DOUBLE_EQ(d.exposure.step, c.exposure.step) << c.text;
    EXPECT_DOUBLE_EQ(d.exposure.initial, c.exposure.initial) << c.text;
  }
}

TEST(device_description, a_later_text_adds_to_the_earlier_one) {
  device_description d;
  parse_device_description(d, "MOSAIC:FPS:EXP(1,2,0.5,1.5)");
  parse_device_description(d, "BASE:EXP(3,4)");
  EXPECT_EQ(d.kind, description_kind::base);
  // The second text does not mention the mosaic, and leaving it out does not clear the flag.
  EXPECT_TRUE(d.mosaic);
  EXPECT_DOUBLE_EQ(d.exposure.min, 3);
  EXPECT_DOUBLE_EQ(d.exposure.max, 4);
  EXPECT_DOUBLE_EQ(d.exposure.step, 0.5);  // not given again: kept
  EXPECT_DOUBLE_EQ(d.exposure.initial, 1.5);
}

TEST(device_description, an_overlong_keyword_ends_the_parse) {
  // 31 letters are the longest run that is skipped as an unknown keyword. One more stops the
  // parse, and FPS, read before it, stays.
  std::string k31(31, 'A');
  std::string k32(32, 'A');
  EXPECT_EQ(parsed("FPS:" + k31 + ":BASE").kind, description_kind::base);
  EXPECT_EQ(parsed("FPS:" + k32 + ":BASE").kind, description_kind::fps);
}

TEST(device_description, a_text_without_terminator_ends_at_its_bound) {
  std::vector<char> block(256, 'A');
  std::memcpy(block.data(), "XLINE:", 6);
  std::memcpy(block.data() + 200, ":FPS", 4);  // a keyword run of 194 letters would end it first
  EXPECT_EQ(parsed(std::string_view(block.data(), block.size())).kind, description_kind::xline);
  std::vector<char> terminated(256, 'B');
  // The zero byte ends the text after FPS, so the BASE behind it inside the same view is never
  // read.
  std::memcpy(terminated.data(), "FPS\0:BASE", 9);
  EXPECT_EQ(parsed(std::string_view(terminated.data(), terminated.size())).kind, description_kind::fps);
}

TEST(device_description, camera_versions_compare_by_parts) {
  struct {
    const char* version;
    int order;
  } cases[] = {{"2.02", 0}, {"2.2", 0},  {"2.1", -1},       {"2.10", 1},     {"1.50", -1},        {"3", 1},
               {"", -1},    {"x.y", -1}, {"2.02.0.0.9", 0}, {"2.02.0.1", 1}, {"99999999999.0", 1}};
  // Parts compare as numbers, so 02 equals 2 and 10 is above 2. Missing or unreadable parts count
  // as 0, only the first four parts matter, and a number too large for 32 bits still ranks as
  // newer.
  for (const auto& c : cases) {
    EXPECT_EQ(compare_camera_version(c.version, "2.02"), c.order) << c.version;
  }
}

TEST(device_description, builtin_texts_and_rules_by_model_and_version) {
  struct {
    const char* model;
    const char* version;
    const char* text;
    flags<described_rule> rules;
  } cases[] = {
      {"Z6119-10", "1.0", "",
       described_rule::exposure_limits_fixed | described_rule::fixed_binning | described_rule::no_windowing},
      {"Z6127", "1.0", "FPS:EXP(0.25,2)", {}},
      {"Z6128DK-21", "1.0", "FPS:EXP(0.4,2)", {}},
      {"Z6128DK-21X", "1.0", "FPS:EXP(1,2)", {}},
      {"Z6128DT-11", "1.0", "FPS:EXP(1,2)", {}},
      {"Z6126", "1.0", "FPS:EXP(0.319,10)", {}},
      {"Z9999", "9.0", "BASE:EXP(1,20)", {}},
      {"Z6120-931", "1.50", "BASE:EXP(0.005,20,0.001,0.05)", {}},
      {"Z6120-931", "2.02", "", described_rule::exposure_limits_fixed},
      {"Z50112-501", "1.0", "BASE:EXP(0.005,20,0.001,0.05)",
       described_rule::no_windowing | described_rule::round_up_partial_bin},
      {"Z50112-502", "2.5", "", described_rule::exposure_limits_fixed | described_rule::no_windowing},
      {"Z50112-503", "1.0", "BASE:EXP(0.005,20,0.001,0.05)",
       described_rule::exposure_limits_fixed | described_rule::exposure_min_from_bridge |
           described_rule::single_window},
  };
  for (const auto& c : cases) {
    // The version matters as well as the model: Z6120-931 has exposure terms at 1.50, but an empty
    // text and fixed limits at 2.02. Suffixes must match too, since Z6128DK-21X does not get the
    // 0.4 of Z6128DK-21. An unknown model such as Z9999 receives a general text.
    builtin_description d = find_builtin_description(c.model, c.version);
    EXPECT_EQ(d.text, c.text) << c.model << " " << c.version;
    EXPECT_EQ(d.rules, c.rules) << c.model << " " << c.version;
  }
  EXPECT_TRUE(registry_may_set_limits("Z6120-931", "2.02"));
  EXPECT_FALSE(registry_may_set_limits("Z6120-931", "1.50"));
  // A new enough version is not sufficient by itself: this model is refused at the same 2.02 that
  // Z6120-931 passes with.
  EXPECT_FALSE(registry_may_set_limits("Z50112-501", "2.02"));
  EXPECT_TRUE(registry_may_set_limits("Z50114-1001C", "3.0"));
}

// A registry key whose "device" values the test sets; every name asked is logged.
class device_values : public qRegistry {
 public:
  // The base class needs a key path, but the lookup below is overridden and answers from the map.
  device_values() : qRegistry("HKCU\\Software\\zyra-test-never-opened") {}
  int32_t get_string_default(const char* subkey, const char* name, std::span<char> buffer, const char*) override {
    // Logged before the lookup, so names without a value show up as well.
    asked.emplace_back(name);
    EXPECT_STREQ(subkey, "device");
    auto found = values.find(name);
    // A text needs one byte more than its length for the terminator. One that does not fit is
    // reported as 0, just like a missing value.
    if (found == values.end() || found->second.size() >= buffer.size()) return 0;
    std::memcpy(buffer.data(), found->second.c_str(), found->second.size() + 1);
    return static_cast<int32_t>(found->second.size() + 1);
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> asked;
};

TEST(device_description, registry_text_by_the_model_or_its_shorter_names) {
  device_values key;
  EXPECT_FALSE(find_registry_description(key, "Z6120-93").has_value());
  // The name loses one character per attempt and the search stops at five, which is why the four
  // letters of Z612 are never asked for.
  EXPECT_EQ(key.asked, (std::vector<std::string>{"Z6120-93", "Z6120-9", "Z6120-", "Z6120"}));

  key.asked.clear();
  EXPECT_FALSE(find_registry_description(key, "Z612").has_value());
  EXPECT_TRUE(key.asked.empty());

  key.values["Z6120"] = "MOSAIC";
  key.values["Z6120-9"] = "";  // empty: the search goes on
  // Tries Z6120-931 and Z6120-93, passes over the empty Z6120-9, then tries Z6120- and finds the
  // value under Z6120.
  EXPECT_EQ(find_registry_description(key, "Z6120-931"), "MOSAIC");
  key.values["Z6120-931"] = "XLINE:EXP(0.1,5)";
  // The full name is asked first, so its value wins over the shorter one still stored.
  EXPECT_EQ(find_registry_description(key, "Z6120-931"), "XLINE:EXP(0.1,5)");
}

TEST(device_description, limits_follow_the_terms_unless_fixed) {
  // Terms can only narrow these limits: EXP(0.001,50) leaves 0.005 and 20 as they are, while
  // EXP(1,20) raises the minimum to 1 and takes the initial value along.
  const exposure_limits open_limits{.min = 0.005, .max = 20, .step = 0.001, .initial = 0.005};
  struct {
    const char* text;
    description_settings settings;
    exposure_limits expected;
    uint32_t triggerCaps;
    uint32_t binningCaps;
  } cases[] = {
      {"BASE:EXP(1,20)", {}, {1, 20, 0.001, 1}, 0x1, 0x6},  // the default follows the raised minimum
      {"BASE:EXP(0.005,20,0.002,0.05)", {}, {0.005, 20, 0.002, 0.05}, 0x1, 0x6},
      {"BASE:EXP(0.005,20,0.002,0.05)", {.exposureCaps = 4}, {0.005, 20, 0.001, 0.05}, 0x1, 0x6},
      {"XLINE", {}, {0.005, 20, 0.001, 0.005}, 0x1, 0x6},  // no term: the maximum stays
      {"FPS:EXP(0.25,2)", {}, {0.25, 2, 0.001, 0.25}, 0x2001, 0},
      {"FPS:EXP(0.25,2)", {.unlimitedBinning = true}, {0.25, 2, 0.001, 0.25}, 0x2001, 0x6},
      {"FPS:EXP(0.25,2)", {.limitsFixed = true}, open_limits, 0x2001, 0},
      {"BASE:EXP(0.001,50)", {}, {0.005, 20, 0.001, 0.005}, 0x1, 0x6},
  };
  for (const auto& c : cases) {
    // Fresh copies for every case, because the call changes the limits and both words in place.
    exposure_limits limits = open_limits;
    uint32_t trigger = 0x1;
    uint32_t binning = 0x6;
    // An exposureCaps of 4 keeps the old step but still accepts the initial value. FPS adds 0x2000
    // to the trigger word and clears the binning word unless unlimitedBinning is set. Fixed limits
    // protect only the exposure, so both words change even then.
    update_exposure_limits(parsed(c.text), c.settings, limits, trigger, binning);
    EXPECT_DOUBLE_EQ(limits.min, c.expected.min) << c.text;
    EXPECT_DOUBLE_EQ(limits.max, c.expected.max) << c.text;
    EXPECT_DOUBLE_EQ(limits.step, c.expected.step) << c.text;
    EXPECT_DOUBLE_EQ(limits.initial, c.expected.initial) << c.text;
    EXPECT_EQ(trigger, c.triggerCaps) << c.text;
    EXPECT_EQ(binning, c.binningCaps) << c.text;
  }
}

}  // namespace
}  // namespace zyra
