// The copier's jobs for a caller's window: offsets, strides, source windows and edges for one and
// two views, frame-bundle parts and frames read out in reverse.
#include "viewcore/copy_jobs.h"

#include <gtest/gtest.h>

#include <string>

#include "frames/frame_copier.h"

namespace zyra {
namespace {

constexpr uint32_t top = static_cast<uint32_t>(window_edge::top);
constexpr uint32_t right = static_cast<uint32_t>(window_edge::right);
constexpr uint32_t bottom = static_cast<uint32_t>(window_edge::bottom);
constexpr uint32_t left = static_cast<uint32_t>(window_edge::left);

// A 16-bit sensor of 640 x 480, its transfer rows 1280 bytes.
caller_copy one_view_transfer() {
  caller_copy c;
  c.left = 10;
  c.top = 20;
  c.width = 100;
  c.height = 50;
  c.row_bytes = 200;
  c.transfer_layout = true;
  c.image_width = 640;
  c.image_height = 480;
  c.full_height = 480;
  c.transfer_row_bytes = 1280;
  c.transfer_frame_bytes = 1280 * 480;
  c.output_row_bytes = 1280;
  c.output_frame_bytes = 1280 * 480;
  c.region_x = 4;
  c.region_y = 8;
  c.region_height = 480;
  c.form = 1;
  return c;
}

TEST(copy_jobs, one_view_in_transfer_layout_shifts_the_window_by_the_region) {
  const std::vector<copy_job> jobs = plan_caller_jobs(one_view_transfer());
  ASSERT_EQ(jobs.size(), 1u);
  const copy_job& job = jobs[0];
  EXPECT_EQ(job.window.x, 14);
  EXPECT_EQ(job.window.y, 28);
  EXPECT_EQ(job.window.width, 100);
  EXPECT_EQ(job.window.height, 50);
  EXPECT_EQ(job.edges.value(), top | left | bottom | right);
  EXPECT_EQ(job.source_row_bytes, 1280);
  EXPECT_EQ(job.destination_row_bytes, 200);
}

// A region read as 300 x 200 and turned for the host: the caller's 30 x 40 window at (10, 20) of
// the turned image is the part of the region that the turn carries there. Code 4, for instance,
// puts region column c on image row c and region row r on image column 199 - r, so image rows 20 to
// 59 are region columns 20 to 59 and image columns 10 to 39 are region rows 189 down to 160.
// The same holds for a frame held in image layout: a turned copy of the window as the caller asked
// for it would write a transposed window across the caller's rows and past its buffer.
TEST(copy_jobs, a_turned_frame_takes_the_callers_window_back_through_the_turn_in_either_layout) {
  struct turn_case {
    uint32_t code;
    copy_window read;  // in the region
  };
  const turn_case cases[] = {
      {0, {.x = 10, .y = 20, .width = 30, .height = 40}},  {1, {.x = 260, .y = 20, .width = 30, .height = 40}},
      {2, {.x = 10, .y = 140, .width = 30, .height = 40}}, {3, {.x = 260, .y = 140, .width = 30, .height = 40}},
      {4, {.x = 20, .y = 160, .width = 40, .height = 30}}, {5, {.x = 240, .y = 160, .width = 40, .height = 30}},
      {6, {.x = 240, .y = 10, .width = 40, .height = 30}}, {7, {.x = 20, .y = 10, .width = 40, .height = 30}},
  };
  for (const bool transfer : {true, false}) {
    for (const turn_case& turn : cases) {
      caller_copy c = one_view_transfer();
      c.transfer_layout = transfer;
      c.width = 30;
      c.height = 40;
      const bool transposed = turn.code >= 4;
      c.image_width = transposed ? 200 : 300;
      c.image_height = transposed ? 300 : 200;
      c.form = 1 | turn.code << form_orientation_shift;
      const std::vector<copy_job> jobs = plan_caller_jobs(c);
      ASSERT_EQ(jobs.size(), 1u);
      const copy_window& window = jobs[0].window;
      // Only the transfer holds the region at its place in the readout.
      const int32_t x = transfer ? c.region_x : 0;
      const int32_t y = transfer ? c.region_y : 0;
      const std::string which = (transfer ? "transfer, code " : "image, code ") + std::to_string(turn.code);
      EXPECT_EQ(window.x, x + turn.read.x) << which;
      EXPECT_EQ(window.y, y + turn.read.y) << which;
      EXPECT_EQ(window.width, turn.read.width) << which;
      EXPECT_EQ(window.height, turn.read.height) << which;
    }
  }
}

TEST(window_edges, a_window_touching_the_image_edges_has_no_neighbours_there) {
  struct edge_case {
    copy_window window;
    bool reversed;
    uint32_t edges;
  };
  const edge_case cases[] = {
      {{.x = 10, .y = 20, .width = 100, .height = 50}, false, top | left | bottom | right},
      {{.x = 10, .y = 430, .width = 630, .height = 50}, false, top | left},
      {{.x = 0, .y = 0, .width = 640, .height = 480}, false, 0},
      {{.x = 0, .y = 0, .width = 640, .height = 240}, true, top},
      {{.x = 0, .y = 240, .width = 640, .height = 240}, true, bottom},
  };
  for (const edge_case& c : cases) EXPECT_EQ(window_edges(c.window, 640, 480, c.reversed).value(), c.edges);
}

TEST(copy_jobs, a_reversed_bundle_part_counts_rows_from_the_end_of_its_part) {
  caller_copy c = one_view_transfer();
  c.left = 0;
  c.top = 0;
  c.width = 640;
  c.height = 500;
  c.image_height = 1000;
  c.region_height = 1000;
  c.region_y = 0;
  c.parts = 2;
  c.bundles_on = true;
  c.reversed_parts = {true, false};
  const std::vector<copy_job> jobs = plan_caller_jobs(c);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].window.y, 0);
  EXPECT_EQ(jobs[0].edges.value() & (top | bottom), top);
  EXPECT_NE(jobs[0].form & form_reversed, 0u);
  EXPECT_EQ(jobs[1].window.y, 0);
  EXPECT_EQ(jobs[1].edges.value() & (top | bottom), bottom);
  EXPECT_EQ(jobs[1].source_offset, c.transfer_frame_bytes / 2);
  EXPECT_EQ(jobs[1].destination_offset, 200 * 500);
}

TEST(copy_jobs, two_views_lie_side_by_side_in_the_destination) {
  caller_copy c = one_view_transfer();
  c.views = 2;
  c.full_height = 960;
  c.view_positions = {{{.x = 0, .y = 0}, {.x = 0, .y = 0}}};
  const std::vector<copy_job> both = plan_caller_jobs(c);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].destination_offset, 200 * 50);
  EXPECT_EQ(both[1].source_offset, 480 * 1280);
  EXPECT_EQ(both[1].window.y, 20);

  c.split_or_reduced = true;
  const std::vector<copy_job> split = plan_caller_jobs(c);
  EXPECT_EQ(split[1].source_offset, 0);
  EXPECT_EQ(split[1].window.y, 20 + 480);

  c.split_or_reduced = false;
  c.choice = view_choice::second;
  const std::vector<copy_job> second = plan_caller_jobs(c);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].destination_offset, 0);
  EXPECT_EQ(second[0].source_offset, 480 * 1280);
}

TEST(copy_jobs, image_layout_steps_by_whole_views_and_frames) {
  caller_copy c = one_view_transfer();
  c.transfer_layout = false;
  c.parts = 3;
  const std::vector<copy_job> parts = plan_caller_jobs(c);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].source_offset, 2 * c.output_frame_bytes);
  EXPECT_EQ(parts[2].window.x, 10);
  EXPECT_EQ(parts[2].window.y, 20);

  c.parts = 1;
  c.views = 2;
  const std::vector<copy_job> views = plan_caller_jobs(c);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[1].source_offset, 480 * 1280);
  EXPECT_EQ(views[1].source_row_bytes, 1280);
}

}  // namespace
}  // namespace zyra
