/*
 * Checks the pacing of commands around frames, first on frame_timer alone and then through
 * vexa_camstate, which feeds it times from its own fields. Times go in as seconds and come out as
 * whole milliseconds, mostly with one extra millisecond. The timer tests use a fake clock, so
 * waits advance a counter instead of taking real time. Three kinds of hold appear: the next frame,
 * a busy time and a delay after a command. The thread tests cover callers that block until another
 * call releases them.
 */
#include "vexa/commands/frame_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

// A clock past 2^31 ms (24.8 days of uptime) that moves only when a test moves it or sleeps.
struct fake_clock {
  static constexpr int64_t k_start = (int64_t{1} << 31) + 12345;
  // The counters are shared pointers because the timer receives its own copy of the clock
  // functions; a test that advances the clock must move the time which that copy reads.
  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(k_start);
  std::shared_ptr<int64_t> slept = std::make_shared<int64_t>(0);
  pacing_clock clock() const {
    return {.now_ms = [now = now](bool) { return *now; },
            .sleep_ms =
                [now = now, slept = slept](int64_t ms) {
                  *now += ms;
                  *slept += ms;
                }};
  }
  void advance(int64_t ms) const { *now += ms; }
};

TEST(frame_timer, the_first_frame_and_period_by_the_section_time) {
  struct row {
    frame_start_times times;
    int64_t first, period;
  };
  // The first row gives 10 + 2 - 1 = 11 ms and one more, so 12; the second adds 500 and 100 to
  // reach 612. In the third, delay and period add up to 33: the 30 ms section, 2 ms of overhead
  // and one more. The last does not deduct the line: 10 + 2 + 1 = 13.
  const row rows[] = {
      // No section: the exposure, overhead and extra time, less the line that the period covers.
      {{.sequence3 = 0, .exposure = 0.010, .overhead = 0.002, .line = 0.001}, 12, 1},
      {{.sequence3 = 0, .exposure = 0.010, .overhead = 0.002, .pending = 0.5, .line = 0.001, .extraFrame = 0.1},
       612,
       1},
      // A section longer than the exposure: the frame follows the section.
      {{.sequence3 = 0.030, .exposure = 0.010, .overhead = 0.002, .line = 0.001}, 10, 23},
      // A shorter section: one frame, no period.
      {{.sequence3 = 0.005, .exposure = 0.010, .overhead = 0.002, .line = 0.001}, 13, 0},
  };
  for (const row& r : rows) {
    fake_clock clock;
    frame_timer timer(clock.clock());
    timer.start(r.times);
    EXPECT_EQ(timer.first_frame_delay_ms(), r.first);
    EXPECT_EQ(timer.frame_period_ms(), r.period);
    EXPECT_EQ(timer.ms_to_next_frame(), r.first + r.period);
    clock.advance(r.first + r.period - 2);
    EXPECT_EQ(timer.ms_to_next_frame(), 2);
    // This moves 3 ms past the expected frame. The remaining time must stop at 0 and not go
    // negative, and the timer still counts as capturing.
    clock.advance(5);
    EXPECT_EQ(timer.ms_to_next_frame(), 0);
    EXPECT_TRUE(timer.is_capturing());
  }
}

TEST(frame_timer, a_periodic_pattern_holds_commands_at_the_start_and_end_of_each_period) {
  fake_clock clock;
  frame_timer timer(clock.clock());
  timer.set_period_pattern({.length = 2620, .wait = 130, .guard = 30});
  timer.note_periodic_frame();
  EXPECT_EQ(timer.ms_to_next_frame(), 130);
  clock.advance(1000);
  EXPECT_EQ(timer.ms_to_next_frame(), 0);
  clock.advance(1600);
  // The last 30 ms of a period are guarded. Inside them the answer is guard plus wait, 30 + 130,
  // and not the 20 ms left plus the wait.
  EXPECT_EQ(timer.ms_to_next_frame(), 160);  // 2600 ms into the period
  clock.advance(20 + 2620 * 3);
  EXPECT_EQ(timer.ms_to_next_frame(), 130);  // a later period's start
}

TEST(frame_timer, a_restart_measures_from_its_start_and_the_first_frame_from_its_arrival) {
  fake_clock clock;
  frame_timer timer(clock.clock());
  timer.start({.exposure = 0.010, .overhead = 0.002, .line = 0.001});
  // The start lies 100 ms ahead, and the new period is 4 + 1 ms plus one, so 6. The first frame
  // delay of 12 from the earlier start is kept, which gives 18 once that start is reached.
  timer.restart(*clock.now + 100, 0.004, 0.001);  // capturing: the running update is cancelled
  EXPECT_EQ(timer.frame_period_ms(), 6);
  clock.advance(100);
  EXPECT_EQ(timer.ms_to_next_frame(), 12 + 6);
  // The arrival drops the first frame delay and makes the current time the new base, so only the
  // period of 6 remains.
  timer.note_first_frame();
  EXPECT_EQ(timer.first_frame_delay_ms(), 0);
  EXPECT_EQ(timer.ms_to_next_frame(), 6);
  timer.restart_if_running(0.009, 0);
  EXPECT_EQ(timer.ms_to_next_frame(), 10);
}

TEST(frame_timer, busy_times_and_command_delays_hold_beyond_2_to_the_31_ms) {
  fake_clock clock;
  frame_timer timer(clock.clock());
  timer.note_busy(0.05);
  EXPECT_EQ(timer.busy_until_ms(), fake_clock::k_start + 51);
  timer.note_busy(0.01);  // an earlier end does not shorten it
  EXPECT_EQ(timer.busy_until_ms(), fake_clock::k_start + 51);
  clock.advance(11);
  // The busy time ends 51 ms after the start and 11 have passed, so 40 are slept. The sleep itself
  // moves the fake clock, which is why the second wait finds nothing left.
  timer.wait_until_ready();
  EXPECT_EQ(*clock.slept, 40);
  timer.wait_until_ready();
  EXPECT_EQ(*clock.slept, 40);  // no sleep once it has passed

  // 2.5 ms becomes a delay of 4. One millisecond passes before the wait, so 3 are slept and the
  // total rises from 40 to 43. Waiting also clears the delay, so a repeated wait adds nothing.
  EXPECT_EQ(timer.set_command_delay(*clock.now, 0.0025), 4);
  clock.advance(1);
  timer.wait_command_delay();
  EXPECT_EQ(*clock.slept, 43);
  EXPECT_EQ(timer.command_delay_ms(), 0);
  timer.wait_command_delay();
  EXPECT_EQ(*clock.slept, 43);
}

TEST(frame_timer, the_closed_gate_holds_waiters_until_it_opens) {
  fake_clock clock;
  frame_timer timer(clock.clock());
  EXPECT_FALSE(timer.close_gate());  // the timer never signalled
  timer.set_signalled(true);
  EXPECT_TRUE(timer.close_gate());
  // The value -1 cannot be a real answer, so the final 0 proves that the waiter returned. The gate
  // may open before or after the thread reaches it; both orders must end, and the join comes
  // before the read.
  int64_t seen = -1;
  std::thread waiter([&] { seen = timer.ms_to_next_frame(); });
  timer.open_gate();
  waiter.join();
  EXPECT_EQ(seen, 0);
}

TEST(frame_timer, stopping_wakes_a_restart_that_waits_for_an_update) {
  fake_clock clock;
  frame_timer timer(clock.clock());
  // No call ends this update, so only stop() can release the restart. While capturing, a restart
  // cancels the update instead of waiting for it.
  timer.begin_update();  // an update runs while the camera does not capture
  std::thread restarter([&] { timer.restart(*clock.now, 0.001, 0); });
  timer.stop();
  restarter.join();
  EXPECT_EQ(timer.frame_period_ms(), 2);  // 1 ms of overhead and the one after it
  // Stopping with a first frame still awaited makes it due at once.
  timer.start({.exposure = 0.5});
  // The result tells whether a capture was running, so a second stop gives false.
  EXPECT_TRUE(timer.stop());
  EXPECT_FALSE(timer.is_capturing());
  EXPECT_FALSE(timer.stop());
}

// Without the capability no text needs the lock. With it, queries and AMD or ACT followed by a
// space are spared in either case of letters; "AMDX" is not, since the name must end there.
TEST(camera_pacing, the_amd_lock_spares_queries_and_the_mode_commands) {
  vexa_camstate camera;
  EXPECT_FALSE(camera.needs_amd_lock("SHT 10"));
  EXPECT_FALSE(camera.format_amd_lock());
  camera.m_capFlags.set(capability::amd_lock_while_capturing);
  for (std::string_view text : {"?SHT", "AMD N", "amd E", "Act S", "ACT "})
    EXPECT_FALSE(camera.needs_amd_lock(text)) << text;
  for (std::string_view text : {"SHT 10", "AMDX", "AC", ""}) EXPECT_TRUE(camera.needs_amd_lock(text)) << text;
  EXPECT_EQ(camera.format_amd_lock().value_or(""), "AMD Z");
  give(camera.m_cmdAMD, "NE", 'N');
  // The pending 'E' takes precedence over the 'N' given just before.
  camera.m_cmdAMD.set_pending('E');
  EXPECT_EQ(camera.format_amd_command(), "AMD E");
}

TEST(camera_pacing, timed_operations_add_their_kind_of_time) {
  vexa_camstate camera;
  camera.m_darkCalibExtraTime = 0.25;
  camera.m_shadingCalibExtraTime = 0.5;
  double time = -1;
  EXPECT_FALSE(camera.get_pending_time(time));
  camera.m_captureArmed = 1;
  for (auto [kind, expected] : {std::pair{1, 0.0}, {2, 0.25}, {4, 0.5}}) {
    camera.m_captureCalibKind = kind;
    EXPECT_TRUE(camera.get_pending_time(time));
    EXPECT_EQ(time, expected);
  }
  // Kind 3 is refused although 1, 2 and 4 are accepted, so the kinds are separate values and not
  // bits to combine.
  camera.m_captureCalibKind = 3;
  EXPECT_FALSE(camera.get_pending_time(time));
  EXPECT_FALSE(camera.stop_timed_frames());
  EXPECT_FALSE(camera.is_timedframe_pending());
}

TEST(camera_pacing, a_frame_clears_the_frame_mark) {
  vexa_camstate camera;
  camera.m_areaOptionBits.set(area_option::pmd_source_external);
  camera.m_areaOptionBits.set(area_option::line_binning);
  flags<area_option> after = camera.note_periodic_frame();
  EXPECT_FALSE(after.has(area_option::pmd_source_external));
  EXPECT_TRUE(after.has(area_option::line_binning));
  // The call above has cleared the mark, so it is set again to show that the first frame clears it
  // too.
  camera.m_areaOptionBits.set(area_option::pmd_source_external);
  EXPECT_FALSE(camera.note_first_frame().has(area_option::pmd_source_external));
}

TEST(camera_pacing, work_buffers_are_kept_for_the_same_size_and_replaced_for_another) {
  vexa_camstate camera;
  camera.m_workBufferMode = 1;
  ASSERT_TRUE(camera.alloc_work_buffers(4, 3, 12));
  ASSERT_EQ(camera.m_workSumFirst.size(), 12u);
  camera.m_workSumFirst[5] = 7;
  // 6 by 2 is 12 pixels like 4 by 3, so the contents survive even though the bit depth changes. 5
  // by 5 needs 25 and brings zeroed buffers.
  ASSERT_TRUE(camera.alloc_work_buffers(6, 2, 16));
  EXPECT_EQ(camera.m_workSumFirst[5], 7u);  // the same pixel count keeps them
  ASSERT_TRUE(camera.alloc_work_buffers(5, 5, 16));
  EXPECT_EQ(camera.m_workSumSecond.size(), 25u);
  EXPECT_EQ(camera.m_workSumFirst[5], 0u);
  camera.m_workSumFirst[5] = 7;
  camera.clear_work_buffers();
  EXPECT_EQ(camera.m_workSumFirst[5], 0u);

  camera.m_workBufferMode = 2;
  ASSERT_TRUE(camera.alloc_work_buffers(10, 10, 8));
  EXPECT_EQ(camera.m_workFrame.size(), 100u);
  // In this mode the size is in bytes: 100 pixels take one byte each at 8 bits but two at 12, so
  // the buffer is replaced.
  ASSERT_TRUE(camera.alloc_work_buffers(10, 10, 12));
  EXPECT_EQ(camera.m_workFrameBytes, 200);
  EXPECT_EQ(camera.m_workFrame.size(), 200u);
  // A size the byte count cannot hold is refused.
  EXPECT_FALSE(camera.alloc_work_buffers(65536, 65536, 16));
}

TEST(camera_pacing, frame_cycles_and_command_delays_of_the_camera_state) {
  vexa_camstate camera;
  // Without a timing model every time counts as 0.
  camera.start_frame_timer();
  EXPECT_EQ(camera.m_frameTimer.first_frame_delay_ms(), 1);
  EXPECT_EQ(camera.m_frameTimer.frame_period_ms(), 0);
  camera.m_capFlags.set(capability::fixed_frame_interval);
  camera.m_fixedFrameInterval = 0.1;
  camera.m_lineTime = 0.02;
  camera.m_darkCalibExtraTime = 0.25;
  camera.m_captureArmed = 1;
  camera.m_captureCalibKind = 2;
  // The cycle is the fixed interval, the line time and the extra time of kind 2: 100 + 20 + 250 =
  // 370, with no extra millisecond here.
  EXPECT_EQ(camera.compute_frame_cycle(), 370);
  EXPECT_EQ(camera.m_expectedFrameMs, 370);

  camera.m_family = 12;  // internal while "AMD" is 'N', external while it is 'E'
  give(camera.m_cmdAMD, "NE", 'E');
  camera.m_capFlags.set(capability::command_delay_in_e);
  camera.m_externalPaceTime = 0.003;
  // Sending in external mode sets the delay to the pace of 3 ms plus one and restarts the period
  // from the line time, 20 + 1.
  camera.note_command_sent();
  EXPECT_EQ(camera.m_frameTimer.command_delay_ms(), 4);
  EXPECT_EQ(camera.m_frameTimer.frame_period_ms(), 21);  // the line time and the millisecond after it
  camera.m_cmdAMD.store_value('N');
  EXPECT_EQ(camera.get_command_overhead(), 0);  // inside internal mode the pace does not count
}

TEST(camera_pacing, tap_counts_and_small_answers) {
  vexa_camstate camera;
  EXPECT_EQ(camera.get_tapcount().horizontal, 1);
  give(camera.m_cmdTNS, 1, 2, 1, 1);
  EXPECT_EQ(camera.get_tapcount().horizontal, 2);
  // The type outweighs the command: TNS is unchanged, yet the horizontal count goes from 2 to 8.
  camera.m_typeCode = 93;
  EXPECT_EQ(camera.get_tapcount().horizontal, 8);
  EXPECT_EQ(camera.get_tapcount().vertical, 1);
  EXPECT_FALSE(camera.get_pixel_pitch());
  camera.m_cellWidth = 6.5e-6;
  camera.m_cellHeight = 6.5e-6;
  EXPECT_DOUBLE_EQ(camera.get_pixel_pitch()->horizontal, 6.5e-6);
  EXPECT_FALSE(camera.get_fullframe_geometry());
  camera.m_typeCode = 104;
  camera.m_sensorWidth = 2048;
  camera.m_sensorHeight = 2048;
  camera.m_linePaddingLead = 8;
  ASSERT_TRUE(camera.get_fullframe_geometry());
  // For this type the full frame is one line taller than the sensor's 2048.
  EXPECT_EQ(camera.get_fullframe_geometry()->height, 2049);
  EXPECT_FALSE(camera.has_emp_active());
  EXPECT_FALSE(camera.has_dco_dxo_option_o());
  // The value is 'N', so the answer comes from 'O' being among the options and not from the
  // current setting.
  give(camera.m_cmdDCO, "NO", 'N');
  EXPECT_TRUE(camera.has_dco_dxo_option_o());

  // Type 118 loses "ESP" from firmware 0.22 while "ESN" is 3; versions compare as text.
  camera.m_typeCode = 118;
  camera.m_cmdESP.set_supported();
  give(camera.m_cmdESN, 0, 3, 1, 3);
  // As text "0.3" sorts after "0.22", because '3' is greater than '2' at the first differing
  // character, so it loses the command just as "0.22" does.
  for (auto [version, kept] : {std::pair{"0.21", true}, {"0.3", false}, {"0.22", false}}) {
    // Support is restored on every pass, since an earlier version may have removed it.
    camera.m_cmdESP.set_supported();
    camera.m_cmdVER.store_value(version);
    camera.disable_esp_by_esn();
    EXPECT_EQ(camera.m_cmdESP.is_supported(), kept) << version;
  }
}

}  // namespace
}  // namespace zyra
