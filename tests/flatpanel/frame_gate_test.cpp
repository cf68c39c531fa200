#include "flatpanel/frame_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zyra {
namespace {

struct waiter_log : trigger_waiter {
  void on_trigger_exposure() override { text += 'x'; }
  void on_trigger_frame() override { text += 't'; }
  std::string text;
};

// Runs frames of a free-running panel through the gate: each frame is its exposure end (unless the
// view has none), its transfer and its processing. The outcome of a frame is 'D' delivered
// (processed by the grabber view), 'I' handed to the image-processing object, '-' dropped; a
// signalled exposure end shows as 'e' before it.
struct panel_run {
  std::string frames(int32_t count) {
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
      if (exposureEvents && gate.on_exposureend(state)) out += 'e';
      const bool delivered = gate.on_frametransferred(state);
      switch (gate.on_processframe(state, imageop)) {
        case gate_processing::process:
          out += delivered ? 'D' : 'd';
          break;
        case gate_processing::imageop:
          out += 'I';
          break;
        case gate_processing::drop:
          out += '-';
          break;
      }
    }
    return out;
  }

  waiter_log waiter;
  frame_gate gate{waiter};
  frame_gate_state state;
  bool exposureEvents = true;
  bool imageop = false;
};

TEST(fps_frame_gate, the_first_frame_after_a_start_is_dropped) {
  for (bool exposureEvents : {true, false}) {
    SCOPED_TRACE(exposureEvents);
    panel_run run;
    run.exposureEvents = exposureEvents;
    run.state.transfersCountAsExposures = !exposureEvents;
    run.gate.start(false);
    EXPECT_EQ(run.frames(4), exposureEvents ? "-eDeDeD" : "-DDD");
    EXPECT_FALSE(run.gate.is_counting());
  }
}

TEST(fps_frame_gate, one_frame_for_each_software_trigger) {
  struct variant {
    const char* name;
    bool exposureEvents;
    bool deviceExposure;
    const char* beforeTrigger;
    const char* afterTrigger;
    const char* signals;
  } variants[] = {
      // Exposure-end events: the triggered frame is the second whose exposure is counted; the
      // waiter hears of its exposure, and again when it is delivered.
      {"exposure events", true, false, "---", "--eD---", "xxt"},
      // No exposure-end event: transfers count in their place.
      {"transfers", false, false, "---", "-D---", "txt"},
      // The device counts its transfers without waiting for exposures: the delivered frame alone
      // tells the waiter.
      {"device exposure", true, true, "---", "-D---", "xt"},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    panel_run run;
    run.exposureEvents = v.exposureEvents;
    run.state.softwareSource = true;
    run.state.transfersCountAsExposures = !v.exposureEvents;
    run.state.deviceExposure = v.deviceExposure;
    run.gate.start(true);
    EXPECT_EQ(run.frames(3), v.beforeTrigger);
    run.gate.mark_trigger_pending();
    const std::string expected = v.afterTrigger;
    const auto frames = static_cast<int32_t>(expected.size() - std::count(expected.begin(), expected.end(), 'e'));
    const std::string after = run.frames(frames);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(run.waiter.text, v.signals);
    EXPECT_FALSE(run.gate.is_trigger_pending());
    // Counting starts again for the next trigger.
    EXPECT_EQ(run.gate.skip_frames(), frame_gate::k_awaiting_trigger);
  }
}

TEST(fps_frame_gate, frames_awaiting_a_trigger_reach_the_corrections) {
  panel_run run;
  run.state.softwareSource = true;
  run.imageop = true;
  run.gate.start(true);
  EXPECT_EQ(run.frames(2), "II");
}

TEST(fps_frame_gate, calibration_frames_are_not_delivered) {
  panel_run run;
  run.gate.start(false);
  run.frames(2);
  run.state.calibrationActive = true;
  // The frames still reach processing, which feeds the calibration.
  EXPECT_EQ(run.frames(2), "dd");
}

}  // namespace
}  // namespace zyra
