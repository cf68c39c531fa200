// The work a grabber view does for each captured frame once the grab object has it ready: take the
// next ready frame, ask the owner for a destination, have the grab object copy the frame into it,
// feed calibration, fill the per-frame tables, write the frame's information block behind its
// image, hand it to a record file and publish it as the newest frame.
//
// The frame path never asks a property and never takes the view mutex: a setter may hold that
// mutex while it waits for these copies. What it reads of the properties was taken when the
// capture format was prepared (`m_captureSnapshot`). A frame's tables and stamps are written
// before its number is published, so a host that sees the number sees its entries.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "base/api_trace.h"
#include "base/refill_fences.h"
#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "frames/reduced_block.h"
#include "viewcore/frame_info.h"
#include "viewcore/frame_publish.h"
#include "viewcore/frame_window.h"
#include "viewcore/grab_view.h"
#include "viewcore/record_link.h"

namespace zyra {

namespace {

// Views whose entries one frame's information block carries at most.
constexpr int32_t max_block_views = 64;
// The API trace event of a frame whose header failed its checks.
constexpr int32_t header_error_trace_base = 0x50000;
constexpr int32_t header_error_trace_mask = 0x1FFFF;
// What calibration answers for a frame that finished a calibration step.
constexpr int32_t calibration_step_finished = 2;

}  // namespace

// ---- Shared steps of the four forms of the frame work ----

frame_copy_window copy_window_of(const capture_format& format, int32_t buffer) {
  return {.row_bytes = format.output_row_bytes,
          .frame = buffer,
          .x = format.x,
          .y = format.y,
          .width = format.width,
          .height = format.height};
}

uint8_t* attached_buffer(const viewgrab& view, int32_t buffer) {
  if (view.m_bufferList.empty() || view.m_bufferCount < 1) return nullptr;
  return view
      .m_bufferList[static_cast<std::size_t>(ring_position(buffer, view.m_bufferCount)) % view.m_bufferList.size()];
}

std::span<const uint8_t> frame_bytes_of(const viewgrab& view, const uint8_t* frame) {
  if (frame == nullptr) return {};
  int64_t bytes = view.m_bufferFrameBytes;
  if (view.m_frameBuffers != nullptr)
    bytes = view.m_frameBuffers->frame_bytes();
  else if (view.grabber_keeps_frames())
    bytes = view.m_imageFormatCache.transfer_frame_bytes;  // the grab object's own frame holds the whole transfer
  return bytes > 0 ? std::span<const uint8_t>(frame, static_cast<std::size_t>(bytes)) : std::span<const uint8_t>{};
}

frame_header_fields read_frame_header(std::span<const uint8_t> frame) {
  frame_header_fields fields;
  fields.status = check_reduced_image(frame);
  reduced_block_trailer trailer;
  if (fields.status.succeeded()) fields.status = read_reduced_trailer(frame, trailer);
  if (fields.status.failed()) return fields;
  fields.size = read_reduced_header(frame).size;
  fields.device_stamp = trailer.device_stamp;
  fields.counter = trailer.frame_counter;
  fields.camera_word = trailer.camera_word;
  return fields;
}

void report_header_error(viewgrab& view, result error) {
  apitrace_event(&view, (error.code() & header_error_trace_mask) + header_error_trace_base);
  if (view.m_owner != nullptr) view.m_owner->on_view_event(make_view_event(view_event::frame_header_error), 0);
}

// A host may be reading the entry of an earlier frame in the same slot: each is written whole.
void store_table_entry(viewgrab& view, int32_t index, const table_entry& entry) {
  device_frame_tables& tables = view.m_deviceFrameTables;
  const auto at = static_cast<std::size_t>(index);
  const auto store = [at](auto& table, auto value) {
    if (at < table.size()) std::atomic_ref(table[at]).store(value, std::memory_order_relaxed);
  };
  store(tables.time_stamps, entry.time_stamp);
  store(tables.frame_stamps, entry.frame_stamp);
  store(tables.camera_stamps, entry.camera_stamp);
  store(tables.second_words, entry.second_word);
}

table_entry ring_entry(viewgrab& view, int64_t stamp_number, stamp_time time) {
  const int32_t at = ring_position(stamp_number, view.m_frameIndexRingSize);
  // A device stamp of a later frame may be landing in the same slot from the grabber's event.
  auto value_of = [at](std::vector<int32_t>& ring) {
    return static_cast<std::size_t>(at) < ring.size()
               ? std::atomic_ref(ring[static_cast<std::size_t>(at)]).load(std::memory_order_relaxed)
               : 0;
  };
  return {.time_stamp = stamp_word(time),
          .frame_stamp = view.frameindex_at(static_cast<std::size_t>(at)),
          .camera_stamp = value_of(view.m_frameTable2),
          .second_word = value_of(view.m_frameTable3)};
}

int32_t table_size(const viewgrab& view) {
  return std::max(view.m_bufferLayoutA, 0) * std::max(view.m_bufferLayoutB, 1);
}

int32_t stamp_views(const viewgrab& view, bool bundle_in_one_buffer) {
  return bundle_in_one_buffer ? 1 : std::max(view.m_bufferLayoutB, 1);
}

void store_ring_stamps(viewgrab& view, int64_t first_stamp, int64_t first_entry, int32_t views) {
  view.catch_up_devicestamps(first_stamp + views);
  const int32_t held = table_size(view);
  for (int32_t v = 0; v < views; ++v) {
    stamp_time time;
    if (!view.m_frameTimes.get(static_cast<int32_t>(first_stamp + v), time)) break;
    const table_entry entry = ring_entry(view, first_stamp + v, time);
    store_table_entry(view, ring_position(first_entry + v, held), entry);
    view.store_frame_value64(static_cast<int32_t>(first_entry + v), entry.time_stamp);
    view.store_frame_value32(static_cast<int32_t>(first_entry + v), entry.frame_stamp);
  }
}

result store_header_stamps(viewgrab& view, const frame_header_fields& header, int64_t stamp_number, int32_t table_index,
                           int32_t host_index) {
  table_entry entry{.time_stamp = no_stamp_word, .frame_stamp = -1, .camera_stamp = -1, .second_word = 0};
  if (header.status.succeeded()) {
    if (view.m_frameTimes.kind() == stamp_kind::device_micros) view.m_frameTimes.put_counter(header.device_stamp);
    stamp_time time;
    entry.time_stamp = view.m_frameTimes.get(static_cast<int32_t>(stamp_number), time) ? stamp_word(time) : 0;
    entry.frame_stamp = header.counter;
    entry.camera_stamp = header.camera_word;
  }
  store_table_entry(view, ring_position(table_index, table_size(view)), entry);
  view.store_frame_value64(host_index, entry.time_stamp);
  view.store_frame_value32(host_index, entry.frame_stamp);
  return header.status;
}

void mark_side_regions(viewgrab& view, int32_t frame) {
  framebuf* frames = view.m_frameBuffers;
  if (frames == nullptr || frames->marker_regions().empty() || frames->frame_count() < 1) return;
  frames->put_marker(ring_position(frame, frames->frame_count()));
}

void write_frame_info(viewgrab& view, int32_t into, int64_t offset, int32_t first_entry, int32_t views) {
  framebuf* frames = view.m_frameBuffers;
  if (frames == nullptr || frames->frame_count() < 1 || view.m_frameMetadata.empty()) return;
  const int32_t count = std::clamp(views, 1, max_block_views);
  std::array<int32_t, max_block_views> stamps{};
  std::array<int64_t, max_block_views> times{};
  std::array<int32_t, max_block_views> values{};
  const int32_t held = table_size(view);
  const device_frame_tables& tables = view.m_deviceFrameTables;
  for (int32_t v = 0; v < count; ++v) {
    const auto at = static_cast<std::size_t>(ring_position(int64_t{first_entry} + v, held));
    stamps[v] = at < tables.frame_stamps.size() ? tables.frame_stamps[at] : 0;
    times[v] = at < tables.time_stamps.size() ? tables.time_stamps[at] : 0;
    values[v] =
        at < view.m_frameTable3.size() ? std::atomic_ref(view.m_frameTable3[at]).load(std::memory_order_relaxed) : 0;
  }
  const int32_t slot = ring_position(into, frames->frame_count());
  const uint8_t* saved = frames->markerdata_of(slot);
  const std::span<const uint8_t> markers =
      saved != nullptr ? std::span(saved, static_cast<std::size_t>(std::max(frames->marker_size(), 0)))
                       : std::span<const uint8_t>{};
  const uint8_t* block = view.fill_frameinfo_block(count, stamps.data(), times.data(), markers, values.data());
  if (block == nullptr) return;
  frames->write(slot, offset, std::span<const uint8_t>(view.m_frameMetadata));
}

void hand_to_record(viewgrab& view, int32_t frame, bool header_error, int32_t first_entry, int32_t views) {
  if (!view.is_record_alive() || !record_is_writing(*view.m_recordFile)) return;
  recfile& file = *view.m_recordFile;
  if (header_error) {
    view.record_frame(frame).ignore();  // the writer's callback hears of a full queue
    return;
  }
  const int32_t held = table_size(view);
  const device_frame_tables& tables = view.m_deviceFrameTables;
  for (int32_t v = 0; v < std::max(views, 1); ++v) {
    const auto at = static_cast<std::size_t>(ring_position(int64_t{first_entry} + v, held));
    record_set_stamps(file, v, 0, at < tables.frame_stamps.size() ? tables.frame_stamps[at] : -1,
                      at < tables.time_stamps.size() ? tables.time_stamps[at] : 0);
  }
  const std::span<const std::byte> stamps = record_stamp_bytes(file);
  const bool with_info = view.m_captureFlags.has(capture_flag::host_buffers_attached);
  const int32_t info_bytes = view.aligned_frameinfo_size();
  if (with_info && info_bytes > 0) {
    if (record_frame_count(file) >= record_frame_limit(file)) return;
    const auto info = std::as_bytes(std::span(view.m_frameMetadata))
                          .first(std::min(static_cast<std::size_t>(info_bytes), view.m_frameMetadata.size()));
    record_queue_copy(file, frame, info, stamps).ignore();  // the writer's callback hears of a full queue
    return;
  }
  record_queue_frame(file, frame, stamps).ignore();  // the same
}

namespace {

// What came of putting a frame's number out.
struct publication {
  bool published = false;
  bool part_complete = false;  // a sub-camera's part completed the parent's frame
};

// Under the owner's frame lock and the latest-frame mutex: a sub-camera hands its part to the
// parent, then the frame's number goes out; `inside` runs before the locks are let go. The slot
// entry is written before the number, so a reader that sees the number sees its entry; a refused
// number puts the old entry back.
template <typename Inside>
publication publish_locked(viewgrab& view, int32_t frame, uint8_t* destination, bool sub_camera, Inside&& inside) {
  callback_fromview& owner = *view.m_owner;
  std::vector<int32_t>& slots = view.m_deviceFrameTables.slots;
  const auto slot = static_cast<std::size_t>(ring_position(frame, view.m_frameCount));
  owner.lock_frames();
  view.lock_latestframe();
  const int32_t previous = slot < slots.size() ? slots[slot] : 0;
  // A recording reads the entries without these locks: each is written whole.
  if (slot < slots.size()) std::atomic_ref(slots[slot]).store(frame, std::memory_order_relaxed);
  publication done;
  done.part_complete = sub_camera && owner.lock_dest_frame(&view, destination);
  done.published = view.set_latestframe(&view, frame, destination).code() > 0;
  if (!done.published && slot < slots.size()) std::atomic_ref(slots[slot]).store(previous, std::memory_order_relaxed);
  inside(done);
  view.unlock_latestframe();
  owner.unlock_frames();
  return done;
}

}  // namespace

bool publish_frame(viewgrab& view, int32_t frame, uint8_t* destination, bool sub_camera, const publish_extras& extras) {
  callback_fromview& owner = *view.m_owner;
  return publish_locked(view, frame, destination, sub_camera,
                        [&](const publication& done) {
                          if (done.published) {
                            if (!sub_camera || done.part_complete) owner.release_dest_frame(destination, frame);
                            if (!extras.lost)
                              hand_to_record(view, frame, extras.header_error, extras.first_entry, extras.views);
                          } else if (!sub_camera) {
                            owner.discard_dest_frame(destination);
                          }
                        })
      .published;
}

bool is_sub_camera(viewgrab& view) { return view.m_parentView != nullptr && view.m_parentView->has_subviewbuffers(); }

// ---- Per-frame copy work of the frame-copy worker ----

namespace {

// A frame that a writing record misses: the record counts it lost beside the frames it holds.
// False once the session is full, when there is nothing more to miss.
bool record_missed_frame(viewgrab& view, int32_t frame) {
  if (!view.is_record_alive() || !record_is_writing(*view.m_recordFile)) return false;
  return view.record_frame(frame).succeeded();
}

// A frame that found no destination is lost: the grabber gets its buffer back and the owner hears
// of the loss, so that a waiting host learns of it rather than wait for a frame that never comes,
// and a recording counts it with the frames it misses.
void lose_frame_without_destination(viewgrab& view, int32_t frame, int32_t buffer) {
  view.m_grabber->control_1b50(buffer).ignore();  // the buffer goes back whatever it answers
  view.m_owner->on_frame_lost();
  record_missed_frame(view, frame);
}

struct frame_step {
  bool stop = false;        // the capture has ended; the queue stops
  bool pass_ended = false;  // published with the last destination, or ended
  result ending = ZYRA_OK;
};

void end_pass(viewgrab& view, result ending) {
  const int32_t mode = view.m_captureSnapshot.capture_mode;
  const bool calibration =
      mode == propvalue::capture_mode::dark_calibration || mode == propvalue::capture_mode::shading_calibration;
  if (ending.code() == IMAGEOP_CALIB_COMPLETE && calibration) {
    if (view.m_imageProcFlags.has(imageproc_flag::every_frame) && view.m_imageProc != nullptr)
      view.m_imageProc->finish_calibration();
    if (mode == propvalue::capture_mode::dark_calibration) {
      view.m_calibState = static_cast<uint32_t>(calib_state::dark_done);
      view.m_darkCalibDone = 1;
    } else {
      view.m_calibState = static_cast<uint32_t>(calib_state::shading_done);
      view.m_shadingCalibDone = 1;
    }
    // Only the group is marked here: the host's next property request applies it before it runs,
    // on its own thread, where the view mutex may be taken.
    view.m_changes.raise({}, prop_group::corrections);
    return;
  }
  if (view.m_owner != nullptr) view.m_owner->on_capture_end();
  view.on_frameprocessed(view.m_sequence != 0);
}

void clear_snapshot_stamps(viewgrab& view, int32_t buffer) {
  constexpr int32_t extended_entry_bytes = 16;
  if (view.m_frameInfoPointers.empty() || view.m_frameInfoBytes != extended_entry_bytes) return;
  const int32_t parts = view.m_captureSnapshot.frame_bundle ? std::max(view.m_captureSnapshot.bundle_number, 1) : 1;
  for (int32_t part = 0; part < parts; ++part) {
    const int32_t at = ring_position(int64_t{buffer} * parts + part, view.m_frameIndexRingSize);
    view.put_frameindex(static_cast<std::size_t>(at), 0);
    view.m_frameTimes.put(0);
  }
}

// The slot entry of a host's buffer that is about to take frame `frame`: it stops answering the
// frame the buffer held before the first byte of the new one lands, so that a recording still
// writing that frame from the buffer finds it gone after its write. The number of the new frame
// goes in when the frame is published. Module frames are refilled only once they have left the
// ring, which already changed the entry.
void mark_refilling(viewgrab& view, int32_t frame) {
  constexpr int32_t being_refilled = -1;
  std::vector<int32_t>& slots = view.m_deviceFrameTables.slots;
  const auto slot = static_cast<std::size_t>(ring_position(frame, view.m_frameCount));
  if (!view.m_captureSnapshot.host_buffers || slot >= slots.size()) return;
  std::atomic_ref(slots[slot]).store(being_refilled, std::memory_order_relaxed);
  fence_after_refill_mark();  // the entry changes before any byte of the copy
}

// A device-buffer snapshot: the grab object copies the buffer as it stands.
result copy_snapshot(viewgrab& view, uint8_t* destination, int32_t frame, int32_t buffer, bool& lost) {
  imageformat pixels{};
  view.get_device_pixelformat(pixels).ignore();  // a driver without a format copies as the grabber holds it
  const frame_copy_window window = copy_window_of(view.m_captureFormat, buffer);
  uint32_t state = static_cast<uint32_t>(frame_status::copied);
  mark_refilling(view, frame);
  if (view.m_grabber->copy_frame(destination, window, pixels, 0, 0, nullptr).failed()) {
    clear_snapshot_stamps(view, buffer);
    view.m_grabber->control_1b50(buffer).ignore();  // the buffer goes back whatever it answers
    lost = true;
    state = static_cast<uint32_t>(frame_status::pending);
  } else if (view.m_frameTimes.kind() == stamp_kind::unix_pair) {
    view.take_grabber_frameinfo(buffer);
  }
  const result calibrated = view.process_calibframe(destination + view.m_captureSnapshot.image_top_offset);
  framebuf* frames = view.m_frameBuffers;
  if (calibrated.succeeded() && frames != nullptr && frames->frame_count() > 0)
    frames->set_status(ring_position(frame, frames->frame_count()),
                       state | (static_cast<uint32_t>(buffer) & frame_status_buffer_mask));
  return calibrated;
}

// The grab object's frame into the destination, then calibration. A failed copy is answered
// before calibration sees the stale frame.
result copy_and_calibrate(viewgrab& view, uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) {
  const int32_t top = view.m_captureSnapshot.image_top_offset;
  uint8_t* source = destination + top;
  if (view.m_captureSnapshot.bundle_in_one_buffer) {
    source +=
        int64_t{ring_position(buffer, std::max(view.m_bufferLayoutB, 1))} * view.m_imageFormatCache.output_frame_bytes;
  } else if (result prepared = view.m_grabber->control_1ca0(buffer); prepared.failed()) {
    return prepared;
  }
  mark_refilling(view, frame);
  ZYRA_TRY(view.copy_grabberframe(source, frame, buffer, last_of_snap));
  return view.process_calibframe(source);
}

frame_step publish_copied(viewgrab& view, int32_t frame, int32_t buffer, uint8_t* destination, bool sub_camera,
                          bool lost, bool last) {
  const capture_snapshot& snapshot = view.m_captureSnapshot;
  int64_t bytes = snapshot.image_frame_bytes;
  frame_header_fields header;
  bool header_error = false;
  if (snapshot.data_reduction) {
    header = read_frame_header(frame_bytes_of(view, destination));
    header_error = header.status.failed();
    if (!header_error) bytes = header.size;
  } else if (snapshot.unpack_12bit) {
    bytes = view.m_imageFormatCache.transfer_frame_bytes;
  }
  mark_side_regions(view, frame);
  if (sub_camera && view.m_stampMode == 2) view.collect_camerastamps().ignore();  // stamps are best effort

  const int32_t views = std::max(view.m_bufferLayoutB, 1);
  const int64_t base = snapshot.bundle_in_one_buffer ? int64_t{buffer} - views + 1 : int64_t{views} * buffer;
  const int64_t first_entry = int64_t{frame} * views;
  if (snapshot.data_reduction) {
    store_header_stamps(view, header, base, ring_position(frame, table_size(view)), frame).ignore();  // kept as -1
  } else {
    store_ring_stamps(view, base, first_entry, views);
  }
  const int32_t block_views = views > 1 && !snapshot.bundle_in_one_buffer ? views : 1;
  const auto block_first = static_cast<int32_t>(block_views > 1 ? first_entry : frame);
  if (!header_error) write_frame_info(view, frame, bytes, block_first, block_views);

  const publish_extras extras{
      .lost = lost, .header_error = header_error, .first_entry = block_first, .views = block_views};
  frame_step step;
  if (!publish_frame(view, frame, destination, sub_camera, extras)) {
    if (header_error) report_header_error(view, header.status);
    return step;
  }
  step.pass_ended = last;
  // The capture's last frame closes the gate before it wakes the host, as a directly captured one
  // does: a host that frees its buffers on that frame then waits for the stop that follows,
  // instead of finding the grabber still busy.
  if (view.m_framesToGo > 0 && --view.m_framesToGo == 0) {
    view.m_owner->on_capture_complete();
    step.stop = true;
    step.pass_ended = true;
  }
  // The host hears of the frame, good or not, only once it is in the table: a host woken by a
  // block's error finds the frame it answered for when it locks it.
  if (header_error)
    report_header_error(view, header.status);
  else if (lost)
    view.m_owner->set_wait_error(ZYRAERR_DELAYEDFRAME);
  else
    view.m_owner->on_frame_ready();
  return step;
}

// A frame the copy or calibration refused. The frames calibration passes over are its own, and one
// the camera passed over stays in the gap that the next ready frame counts; any other refused frame
// never reaches the record, which counts it lost. A sub-camera's part is not marked filled: the
// parent's frame never goes out with it, and its entry goes back once a later frame is published.
frame_step handle_refused(viewgrab& view, result code, int32_t frame, uint8_t* destination, bool sub_camera) {
  if (destination != nullptr && !sub_camera && !view.m_captureSnapshot.bundle_in_one_buffer)
    view.m_owner->discard_dest_frame(destination);
  frame_step step{.ending = code};
  switch (code.code()) {
    case IMAGEOP_CALIB_COMPLETE:
      break;
    case IMAGEOP_CALIB_MOREFRAMES:
    case ZYRAERR_FRAMESKIPPED:
      return step;
    default:
      view.m_owner->set_wait_error(code);
      record_missed_frame(view, frame);
      if (code.code() != ZYRAERR_FAILCALIBRATION) return step;
      break;
  }
  view.m_owner->on_capture_complete();
  step.stop = true;
  step.pass_ended = true;
  return step;
}

// Whether the frame event of grabber buffer `buffer` has still to push the frame's index entries.
// Only plain frame events push them; a capture whose events have pushed none takes its frames as
// they come.
bool index_still_coming(const viewgrab& view, int32_t buffer) {
  const int32_t fill = view.frameindex_fill();
  if (fill < 1 || view.m_frameIndexRingSize < 1) return false;
  const int64_t pushed = view.m_frameIndexPushed.load(std::memory_order_acquire);
  const int64_t entries = (int64_t{buffer} + 1) * fill;
  return pushed > 0 && pushed < entries;
}

// Frames that the grabber's ring overwrote before the copy reached them: its next ready frame
// comes after a gap in its running numbers. The record counts each as lost, so that its lost count
// holds every frame it misses; the waiting host hears of the overflow as the grabber's event and
// its option say, and sees the gap in the frame stamps. A bundle in one buffer numbers its buffers
// by views and is left to the grabber's overflow event. The frame named next is not yet counted as
// taken: the ring may overwrite it before its copy (`frame_taken`).
void record_overwritten_frames(viewgrab& view, int32_t frame, int32_t buffer) {
  if (view.m_captureSnapshot.bundle_in_one_buffer) return;
  const int64_t skipped = int64_t{buffer} - view.m_nextGrabberFrame;
  view.m_nextGrabberFrame = std::max(view.m_nextGrabberFrame, int64_t{buffer});
  for (int64_t each = 0; each < skipped; ++each)
    if (!record_missed_frame(view, frame)) return;
}

// The copy's answer for grabber frame `buffer`: a frame that the ring overwrote between its naming
// and its copy stays in the gap, and the next ready frame counts it lost with those after it.
void frame_taken(viewgrab& view, int32_t buffer, const frame_step& step) {
  if (view.m_captureSnapshot.bundle_in_one_buffer || step.ending.code() == ZYRAERR_FRAMESKIPPED) return;
  view.m_nextGrabberFrame = std::max(view.m_nextGrabberFrame, int64_t{buffer} + 1);
}

frame_step copy_one_frame(viewgrab& view, int32_t frame, int32_t buffer, int32_t destinations, bool sub_camera) {
  callback_fromview& owner = *view.m_owner;
  const bool last = ring_position(frame, destinations) + 1 == destinations;
  const bool last_of_snap = view.m_parentView == nullptr && last && view.m_sequence == 0;
  uint8_t* destination = sub_camera ? owner.get_dest_frame_for(&view, frame, nullptr) : owner.get_dest_frame(frame);
  if (destination == nullptr) {
    lose_frame_without_destination(view, frame, buffer);
    return {};
  }
  bool lost = false;
  const result copied = view.is_devicebuffer_snapshot(buffer)
                            ? copy_snapshot(view, destination, frame, buffer, lost)
                            : copy_and_calibrate(view, destination, frame, buffer, last_of_snap);
  if (copied.code() == calibration_step_finished) owner.on_frame_transferred();
  if (copied.failed()) return handle_refused(view, copied, frame, destination, sub_camera);
  return publish_copied(view, frame, buffer, destination, sub_camera, lost, last);
}

}  // namespace

bool viewgrab::copy_capturedframe() {
  if (m_owner == nullptr || m_grabber == nullptr) return false;
  // The first answer primes the owner's count; the second is this wake-up's budget.
  m_owner->get_dest_frame_count();
  const int32_t destinations = m_owner->get_dest_frame_count();
  if (destinations < 1) return true;
  const bool sub_camera = is_sub_camera(*this);
  int32_t frame = 0;
  int32_t buffer = 0;
  int32_t budget = destinations;
  // A stop closes the copy between two frames.
  const auto open = [this] { return !thread.CopyFrame || thread.CopyFrame->is_running(); };
  for (; budget > 0 && open() && get_nextgrabberframe(frame, buffer); --budget) {
    // The grabber readies a frame before its event has pushed the frame's index; the push wakes
    // the copy again.
    if (index_still_coming(*this, buffer)) break;
    record_overwritten_frames(*this, frame, buffer);
    const frame_step step = copy_one_frame(*this, frame, buffer, destinations, sub_camera);
    frame_taken(*this, buffer, step);
    if (step.pass_ended) end_pass(*this, step.ending);
    if (step.stop) return false;
  }
  // Frames that came faster than they were copied may still wait behind the budget, and their
  // events have all been taken: the copy goes on with them at once rather than leave them to a
  // frame that may never come. Asking the grabber here would take its next frame.
  if (budget == 0) queue_framecopy();
  return true;
}

}  // namespace zyra

// ---- Ready frames of a direct capture, within the frame event ----

namespace zyra {

namespace {

// Where one view's information block goes behind the image data of a directly captured frame.
int64_t direct_info_offset(viewgrab& view, int64_t bytes) {
  if (bytes > 0) return bytes;
  const imageformat_cache& cache = view.m_imageFormatCache;
  int32_t top = 0;
  if (view.get_imagetop_offset(top).failed()) top = 0;
  // In the host's buffers the block begins a row: the image's column inside its first row does not
  // move it.
  const auto rowBytes = static_cast<int32_t>(cache.transfer_row_bytes);
  if (view.m_captureFlags.has(capture_flag::direct_to_host) && rowBytes > 0) top -= top % rowBytes;
  int64_t image = int64_t{cache.region.height} * cache.transfer_row_bytes;
  if (view.is_multiview()) image = 2 * image + cache.transfer_header_bytes;
  return top + image;
}

// Frames whose event came after the stop: the grabber gets their buffers back and the host never
// sees them, since it has been told the capture's last frame already.
void give_back_readyframes(viewgrab& view) {
  int32_t frame = 0;
  int32_t buffer = 0;
  while (view.get_nextgrabberframe(frame, buffer))
    view.m_grabber->control_1b50(buffer).ignore();  // the buffer goes back whatever it answers
}

void write_direct_info(viewgrab& view, int32_t frame, int32_t buffer, int64_t bytes,
                       const frame_header_fields& header) {
  const capture_snapshot& snapshot = view.m_captureSnapshot;
  const imageformat_cache& cache = view.m_imageFormatCache;
  const int32_t views = std::max(view.m_bufferLayoutB, 1);
  // The block goes into the buffer that holds the frame, the one the grabber's count names; the
  // frame's entries are where `store_frameinfo` put them.
  const int32_t entry = frameinfo_place_of(frame, buffer, view.m_bufferLayoutB, snapshot.bundle_in_one_buffer,
                                           view.m_parentView != nullptr)
                            .entry;
  if (views > 1 && snapshot.bundle_in_one_buffer) {
    // The bundle shares the buffer's one entry: each of its frames shows it.
    int32_t h = 0;
    if (view.get_frameheader_bytes(h, false).failed()) h = 0;
    const int64_t image = bytes > 0 ? bytes : int64_t{cache.transfer_row_bytes} * cache.full.height;
    for (int32_t v = 0; v < views; ++v) write_frame_info(view, buffer, v * (image + h) + image, entry, 1);
    return;
  }
  if (views > 1) {
    // Without a data header telling the size, the block goes behind the whole transfer frame, where
    // the buffer keeps room for it, not over the first frame's pixels.
    const int64_t offset = bytes > 0 ? bytes + cache.transfer_header_bytes : int64_t{cache.transfer_frame_bytes};
    write_frame_info(view, buffer, offset, entry, views);
    return;
  }
  if (snapshot.data_reduction && header.status.succeeded() && view.m_frameIndexRingSize > 0 &&
      !view.m_frameIndexRing.empty())
    view.put_frameindex(
        static_cast<std::size_t>(ring_position(buffer, view.m_frameIndexRingSize)) % view.m_frameIndexRing.size(),
        header.counter);
  write_frame_info(view, buffer, direct_info_offset(view, bytes), entry, 1);
}

}  // namespace

// The capture's frame events publish again; the previous capture's stop closed them. A frame the
// grabber still reports ready is that capture's: the grabber calls back from a thread of its own,
// and the event of such a frame may come after the stop, or after this setup. Counted from this
// capture's newest frame, it would be published as this capture's frame 0.
void viewgrab::open_readyframes() {
  std::lock_guard pass(m_readyFramesLock);
  give_back_readyframes(*this);
  m_readyFramesOpen = true;
}

result viewgrab::process_readyframes(bool& done) {
  done = false;
  if (m_owner == nullptr || m_grabber == nullptr) return ZYRA_OK;
  std::lock_guard pass(m_readyFramesLock);
  if (!m_readyFramesOpen) {
    give_back_readyframes(*this);
    return ZYRA_OK;
  }
  const int32_t top = m_directReady ? m_captureSnapshot.image_top_offset : 0;
  int32_t frame = 0;
  int32_t buffer = 0;
  while (!done && get_nextgrabberframe(frame, buffer)) {
    if (m_moduleOptions.has(module_option::draining)) {
      m_grabber->control_1b50(buffer).ignore();  // a draining capture only gives frames back
      continue;
    }
    if (m_frameTracking.has(frame_tracking::embedded_stamp)) read_embedded_stamp(frame, buffer);
    store_frameinfo(frame, buffer);
    if (m_directReady) {
      uint8_t* held = attached_buffer(*this, buffer);
      if (held != nullptr && process_calibframe(held + top).code() == IMAGEOP_CALIB_COMPLETE) {
        m_owner->on_capture_complete();
        done = true;
      }
      continue;
    }
    if (m_captureSnapshot.bundle_in_one_buffer && process_calibframe(nullptr).code() == IMAGEOP_CALIB_MOREFRAMES)
      continue;

    mark_side_regions(*this, buffer);  // the buffer's own side bytes, where the host's lookup finds them
    frame_header_fields header;
    int64_t bytes = 0;
    if (m_captureSnapshot.data_reduction) {
      header = read_frame_header(frame_bytes_of(*this, attached_buffer(*this, buffer)));
      if (header.status.succeeded()) bytes = header.size;
    }
    const bool header_error = header.status.failed();
    write_direct_info(*this, frame, buffer, bytes, header);
    if (is_record_alive()) {
      // A refused hand-off shows as the session's missing frame.
      if (header_error)
        record_frame(frame).ignore();
      else
        record_frameinfo(frame, buffer).ignore();
    }

    const bool published =
        (m_sequence != 0 || frame < m_frameCount) && set_latestframe(this, frame, nullptr).code() > 0;
    const int32_t position = ring_position(frame, m_frameCount);
    done = position + 1 == m_frameCount && m_sequence == 0;
    if (m_framesToGo > 0 && --m_framesToGo == 0) done = true;
    if (done) m_owner->on_capture_complete();
    // As on the copy worker: a block's error reaches the host once the frame is in the table.
    if (header_error)
      report_header_error(*this, header.status);
    else if (published)
      m_owner->on_frame_ready();
    if (position + 1 == m_frameCount) {
      m_owner->on_capture_end();
      on_frameprocessed(m_sequence != 0);
    }
    if (done && m_grabber->needs_release() != 0) {
      // The grabber still wants its buffers back: stop it, and give back whatever comes later.
      m_moduleOptions.set(module_option::draining);
      m_grabber->stop_capture().ignore();  // the capture is over either way
      done = false;
      m_captureFlags.set(capture_flag::viewevent10_pending);
    }
  }
  return ZYRA_OK;
}

// ---- Frames of a sub-camera for its combined parent ----

namespace {

// A part the grab object could not fill is not marked filled, or the parent would publish a frame
// whose part of this camera holds what the memory held before. That frame is lost: its entry, with
// whatever the other camera put in, goes back once a later frame of both is published, and the
// waiting host hears why.
void lose_unfilled_part(viewgrab& view, result failure) { view.m_owner->set_wait_error(failure); }

// A driver that delivers camera data with each frame: the frame number comes from that data.
void copy_frames_with_data(viewgrab& view, int32_t data_bytes) {
  callback_fromview& owner = *view.m_owner;
  const int32_t top = view.m_captureSnapshot.image_top_offset;
  std::vector<uint8_t> scratch(static_cast<std::size_t>(data_bytes));
  int32_t frame = 0;
  int32_t buffer = 0;
  for (int32_t budget = owner.get_dest_frame_count(); budget > 0 && view.get_nextgrabberframe(frame, buffer);
       --budget) {
    std::fill(scratch.begin(), scratch.end(), uint8_t{0});
    view.extract_framedata(buffer, scratch).ignore();  // an empty record gives frame number 0
    const result number = view.get_framedata_number(scratch);
    uint8_t* side = nullptr;
    uint8_t* destination = owner.get_dest_frame_for(&view, number.code(), &side);
    if (destination == nullptr) {
      lose_frame_without_destination(view, frame, buffer);
      continue;
    }
    if (side != nullptr) std::copy(scratch.begin(), scratch.end(), side);
    if (result copied = view.copy_grabberframe(destination + top, frame, buffer, false); copied.failed()) {
      lose_unfilled_part(view, copied);
      continue;
    }
    view.process_calibframe(destination + top).ignore();  // the parent reports calibration itself
    owner.lock_frames();
    view.lock_latestframe();
    const bool complete = owner.lock_dest_frame(&view, destination);
    view.unlock_latestframe();
    owner.unlock_frames();
    if (complete) owner.on_view_event(make_view_event(view_event::parent_frame_complete), 0);
  }
}

void copy_frame_to_parent(viewgrab& view, int32_t frame, int32_t buffer) {
  callback_fromview& owner = *view.m_owner;
  const capture_snapshot& snapshot = view.m_captureSnapshot;
  uint8_t* destination = owner.get_dest_frame_for(&view, frame, nullptr);
  if (destination == nullptr) {
    lose_frame_without_destination(view, frame, buffer);
    return;
  }
  const int32_t top = snapshot.image_top_offset;
  if (result copied = view.copy_grabberframe(destination + top, frame, buffer, false); copied.failed()) {
    lose_unfilled_part(view, copied);
    return;
  }
  view.process_calibframe(destination + top).ignore();  // the parent reports calibration itself
  const int32_t views = std::max(view.m_bufferLayoutB, 1);
  const int64_t base = snapshot.bundle_in_one_buffer ? int64_t{buffer} - views + 1 : int64_t{views} * buffer;
  const int64_t first_entry = int64_t{frame} * views;
  bool header_error = false;
  int64_t bytes = snapshot.image_frame_bytes;
  frame_header_fields header;
  if (snapshot.data_reduction) {
    header = read_frame_header(frame_bytes_of(view, destination));
    header_error = header.status.failed();
    if (!header_error) bytes = header.size;
    store_header_stamps(view, header, base, static_cast<int32_t>(first_entry), static_cast<int32_t>(first_entry))
        .ignore();  // a failed header leaves −1 stamps
  } else {
    store_ring_stamps(view, base, first_entry, views);
  }
  if (!header_error) write_frame_info(view, frame, bytes, frame, 1);

  const publication done = publish_locked(view, frame, destination, true, [](const publication&) {});
  if (done.published && done.part_complete)
    owner.on_view_event(make_view_event(view_event::parent_frame_complete), static_cast<double>(frame));
  // The parent hears of a block's error once the part is in its frame.
  if (header_error) report_header_error(view, header.status);
}

}  // namespace

void viewgrab::copy_frames_toparent() {
  if (m_owner == nullptr || m_grabber == nullptr || !is_sub_camera(*this)) return;
  int32_t data_bytes = 0;
  if (get_framedata_size(data_bytes).succeeded() && data_bytes > 0) {
    copy_frames_with_data(*this, data_bytes);
    return;
  }
  int32_t frame = 0;
  int32_t buffer = 0;
  for (int32_t budget = m_owner->get_dest_frame_count(); budget > 0 && get_nextgrabberframe(frame, buffer); --budget)
    copy_frame_to_parent(*this, frame, buffer);
}

}  // namespace zyra
