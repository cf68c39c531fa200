// What the combined camera answers for both cameras' captures together: one correction applies to
// both images, so it holds only when both cameras would apply the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_camera.h"
#include "multiview/combined_view.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::combine;

constexpr frameproc_params k_smoothing{.kernel_size = 3, .kernel = {1, 2, 1, 2, 4, 2, 1, 2, 1}, .offset = 0, .gain = 1};

frameproc_params with(frameproc_params params, void (*change)(frameproc_params&)) {
  change(params);
  return params;
}

struct frameproc_case {
  const char* name;
  std::optional<frameproc_params> first;
  std::optional<frameproc_params> second;
  int32_t answer;
};

class pair_frameproc : public ::testing::TestWithParam<frameproc_case> {};

TEST_P(pair_frameproc, holds_only_when_both_cameras_agree) {
  const frameproc_case& each = GetParam();
  camera_pair pair{{}, {}};
  pair.first->m_frameproc = each.first;
  pair.second->m_frameproc = each.second;
  std::unique_ptr<viewmulti> view = combine(pair);
  frameproc_params params{};
  EXPECT_EQ(view->get_frameproc_params(0, params).code(), each.answer);
  if (each.answer == ZYRA_OK) {
    EXPECT_EQ(params.kernel, k_smoothing.kernel);
  }
}

const frameproc_case k_frameprocs[] = {
    {"the_same_on_both", k_smoothing, k_smoothing, ZYRA_OK},
    {"other_weights", k_smoothing, with(k_smoothing, [](frameproc_params& p) { p.kernel[4] = 8; }), ZYRAERR_NONE},
    {"another_kernel_size", k_smoothing, with(k_smoothing, [](frameproc_params& p) { p.kernel_size = 1; }),
     ZYRAERR_NONE},
    {"another_gain", k_smoothing, with(k_smoothing, [](frameproc_params& p) { p.gain = 2; }), ZYRAERR_NONE},
    {"the_second_has_none", k_smoothing, std::nullopt, ZYRAERR_NONE},
    {"the_first_has_none", std::nullopt, k_smoothing, ZYRAERR_NONE},
};

INSTANTIATE_TEST_SUITE_P(capture, pair_frameproc, ::testing::ValuesIn(k_frameprocs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyra
