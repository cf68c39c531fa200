#include "flatpanel/frame_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// The event path and the copy worker in one of many orders. The event path brings each frame's
// exposure end and transfer; the copy worker processes the frames in turn, at any time once the
// grabber has readied them, that is once the previous frame's events have come: it may fall any
// number of frames behind, or run one frame ahead of the events. Two software triggers are fired
// from the host between the events.
struct interleaved_run {
  struct outcome {
    std::vector<int64_t> passed;     // frames whose transfer the gate passed
    std::vector<int64_t> delivered;  // frames that processing delivered
    std::vector<bool> copiedAhead;   // the passed frame was processed before its transfer came
  };

  outcome play(uint32_t seed) {
    std::mt19937 order(seed);
    std::bernoulli_distribution copyNow(0.4);
    outcome out;
    std::vector<int64_t> processedAt;  // frames already processed when a frame was passed
    int64_t events = 0;                // frames whose events have come
    int64_t processed = 0;
    int64_t fireAt = k_firstTrigger;
    int32_t fired = 0;
    auto process = [&] {
      ++processed;
      if (gate.on_processframe(state, false) == gate_processing::process) out.delivered.push_back(processed);
    };
    // The panel runs until each trigger's frame has passed and a few more have come.
    while ((out.passed.size() < k_triggers || events < out.passed.back() + k_framesAfter) && events < k_maxFrames) {
      if (processed < events + 1 && copyNow(order)) {
        process();
        continue;
      }
      ++events;
      if (exposureEvents) gate.on_exposureend(state);
      if (gate.on_frametransferred(state)) {
        out.passed.push_back(events);
        out.copiedAhead.push_back(processed >= events);
        fireAt = events + k_framesAfter;
      }
      if (events == fireAt && fired < static_cast<int32_t>(k_triggers)) {
        gate.mark_trigger_pending();
        ++fired;
      }
    }
    while (processed < events) process();
    return out;
  }

  static constexpr std::size_t k_triggers = 2;
  static constexpr int64_t k_firstTrigger = 3;
  static constexpr int64_t k_framesAfter = 3;
  static constexpr int64_t k_maxFrames = 100;
  waiter_log waiter;
  frame_gate gate{waiter};
  frame_gate_state state{.softwareSource = true};
  bool exposureEvents = true;
};

TEST(fps_frame_gate, one_frame_for_each_software_trigger_however_the_copy_lags_or_leads) {
  constexpr uint32_t k_orders = 400;
  struct variant {
    const char* name;
    bool exposureEvents;
    bool deviceExposure;
  } variants[] = {{"exposure events", true, false}, {"transfers", false, false}, {"device exposure", true, true}};
  for (const variant& v : variants) {
    for (uint32_t seed = 0; seed < k_orders; ++seed) {
      SCOPED_TRACE(std::string(v.name) + " order " + std::to_string(seed));
      interleaved_run run;
      run.exposureEvents = v.exposureEvents;
      run.state.transfersCountAsExposures = !v.exposureEvents;
      run.state.deviceExposure = v.deviceExposure;
      run.gate.start(true);
      const interleaved_run::outcome out = run.play(seed);
      ASSERT_EQ(out.passed.size(), interleaved_run::k_triggers);
      ASSERT_EQ(out.delivered.size(), interleaved_run::k_triggers);
      // The frame delivered is the one passed, or the next when the copy had taken the passed one
      // before its transfer came.
      for (std::size_t i = 0; i < out.passed.size(); ++i)
        EXPECT_EQ(out.delivered[i], out.passed[i] + (out.copiedAhead[i] ? 1 : 0));
    }
  }
}

// In internal trigger the frame delivered first is the one whose transfer the gate passed first,
// and every frame after it is delivered, however the copy lags or leads the events.
TEST(fps_frame_gate, the_first_frame_passed_after_a_start_is_the_first_delivered_however_the_copy_runs) {
  constexpr uint32_t k_orders = 400;
  struct variant {
    const char* name;
    bool exposureEvents;
    bool deviceExposure;
  } variants[] = {{"exposure events", true, false}, {"transfers", false, false}, {"device exposure", true, true}};
  for (const variant& v : variants) {
    for (uint32_t seed = 0; seed < k_orders; ++seed) {
      SCOPED_TRACE(std::string(v.name) + " order " + std::to_string(seed));
      interleaved_run run;
      run.exposureEvents = v.exposureEvents;
      run.state = {.transfersCountAsExposures = !v.exposureEvents, .deviceExposure = v.deviceExposure};
      run.gate.start(false);
      const interleaved_run::outcome out = run.play(seed);
      ASSERT_FALSE(out.passed.empty());
      EXPECT_EQ(out.passed.front(), 1 + frame_gate::k_skip_after_start);
      EXPECT_EQ(out.delivered, out.passed);
    }
  }
}

// A trigger whose wait ran out was answered with no frame: the gate awaits the next trigger again,
// and the frames that come late are not delivered for it.
TEST(fps_frame_gate, a_trigger_given_up_brings_no_frame_later) {
  panel_run run;
  run.exposureEvents = false;
  run.state.softwareSource = true;
  run.state.transfersCountAsExposures = true;
  run.gate.start(true);
  run.gate.mark_trigger_pending();
  EXPECT_EQ(run.frames(1), "-");  // its transfer armed the counting
  run.gate.abandon_trigger();
  EXPECT_EQ(run.frames(3), "---");
  EXPECT_EQ(run.gate.skip_frames(), frame_gate::k_awaiting_trigger);
  run.gate.mark_trigger_pending();
  EXPECT_EQ(run.frames(4), "-D--");
}

// In internal trigger a trigger that finds no frame leaves the counting alone.
TEST(fps_frame_gate, a_trigger_given_up_in_internal_trigger_changes_nothing) {
  panel_run run;
  run.gate.start(false);
  run.gate.mark_trigger_pending();
  run.gate.abandon_trigger();
  EXPECT_EQ(run.frames(3), "-eDeD");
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
