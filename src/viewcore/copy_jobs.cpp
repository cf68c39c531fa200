// Planning the copier's jobs for a caller's window of a captured frame.
#include "viewcore/copy_jobs.h"

#include <algorithm>

#include "frames/frame_copier.h"
#include "frames/orientation.h"

namespace zyra {
namespace {

int64_t window_bytes(const caller_copy& c) { return static_cast<int64_t>(c.row_bytes) * c.height; }

copy_window caller_window(const caller_copy& c) {
  return {.x = c.left, .y = c.top, .width = c.width, .height = c.height};
}

copy_job job_of(const caller_copy& c, const copy_window& source_window, bool reversed) {
  copy_job job;
  job.window = source_window;
  job.edges = window_edges(caller_window(c), c.image_width, c.image_height, reversed);
  job.form = reversed ? c.form | form_reversed : c.form;
  job.destination_row_bytes = c.row_bytes;
  return job;
}

// The part of the acquisition region that the copier turns into the caller's window. The caller
// counts in the turned image, the transfer holds the region as the device read it, so the window is
// taken back through the turn; the copier turns only plain samples.
copy_window region_window(const caller_copy& c) {
  const orientation turn = form_orientation(c.form);
  if (form_path(c.form) != static_cast<uint32_t>(frame_path::plain) || turn == orientation::normal)
    return caller_window(c);
  const bool transposed = orientation_transposes(turn);
  const int32_t width = transposed ? c.image_height : c.image_width;
  const int32_t height = transposed ? c.image_width : c.image_height;
  const orientation_map map = map_orientation(turn, width, height);
  // Each destination axis follows one source axis: undo it at both ends of the caller's window.
  const auto back = [](int64_t at, int32_t start, int32_t per) { return (at - start) / per; };
  const int64_t last_row = int64_t{c.top} + c.height - 1;
  const int64_t last_col = int64_t{c.left} + c.width - 1;
  int64_t r0 = 0;
  int64_t r1 = 0;
  int64_t c0 = 0;
  int64_t c1 = 0;
  if (transposed) {
    c0 = back(c.top, map.row0, map.row_per_c);
    c1 = back(last_row, map.row0, map.row_per_c);
    r0 = back(c.left, map.col0, map.col_per_r);
    r1 = back(last_col, map.col0, map.col_per_r);
  } else {
    r0 = back(c.top, map.row0, map.row_per_r);
    r1 = back(last_row, map.row0, map.row_per_r);
    c0 = back(c.left, map.col0, map.col_per_c);
    c1 = back(last_col, map.col0, map.col_per_c);
  }
  return {.x = static_cast<int32_t>(std::min(c0, c1)),
          .y = static_cast<int32_t>(std::min(r0, r1)),
          .width = static_cast<int32_t>(std::max(c0, c1) - std::min(c0, c1) + 1),
          .height = static_cast<int32_t>(std::max(r0, r1) - std::min(r0, r1) + 1)};
}

void plan_one_view_transfer(const caller_copy& c, std::vector<copy_job>& jobs) {
  int64_t step = c.transfer_frame_bytes;
  int64_t destination_step = window_bytes(c);
  if (c.bundles_on && !c.in_one_buffer && c.parts > 0) step /= c.parts;
  if (c.bundles_on && c.in_one_buffer && c.sub_camera) {
    step *= 2;
    destination_step *= 2;
  }
  for (int32_t i = 0; i < c.parts; ++i) {
    const bool reversed = static_cast<size_t>(i) < c.reversed_parts.size() && c.reversed_parts[static_cast<size_t>(i)];
    copy_window window{.x = c.region_x + c.left, .y = c.region_y + c.top, .width = c.width, .height = c.height};
    if (reversed) {
      window.y = c.region_height / c.parts - c.top - c.height;
    } else {
      const copy_window read = region_window(c);
      window = {.x = c.region_x + read.x, .y = c.region_y + read.y, .width = read.width, .height = read.height};
    }
    copy_job job = job_of(c, window, reversed);
    job.source_offset = i * step;
    job.destination_offset = i * destination_step;
    job.source_row_bytes = c.transfer_row_bytes;
    jobs.push_back(job);
  }
}

// A frame in image layout is turned by the copier as well, so the caller's window is taken back
// through the turn here too: the turned copy then fills exactly the caller's window.
void plan_one_view_image(const caller_copy& c, std::vector<copy_job>& jobs) {
  for (int32_t i = 0; i < c.parts; ++i) {
    copy_job job = job_of(c, region_window(c), false);
    job.source_offset = static_cast<int64_t>(i) * c.output_frame_bytes;
    job.destination_offset = i * window_bytes(c);
    job.source_row_bytes = c.output_row_bytes;
    jobs.push_back(job);
  }
}

// One view of a two-view sensor, view index v from 0, its parts at `destination` + i × `part_step`.
void plan_view(const caller_copy& c, int32_t v, int64_t destination, int64_t part_step, std::vector<copy_job>& jobs) {
  const int32_t views = c.views > 0 ? c.views : 1;
  const int32_t divisor = c.bundles_on && c.divide_views_by_parts && c.parts > 0 ? c.parts : 1;
  for (int32_t i = 0; i < c.parts; ++i) {
    copy_job job;
    if (c.transfer_layout) {
      const view_position& at = c.view_positions[static_cast<size_t>(v)];
      copy_window window{.x = c.left + at.x, .y = c.top + at.y, .width = c.width, .height = c.height};
      int64_t view_offset = 0;
      if (c.split_or_reduced)
        window.y += v * (c.full_height / views);
      else
        view_offset = static_cast<int64_t>(v) * (c.full_height / views) * c.transfer_row_bytes / divisor;
      job = job_of(c, window, false);
      job.source_offset = view_offset + i * (static_cast<int64_t>(c.transfer_frame_bytes) / divisor);
      job.source_row_bytes = c.transfer_row_bytes;
    } else {
      const int64_t view_bytes = static_cast<int64_t>(c.image_height) * c.output_row_bytes;
      job = job_of(c, caller_window(c), false);
      job.source_offset = v * view_bytes + i * view_bytes * views;
      job.source_row_bytes = c.output_row_bytes;
    }
    job.destination_offset = destination + i * part_step;
    jobs.push_back(job);
  }
}

}  // namespace

flags<window_edge> window_edges(const copy_window& window, int32_t image_width, int32_t image_height, bool reversed) {
  flags<window_edge> edges;
  const bool below_first_row = window.y > 0;
  const bool above_last_row = static_cast<int64_t>(window.y) + window.height < image_height;
  edges.set(window_edge::top, reversed ? above_last_row : below_first_row);
  edges.set(window_edge::bottom, reversed ? below_first_row : above_last_row);
  edges.set(window_edge::left, window.x > 0);
  edges.set(window_edge::right, static_cast<int64_t>(window.x) + window.width < image_width);
  return edges;
}

std::vector<copy_job> plan_caller_jobs(const caller_copy& c) {
  std::vector<copy_job> jobs;
  if (c.parts < 1) return jobs;
  if (c.views < 2) {
    if (c.transfer_layout)
      plan_one_view_transfer(c, jobs);
    else
      plan_one_view_image(c, jobs);
    return jobs;
  }
  const int64_t window = window_bytes(c);
  if (c.choice == view_choice::both) {
    for (int32_t v = 0; v < 2; ++v) plan_view(c, v, v * window, window * c.views, jobs);
    return jobs;
  }
  plan_view(c, static_cast<int32_t>(c.choice) - 1, 0, window, jobs);
  return jobs;
}

}  // namespace zyra
