// Steps that every form of a grabber view's frame work shares: reading a data-reduced frame's
// header, filling the per-frame tables and the host's stamp tables, writing a frame's information
// block behind its image, handing it to a record file and publishing it as the newest frame.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "frames/frame_time_ring.h"

namespace zyra {

class viewgrab;
struct capture_format;
struct frame_copy_window;

// What a data-reduced frame's header gives: its checks, its size word and the device's stamps.
struct frame_header_fields {
  result status = ZYRA_OK;  // a failed check: the fields below stay as they are
  uint32_t size = 0;
  uint32_t device_stamp = 0;
  int32_t counter = -1;
  int32_t camera_word = -1;
};
frame_header_fields read_frame_header(std::span<const uint8_t> frame);

// One entry of the first four per-frame tables.
struct table_entry {
  int64_t time_stamp = 0;
  int32_t frame_stamp = 0;
  int32_t camera_stamp = 0;
  int32_t second_word = 0;
};

// How a frame is published beyond its number.
struct publish_extras {
  bool lost = false;          // the device lost the frame; it is published but not recorded
  bool header_error = false;  // recorded as a blank frame
  int32_t first_entry = 0;    // the frame's first table entry
  int32_t views = 1;          // entries of the frame
};

// The grab-object request window of buffer `buffer`: the capture format's region and output rows.
frame_copy_window copy_window_of(const capture_format& format, int32_t buffer);
// The attached buffer that grab-object buffer `buffer` fills; null without attached buffers.
uint8_t* attached_buffer(const viewgrab& view, int32_t buffer);
// The bytes of a frame the module owns (a destination or an attached buffer); empty when unknown.
std::span<const uint8_t> frame_bytes_of(const viewgrab& view, const uint8_t* frame);
// API trace and owner event of a frame whose header failed its checks.
void report_header_error(viewgrab& view, result error);
// Entries of the first four tables: `m_bufferLayoutA` frames of `m_bufferLayoutB` entries.
int32_t table_size(const viewgrab& view);
void store_table_entry(viewgrab& view, int32_t index, const table_entry& entry);
// The time stamp and the ring values of stamp number `stamp_number`.
table_entry ring_entry(viewgrab& view, int64_t stamp_number, stamp_time time);
// For up to `views` stamps from `first_stamp`, as long as the stamp ring holds them: the per-frame
// tables and the host's stamp tables from entry `first_entry` on.
void store_ring_stamps(viewgrab& view, int64_t first_stamp, int64_t first_entry, int32_t views);
// The stamps of a data-reduced frame's header (−1 for a failed header); answers its status.
result store_header_stamps(viewgrab& view, const frame_header_fields& header, int64_t stamp_number, int32_t table_index,
                           int32_t host_index);
// Saves the side bytes of the frame's slot in the destination set and puts the marker over them.
void mark_side_regions(viewgrab& view, int32_t frame);
// The frame's information block, from the tables, at `offset` bytes into the slot that `into`
// gives: the frame's number where the host's frames are the set, the grabber's count of the buffer
// in a direct capture.
void write_frame_info(viewgrab& view, int32_t into, int64_t offset, int32_t first_entry, int32_t views);
// Queues a published frame at a live record file whose writer runs.
void hand_to_record(viewgrab& view, int32_t frame, bool header_error, int32_t first_entry, int32_t views);
// Publishes `frame` under the owner's frame lock and the latest-frame mutex; false when the view
// refused the number, in which case the destination went back to the owner.
bool publish_frame(viewgrab& view, int32_t frame, uint8_t* destination, bool sub_camera, const publish_extras& extras);
// A sub-camera of a combined view that fills the parent's frames.
bool is_sub_camera(viewgrab& view);

}  // namespace zyra
