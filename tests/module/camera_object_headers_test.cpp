// The camera object's header compiles on its own and `zyraview` implements every operation.
#include "module/camera_object.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace zyra {
namespace {

static_assert(std::is_abstract_v<zyrabase>);
static_assert(!std::is_abstract_v<zyraview>, "the camera object answers every request");
static_assert(std::is_final_v<zyraview>);
static_assert(std::is_empty_v<implobj>, "no virtual operation may come before dispatch");
static_assert(std::is_polymorphic_v<zyrabase>);

TEST(camera_object, buffer_modes_keep_their_host_values) {
  EXPECT_EQ(static_cast<int32_t>(buffer_mode::host_copy), 3);
  EXPECT_EQ(static_cast<int32_t>(buffer_mode::direct_lines), 8);
}

}  // namespace
}  // namespace zyra
