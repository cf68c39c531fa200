// The pieces of work that a frame copy hands to the frame copier: one job a view and frame-bundle
// part, each with its offsets, strides, window in the source and the window edges that have real
// neighbours. Planning is plain arithmetic on the frame's layout, kept apart from the view so that
// each case can be checked on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/flags.h"
#include "frames/copy_kernels.h"

namespace zyra {

struct copy_job {
  int64_t source_offset = 0;       // bytes from the frame's start
  int64_t destination_offset = 0;  // bytes from the caller's buffer
  int32_t source_row_bytes = 0;
  int32_t destination_row_bytes = 0;
  copy_window window;  // in the source, pixels
  flags<window_edge> edges;
  uint32_t form = 0;
};

// Which views of a two-view sensor a caller asks for.
enum class view_choice : int32_t { both = 0, first = 1, second = 2 };

// Where the views of a two-view sensor lie in the transfer.
struct view_position {
  int32_t x = 0;
  int32_t y = 0;
};

// What planning the jobs of a caller's window needs to know of the frame.
struct caller_copy {
  // The caller's window and destination rows.
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t row_bytes = 0;
  // The frame.
  int32_t views = 1;  // NUMBER OF VIEW
  view_choice choice = view_choice::both;
  int32_t parts = 1;  // FRAMEBUNDLE NUMBER with bundles on, else 1
  bool bundles_on = false;
  bool in_one_buffer = false;
  bool sub_camera = false;            // a sub-camera of a combined view
  bool transfer_layout = false;       // the source lies as the grabber transferred it
  bool split_or_reduced = false;      // split arrangement, or a data-reduced form where it shifts the views
  bool divide_views_by_parts = true;  // the views' offsets and steps count per part
  // Image and cache words.
  int32_t image_width = 0;  // the image the edges are judged against
  int32_t image_height = 0;
  int32_t full_height = 0;  // of the transfer
  int32_t transfer_row_bytes = 0;
  int32_t transfer_frame_bytes = 0;
  int32_t output_row_bytes = 0;
  int32_t output_frame_bytes = 0;
  std::array<view_position, 2> view_positions{};
  // The acquisition region.
  int32_t region_x = 0;
  int32_t region_y = 0;
  int32_t region_height = 0;
  uint32_t form = 0;
  // A part read out in reverse direction; only the one-view transfer layout has them.
  std::vector<bool> reversed_parts;
};

// The window edges that have real neighbours in the image.
flags<window_edge> window_edges(const copy_window& window, int32_t image_width, int32_t image_height, bool reversed);

// The jobs of one caller's window, in the order the copier runs them.
std::vector<copy_job> plan_caller_jobs(const caller_copy& copy);

}  // namespace zyra
