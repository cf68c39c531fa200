// A host's successful value read commits the property, so that the next-changed walk passes over
// it; the module's own reads and a refused read leave it changed.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "../viewcore/test_view.h"
#include "module/camera_object.h"

namespace zyra {
namespace {

// The option's top byte asking for the next property, which a value read refuses.
constexpr int32_t k_nextDirection = 0x01000000;

TEST(camera_property_read, only_a_successful_host_read_commits) {
  auto owned = std::make_unique<testing::test_view>();
  testing::test_view& view = *owned;
  view.m_apiLevel = 310;  // a host that sees EXPOSURE TIME
  zyra_property& exposure = view.offer(prop_index::exposure_time, {.min = 0.001, .max = 10, .step = 0, .value = 1});
  zyraview camera(std::move(owned));
  ASSERT_EQ(camera.open_view(nullptr, true).code(), ZYRA_OK);
  const int32_t id = static_cast<int32_t>(prop_id::exposure_time);

  // The camera moves the value behind the host's back.
  exposure.set_value(2);
  ASSERT_TRUE(exposure.is_changed());
  const struct {
    const char* what;
    bool internal;
    int32_t option;
    int32_t code;
    bool changed_after;
  } reads[] = {
      {"a read with a direction", false, k_nextDirection, ZYRAERR_INVALIDPARAM, true},
      {"the module's own read", true, 0, ZYRA_OK, true},
      {"the host's read", false, 0, ZYRA_OK, false},
  };
  for (const auto& r : reads) {
    double value = 0;
    EXPECT_EQ(camera.get_propertyvalue(r.internal, id, value, r.option).code(), r.code) << r.what;
    EXPECT_EQ(exposure.is_changed(), r.changed_after) << r.what;
  }
}

}  // namespace
}  // namespace zyra
