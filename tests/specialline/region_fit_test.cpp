// The region code the special-purpose cameras share: binned limits with the grabber's refinement,
// the window and acquisition fit per axis, and the ordered write of a window's start and length.
#include "specialline/region_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../viewcore/test_grab.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// A grabber that rounds the widest window down to its alignment and may narrow a window.
class aligning_grabber : public test::scripted_grabber {
 public:
  int32_t alignment = 16;
  int32_t narrowTo = 0;  // a window wider than this comes back this wide; 0 none

  // Answers the two region items itself and passes every other request to the scripted grabber.
  // The header is copied out first, because the type of the block is known only once its code has
  // been read.
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_GETBLOCK) {
      auto& request = *static_cast<grab_block*>(block);
      if (request.item == GRABITEM_REGION_LIMITS) {
        auto& limits = *static_cast<subarraylimits*>(request.data);
        // Integer division rounds down: 1000 / 16 * 16 = 992.
        limits.h_size.max = limits.h_size.max / alignment * alignment;
        return ZYRA_OK;
      }
      if (request.item == GRABITEM_REGION_SETTINGS) {
        auto& window = *static_cast<frameregion*>(request.data);
        // The request still succeeds when the window is narrowed, so a caller learns of it only by
        // reading the window back.
        if (narrowTo > 0 && window.width > narrowTo) window.width = narrowTo;
        return ZYRA_OK;
      }
    }
    return scripted_grabber::call_grabproc(block);
  }
};

// Width limits in steps of 16 and height limits in steps of 3. The last start position leaves room
// for the smallest window: max - 16 across, 297 of 300 lines down.
subarraylimits width_limits(int32_t max) {
  subarraylimits limits{};
  limits.h_size = {.min = 16, .max = max, .step = 16};
  limits.h_position = {.min = 0, .max = max - 16, .step = 16};
  limits.v_size = {.min = 3, .max = 300, .step = 3};
  limits.v_position = {.min = 0, .max = 297, .step = 3};
  return limits;
}

// A maximum the grabber only rounded onto its alignment stays the camera's; one it had to change
// for another reason is the grabber's.
TEST(region_fit, the_grabber_may_not_round_the_widest_window_onto_its_alignment) {
  struct align_case {
    int32_t max;
    uint32_t bits;
    int32_t grabberAlignment;
    int32_t viewAlignment;
    int32_t kept;
  };
  const align_case cases[] = {
      {1000, pixelcode::mono8, 16, 16, 1000},   // rounded onto the alignment: put back
      {1024, pixelcode::mono8, 16, 16, 1024},   // already on it: unchanged
      {1004, pixelcode::mono12, 16, 16, 1004},  // more than 8 bits: half the alignment, 8
      {1000, pixelcode::mono8, 24, 16, 984},    // the grabber's own multiple: its answer
  };
  for (const align_case& c : cases) {
    aligning_grabber grabber;
    grabber.alignment = c.grabberAlignment;
    subarraylimits limits = width_limits(c.max);
    // No binning is asked for, so only the grabber's refinement acts. It answers 992 for both 1000
    // and 1004, a multiple of the view's alignment, and the camera's maximum is put back. With its
    // own alignment of 24 it answers 984, which is not a multiple of 16, and that stands.
    binned_region_limits(limits, {}, {.flags = 0, .code = c.bits}, &grabber, c.viewAlignment);
    EXPECT_EQ(limits.h_size.max, c.kept) << c.max << " " << c.bits;
  }
}

TEST(region_fit, binning_divides_the_limits_and_an_axis_that_cannot_move_has_no_step) {
  subarraylimits limits{};
  limits.h_size = {.min = 320, .max = 320, .step = 1};
  limits.v_size = {.min = 3, .max = 300, .step = 3};
  // Vertical binning 3 turns 3, 300 and 3 into 1, 100 and 1. Across, the minimum equals the
  // maximum, so the step of 1 becomes 0. Without a grabber there is no refinement.
  binned_region_limits(limits, {.horizontal = 1, .vertical = 3}, {}, nullptr, 0);
  EXPECT_EQ(limits.h_size.step, 0);
  EXPECT_EQ(limits.v_size.min, 1);
  EXPECT_EQ(limits.v_size.max, 100);
  EXPECT_EQ(limits.v_size.step, 1);
}

TEST(region_fit, a_subarray_fits_its_window_or_is_refused) {
  const subarraylimits limits = width_limits(1024);
  aligning_grabber grabber;
  // Both regions are cleared before each fit, so no check can pass on values left by the fit
  // before. The camera's region is always 1024 by 300; only the wanted window and the horizontal
  // rule change.
  const auto fit = [&](camera_region wanted, stepped_axis horizontal, frameregion& window, frameregion& acquisition) {
    window = {};
    acquisition = {};
    const region_request request{.camera = {.x = 0, .y = 0, .width = 1024, .height = 300},
                                 .subarray = true,
                                 .wanted = wanted,
                                 .horizontal = horizontal,
                                 .vertical = stepped_axis::aligned_span};
    return fit_regions(request, limits, &grabber, window, acquisition);
  };
  frameregion window;
  frameregion acquisition;
  ASSERT_TRUE(fit({.x = 0, .y = 30, .width = 100, .height = 60}, stepped_axis::whole, window, acquisition));
  EXPECT_EQ(window.width, 1024) << "the whole width";
  EXPECT_EQ(window.y, 30);
  EXPECT_EQ(window.height, 60);
  EXPECT_EQ(acquisition.y, 0) << "relative to the window";
  EXPECT_EQ(window.right_margin, 0);
  ASSERT_TRUE(fit({.x = 0, .y = 0, .width = 100, .height = 3}, stepped_axis::aligned_window, window, acquisition));
  // 100 is between 6 * 16 = 96 and 7 * 16 = 112.
  EXPECT_EQ(window.width, 112) << "rounded up to the size step";
  EXPECT_EQ(window.right_margin, 1024 - 112);
  // 1000 + 100 = 1100 is past the width of 1024. The wanted window is checked even though the
  // whole width would have been used.
  EXPECT_FALSE(fit({.x = 1000, .y = 0, .width = 100, .height = 3}, stepped_axis::whole, window, acquisition))
      << "past the camera's region";
  // From here on the grabber cuts the 112 pixels of the aligned window to 64.
  grabber.narrowTo = 64;
  ASSERT_TRUE(fit({.x = 0, .y = 0, .width = 100, .height = 3}, stepped_axis::aligned_window, window, acquisition));
  EXPECT_EQ(acquisition.width, 64) << "the acquisition follows a narrower window";
}

// The order keeps the window from reaching too far between the two writes. Going from start 2,
// length 100 to start 12, length 50, a start sent first would put the end at 112 for a moment,
// past the old end of 102; the shorter length therefore goes first. Going back from 12 to 2, the
// start goes first and the end only falls.
TEST(region_fit, a_window_start_that_moves_back_goes_first) {
  struct pair_case {
    window_pair pair;
    pair_sends sends;
    std::vector<std::string> sent;
  };
  // With changed_only the half that equals its old value is left out, as the length of 100 in the
  // third row.
  const pair_case cases[] = {
      {{.start = 2, .length = 50, .oldStart = 12, .oldLength = 100}, pair_sends::both, {"start 2", "length 50"}},
      {{.start = 12, .length = 50, .oldStart = 2, .oldLength = 100}, pair_sends::both, {"length 50", "start 12"}},
      {{.start = 12, .length = 100, .oldStart = 2, .oldLength = 100}, pair_sends::changed_only, {"start 12"}},
      {{.start = 2, .length = 50, .oldStart = 2, .oldLength = 100}, pair_sends::changed_only, {"length 50"}},
  };
  for (const pair_case& c : cases) {
    std::vector<std::string> sent;
    // Makes a writer that logs its value under a name. The name is captured by value, because the
    // inner function is used after the outer one has returned.
    const auto write = [&sent](const char* what) {
      return [&sent, what](int32_t value) {
        sent.push_back(std::string(what) + " " + std::to_string(value));
        return result{ZYRA_OK};
      };
    };
    ASSERT_TRUE(write_window_pair(c.pair, c.sends, write("start"), write("length")).succeeded());
    EXPECT_EQ(sent, c.sent);
  }
  int32_t writes = 0;
  // Serves as both writers, so the count shows whether the second was called after the first had
  // failed.
  const auto refuse = [&writes](int32_t) {
    ++writes;
    return result{ZYRAERR_CAMERAWRITEFAIL};
  };
  EXPECT_EQ(
      write_window_pair({.start = 2, .length = 50, .oldStart = 12, .oldLength = 100}, pair_sends::both, refuse, refuse)
          .code(),
      ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(writes, 1) << "the first refusal ends it";
}

}  // namespace
}  // namespace zyra
