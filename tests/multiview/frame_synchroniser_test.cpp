// Which events of the two cameras reach the combined camera's owner: tables of events, each with
// what the owner hears after it.
#include "multiview/frame_synchroniser.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace zyra {
namespace {

constexpr uint32_t ev(view_event code, uint16_t argument = 0) { return make_view_event(code, argument); }

constexpr uint32_t k_exposure = static_cast<uint32_t>(view_event::exposure_end);
constexpr uint32_t k_error = static_cast<uint32_t>(view_event::capture_error);
constexpr uint32_t k_stopped = static_cast<uint32_t>(view_event::capture_stopped);
constexpr uint32_t k_watchdog = static_cast<uint32_t>(view_event::watchdog_reset);
constexpr uint32_t k_countsLost = static_cast<uint32_t>(sync_flag::exposure_counts_lost);

struct step {
  int32_t camera;  // table index of the reporting camera
  uint32_t event;
  std::optional<uint32_t> passed;  // the event word the owner gets, if any
  bool frameEvent = false;         // the combined frame event is set
  bool frameJob = false;           // the frame is assembled
};

struct sync_case {
  const char* name;
  int32_t active = -1;
  uint32_t flags = 0;
  std::vector<step> steps;
};

// Counters as a capture start leaves them in count mode.
std::array<subview_counters, 2> started_counters(uint32_t flags) {
  std::array<subview_counters, 2> entries{};
  for (subview_counters& c : entries) {
    c = subview_counters{.parent_mark = -1,
                         .exposed_count = (flags & k_countsLost) != 0 ? -1 : 0,
                         .event_count = -1,
                         .transferred_count = -1,
                         .ready_count = -1,
                         .queued_slot = -1,
                         .copied_slot = -1,
                         .lost_frames = 0,
                         .number_base = 0,
                         .untriggered_frames = 0,
                         .number_wrap = -1};
  }
  return entries;
}

// The synchroniser works on the cameras' counters in place, through a table of them.
std::array<subview_counters*, 2> table_of(std::array<subview_counters, 2>& entries) {
  return {&entries[0], &entries[1]};
}

const sync_case k_cases[] = {
    {.name = "exposure_end_passes_when_both_reached_it",
     .steps = {{0, ev(view_event::exposure_end, 7)},
               {1, ev(view_event::exposure_end, 9), ev(view_event::exposure_end, 9)}}},
    {.name = "two_ahead_waits_for_the_second",
     .steps = {{0, ev(view_event::exposure_end)},
               {0, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end), ev(view_event::exposure_end)}}},
    {.name = "an_error_at_a_count_turns_the_matching_exposure_into_an_error",
     .steps = {{1, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end)},
               {1, ev(view_event::capture_error)},
               {1, ev(view_event::exposure_end)},
               {0, ev(view_event::exposure_end)},
               {0, ev(view_event::exposure_end)},
               {0, ev(view_event::exposure_end)},
               {0, ev(view_event::exposure_end)},
               {0, ev(view_event::exposure_end), ev(view_event::capture_error)}}},
    {.name = "transfers_of_both_set_the_frame_event_and_tell_nothing",
     .steps = {{0, ev(view_event::exposure_end)},
               {1, ev(view_event::exposure_end), ev(view_event::exposure_end)},
               {0, ev(view_event::frame_transferred)},
               {1, ev(view_event::frame_transferred), std::nullopt, true}}},
    {.name = "ready_frames_of_both_assemble_one_frame",
     .steps = {{0, ev(view_event::exposure_end)},
               {0, ev(view_event::frame_transferred)},
               {0, ev(view_event::frames_captured)},
               {1, ev(view_event::exposure_end), ev(view_event::exposure_end)},
               {1, ev(view_event::frame_transferred), std::nullopt, true},
               {1, ev(view_event::frames_captured), std::nullopt, false, true}}},
    {.name = "stopped_passes_once_both_stopped",
     .steps = {{0, ev(view_event::capture_stopped)}, {1, ev(view_event::capture_stopped), k_stopped}}},
    {.name = "with_camera_2_active_camera_1_reaches_the_owner_only_with_the_watchdog",
     .active = 1,
     .steps = {{0, ev(view_event::exposure_end)},
               {0, ev(view_event::capture_error), std::nullopt, true},
               {0, ev(view_event::watchdog_reset), k_watchdog},
               {1, ev(view_event::exposure_end), k_exposure},
               {1, ev(view_event::capture_error), k_error, true}}},
};

class frame_synchroniser_table : public ::testing::TestWithParam<sync_case> {};

TEST_P(frame_synchroniser_table, passes_on_what_both_cameras_reached) {
  const sync_case& each = GetParam();
  std::array<subview_counters, 2> entries = started_counters(each.flags);
  const sync_context context{.active = each.active, .flags = each.flags};
  int32_t at = 0;
  for (const step& s : each.steps) {
    const sync_actions actions = frame_synchroniser::on_event(table_of(entries), s.camera, s.event, context);
    EXPECT_EQ(actions.pass, s.passed) << "step " << at;
    EXPECT_EQ(actions.set_frame_event, s.frameEvent) << "step " << at;
    EXPECT_EQ(actions.run_frameready_job, s.frameJob) << "step " << at;
    ++at;
  }
}

INSTANTIATE_TEST_SUITE_P(events, frame_synchroniser_table, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<sync_case>& info) { return info.param.name; });

// Exposure numbers counted from the first: a number that one camera skipped is a lost frame.
TEST(frame_synchroniser, counts_a_skipped_exposure_number_as_lost) {
  std::array<subview_counters, 2> entries = started_counters(k_countsLost);
  const sync_context context{.flags = k_countsLost};
  for (const uint16_t number : {10, 11, 13})
    frame_synchroniser::on_event(table_of(entries), 0, ev(view_event::exposure_end, number), context);
  EXPECT_EQ(entries[0].exposed_count, 4);
  EXPECT_EQ(entries[0].lost_frames, 1);
}

// Counted from the first number, the count goes on through the camera's wrap, and a number
// skipped across it is lost as one before it would be. Only a fall of more than half the wrap
// is a turn of it.
TEST(frame_synchroniser, counts_exposure_numbers_on_through_their_wrap) {
  struct wrap_case {
    int32_t wrap;
    std::vector<uint16_t> numbers;
    int32_t exposed;
    int32_t lost;
  };
  const wrap_case cases[] = {
      {0x80, {0x7E, 0x7F, 0x00, 0x01}, 4, 0},
      {0x80, {0x7E, 0x7F, 0x01}, 4, 1},
      {0x8000, {0x7FFE, 0x00, 0x01}, 4, 1},
      // A fall of more than half the wrap is the next turn; a repeated or late number is not.
      {0x80, {0x50, 0x0F}, 64, 62},
      {0x80, {0x10, 0x11, 0x11}, 2, -1},
      {0x80, {0x10, 0x11, 0x12, 0x11}, 2, -2},
      // Late after a turn: the count has passed the wrap, the camera's number has not.
      {0x80, {0x7E, 0x7F, 0x00, 0x01, 0x00}, 3, -2},
      {0x80, {0x7F, 0x00, 0x3F, 0x7E, 0x7F, 0x00, 0x01, 0x7F}, 129, 121},
      {0xFFFF, {0x20, 0x21, 0x20}, 1, -2},
  };
  for (const wrap_case& each : cases) {
    std::array<subview_counters, 2> entries = started_counters(k_countsLost);
    const sync_context context{.flags = k_countsLost, .first_number_wrap = each.wrap};
    for (const uint16_t number : each.numbers)
      frame_synchroniser::on_event(table_of(entries), 0, ev(view_event::exposure_end, number), context);
    EXPECT_EQ(entries[0].exposed_count, each.exposed) << "wrap " << each.wrap << ", last " << each.numbers.back();
    EXPECT_EQ(entries[0].lost_frames, each.lost) << "wrap " << each.wrap << ", last " << each.numbers.back();
  }
}

// The first numbered exposure of a capture sets where the camera's numbers wrap.
TEST(frame_synchroniser, first_numbered_exposure_sets_the_wrap) {
  std::array<subview_counters, 2> entries = started_counters(0);
  entries[0].exposed_count = -1;
  const sync_context context{.flags = static_cast<uint32_t>(sync_flag::exposure_carries_number),
                             .first_number_wrap = 0x8000};
  frame_synchroniser::on_event(table_of(entries), 0, ev(view_event::exposure_end, 5), context);
  EXPECT_EQ(entries[0].number_wrap, 0x8000);
  EXPECT_EQ(entries[0].exposed_count, 5);
}

}  // namespace
}  // namespace zyra
