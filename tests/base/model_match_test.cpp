#include "base/model_match.h"
#include "base/model_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace zyra {
namespace {

struct pattern_case {
  const char* model;
  const char* pattern;
  bool matches;
};

class model_pattern : public testing::TestWithParam<pattern_case> {};

TEST_P(model_pattern, matches_as_the_tables_expect) {
  const pattern_case& c = GetParam();
  EXPECT_EQ(match_model_pattern(c.model, c.pattern), c.matches) << c.model << " ~ " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    cases, model_pattern,
    testing::Values(pattern_case{"Z50145-", "Z50145-*", true}, pattern_case{"Z50145-20C-60", "Z50145-*", true},
                    pattern_case{"Z6116-541", "Z6116-54", false}, pattern_case{"Z6116-54\r", "Z6116-54", true},
                    pattern_case{"Z6116-54", "Z6116-54", true}, pattern_case{"Z6116-5", "Z6116-54", false},
                    pattern_case{"Z6102-20-27WDS", "Z6102-20-2#WDS", true},
                    pattern_case{"Z6102-20-2#WDS", "Z6102-20-2#WDS", true},
                    pattern_case{"Z6102-20-2XWDS", "Z6102-20-2#WDS", false},
                    pattern_case{"Z6102-8\r", "Z6102-8?*", true}, pattern_case{"Z6102-8", "Z6102-8?*", true},
                    pattern_case{"Z6101-98-2", "Z6101-98-2?KA*", false}, pattern_case{"z6116-54", "Z6116-54", false},
                    pattern_case{"anything", "*", true}, pattern_case{"Z6121-5", "Z6121-5##", false}));

TEST(model_pattern, any_of_a_list) {
  EXPECT_TRUE(match_any_model_pattern("Z6115-53C", {"Z6116-*", "Z6115-*"}));
  EXPECT_FALSE(match_any_model_pattern("Z6114-90", {"Z6116-*", "Z6114-90S"}));
  EXPECT_FALSE(match_any_model_pattern("Z6116-01", {}));
}

TEST(version_text, compares_as_text_without_case) {
  EXPECT_LT(compare_version_text("1.10", "1.4"), 0);
  EXPECT_EQ(compare_version_text("1.1C", "1.1c"), 0);
  EXPECT_LT(compare_version_text("0.90", "0.90a"), 0);
  EXPECT_GT(compare_version_text("2.00", "2.0"), 0);

  const version_condition at_least{.text = "1.4", .rule = version_rule::at_least};
  EXPECT_FALSE(version_condition_holds(at_least, "1.10"));
  EXPECT_TRUE(version_condition_holds(at_least, "1.4"));
  EXPECT_FALSE(version_condition_holds(at_least, nullptr));
  EXPECT_TRUE(version_condition_holds({}, nullptr));
  EXPECT_FALSE(version_condition_holds({.text = "1.0", .rule = static_cast<version_rule>(5)}, "1.0"));
}

TEST(model_features, version_condition_and_values) {
  const model_feature_entry* newer = find_model_features("Z50184-20UP", "1.05");
  const model_feature_entry* unknown = find_model_features("Z50184-20UP", nullptr);
  ASSERT_TRUE(newer && unknown);
  EXPECT_EQ(newer->property_ids.size(), 8u);
  EXPECT_EQ(unknown->property_ids.size(), 7u);
  EXPECT_EQ(find_model_features("Z50184-20UP", "1.04"), unknown);

  const model_feature_entry* bolt = find_model_features("Z50145-20C\r", nullptr);
  ASSERT_TRUE(bolt);
  EXPECT_STREQ(bolt->display_name, "VEXA-Bolt4.0 V3");
  EXPECT_EQ(model_feature_value(*bolt, model_feature_key::live_host_data), 1);

  const model_feature_entry* pelor = find_model_features("Z50207-11", nullptr);
  ASSERT_TRUE(pelor);
  EXPECT_EQ(model_feature_value(*pelor, model_feature_key::frame_processing), 4);
  EXPECT_EQ(model_feature_value(*pelor, model_feature_key::live_host_data), 0);
  EXPECT_TRUE(pelor->property_ids.empty());
  EXPECT_EQ(find_model_features("Z6116-54", nullptr), nullptr);
}

struct type_case {
  const char* model;
  const char* version;
  int32_t type;
  uint32_t flags;
};

class camera_types : public testing::TestWithParam<type_case> {};

TEST_P(camera_types, first_matching_row_wins) {
  const type_case& c = GetParam();
  const std::optional<camera_type> found = find_camera_type(c.model, c.version);
  ASSERT_TRUE(found.has_value()) << c.model;
  EXPECT_EQ(found->type, c.type) << c.model;
  EXPECT_EQ(found->flags, c.flags) << c.model;
}

INSTANTIATE_TEST_SUITE_P(
    rows, camera_types,
    testing::Values(type_case{"Z6105-10-12NRK", nullptr, 36, 0}, type_case{"Z6105-99", nullptr, 35, 0},
                    type_case{"Z6116-13A", "2.0", 58, 0x6C000000}, type_case{"Z6116-13A", "1.9", 57, 0x4C000000},
                    type_case{"Z6116-14S", nullptr, 60, 0x4C000000}, type_case{"Z6116-14X", nullptr, 59, 0x6C000000},
                    type_case{"Z6101-95-12NR", "1.1C", 2, 0x2}, type_case{"Z6101-95-12NR", "1.1", 2, 0},
                    type_case{"Z6115-55", "1.10", 49, 0x20000000}, type_case{"Z6115-55", "1.4", 49, 0x04000000},
                    type_case{"Z50131-11", "0.29", 114, 0x04000000}, type_case{"Z50131-11", "0.3", 115, 0x0C000000},
                    type_case{"Z50117-22C", "4.1", 102, 0x2C100000}, type_case{"Z50117-22C", "3.0", 102, 0x0C100000},
                    type_case{"Z50117-22C", "1.0", 102, 0x0C000000}, type_case{"Z6121-512", nullptr, 74, 0x40000000},
                    type_case{"Z6121-533", nullptr, 0, k_identAskOriginModel},
                    type_case{"Z6104-TDI1", nullptr, 32, 0x1}, type_case{"Y50211-DEMO-UNIT", nullptr, 125, 0},
                    type_case{"Z50101-401", "0.90A", 91, 0x41000000}, type_case{"Z50101-401", "0.91", 90, 0x02800000}));

TEST(camera_types, unknown_models_have_no_type) {
  EXPECT_FALSE(find_camera_type("Z9999-00", "1.0").has_value());
  EXPECT_FALSE(find_camera_type("", nullptr).has_value());
}

}  // namespace
}  // namespace zyra
