#include "base/model_families.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(model_families, first_iidc2_family_is_told_by_its_model_text) {
  const std::pair<const char*, bool> cases[] = {
      {"Z50145-20CU", true}, {"W50215-21", true},  {"W50215-210", false}, {"Z50144-02", true},
      {"XZ50144-10", true},  {"Z50144-01", false}, {"Z50146-01", false},  {"", false},
  };
  for (const auto& [model, expected] : cases) EXPECT_EQ(is_iidc2_family1_model(model), expected) << model;
}

}  // namespace
}  // namespace zyra
