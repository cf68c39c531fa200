// The grabber view's other frame work: frames a device kept until the capture ended, the data
// items of the auxiliary-data worker, delayed events with the calibration progress, calibration
// frames, and the two steps every copy makes: one grab-object frame into its destination, and its
// stamps into the per-frame tables.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "viewcore/frame_info.h"
#include "viewcore/frame_publish.h"
#include "viewcore/frame_window.h"
#include "viewcore/grab_view.h"
#include "viewcore/record_link.h"

namespace zyra {

namespace {

// Internal answer of a pending-frame transfer that a driver aborted; it never reaches the host.
constexpr int32_t pending_transfer_aborted = static_cast<int32_t>(0x90000005u);
// TIME STAMP PRODUCER of a camera that writes its stamp into the frame-data area.
constexpr int32_t stamp_producer_frame_data = 5;

}  // namespace

// ---- Frames the device kept until the capture ended ----

namespace {

// Every frame still pending becomes dropped; its buffer index stays.
void drop_pending(framebuf& frames, int32_t slots) {
  for (int32_t slot = 0; slot < slots; ++slot) {
    uint32_t state = 0;
    if (!frames.get_status(slot, state) || (state & frame_status_kind_mask) != uint32_t(frame_status::pending))
      continue;
    frames.set_status(slot, uint32_t(frame_status::dropped) | (state & frame_status_buffer_mask));
  }
}

void store_pending_stamps(viewgrab& view, int32_t slot, int32_t device_frame) {
  const int32_t views = std::max(view.m_bufferLayoutB, 1);
  store_ring_stamps(view, device_frame, int64_t{slot} * views, views);
}

result transfer_one(viewgrab& view, int32_t slot, int32_t device_frame, bool sub_camera) {
  callback_fromview& owner = *view.m_owner;
  uint8_t* destination = sub_camera ? owner.get_dest_frame_for(&view, slot, nullptr) : owner.get_dest_frame(slot);
  if (destination == nullptr) return ZYRAERR_NORESOURCE;
  imageformat pixels{};
  view.get_device_pixelformat(pixels).ignore();  // a driver without a format copies as the device holds it
  const result copied = view.m_grabber->copy_pendingframe(destination + view.m_captureSnapshot.image_top_offset,
                                                          copy_window_of(view.m_captureFormat, device_frame), pixels);
  owner.release_dest_frame(destination, slot);
  return copied;
}

}  // namespace

result viewgrab::transfer_pendingframes() {
  if (!has_pendingframes()) return ZYRA_OK;
  if (m_owner == nullptr || m_grabber == nullptr || m_frameBuffers == nullptr) return ZYRAERR_UNREACH;
  const int32_t slots = m_owner->get_dest_frame_count();
  const bool sub_camera = is_sub_camera(*this);
  ZYRA_TRY(m_grabber->begin_pendingtransfer());
  const int32_t passes = std::max(m_transferPasses, 1);
  for (int32_t pass = 0; pass < passes; ++pass) {
    const bool last_pass = pass + 1 == passes;
    for (int32_t slot = 0; slot < slots; ++slot) {
      uint32_t state = 0;
      if (!m_frameBuffers->get_status(slot, state) ||
          (state & frame_status_kind_mask) != uint32_t(frame_status::pending))
        continue;
      if (m_transferAbort) {
        drop_pending(*m_frameBuffers, slots);
        m_grabber->end_pendingtransfer().ignore();  // the device leaves transfer mode either way
        return pending_transfer_aborted;
      }
      const auto device_frame = static_cast<int32_t>(state & frame_status_buffer_mask);
      if (transfer_one(*this, slot, device_frame, sub_camera).succeeded()) {
        m_frameBuffers->set_status(slot, uint32_t(frame_status::copied) + uint32_t(device_frame));
        take_grabber_frameinfo(device_frame);
        store_pending_stamps(*this, slot, device_frame);
        // The record file's writer takes only frames queued to it, so a running one needs no word.
        m_owner->on_frames_published();
      } else if (last_pass) {
        m_frameBuffers->set_status(slot, uint32_t(frame_status::failed) + uint32_t(device_frame));
        m_owner->on_frame_lost();
      }
    }
  }
  m_grabber->end_pendingtransfer().ignore();  // every frame has its state already
  return ZYRA_OK;
}

// ---- Data items of the auxiliary-data worker ----

result viewgrab::copy_pendingdata(int32_t /*argument*/) {
  if (m_owner == nullptr || m_grabber == nullptr) return ZYRA_OK;
  for (int32_t item = m_grabber->get_nextdata(); item >= 0; item = m_grabber->get_nextdata()) {
    const int32_t newest = m_latestDataFrame.load(std::memory_order_acquire);
    uint8_t* destination = m_owner->get_record_frame(-1);
    int32_t bytes = 0;
    int32_t count = 0;
    if (get_auxdatabuffer(bytes, count).failed() || destination == nullptr) {
      // Nowhere to put it: the item is passed over.
      if (destination != nullptr) m_owner->discard_record_frame(destination);
      continue;
    }
    // The worker has no argument of its own to pass: the item's index goes in both places. A
    // failed copy leaves whatever the frame held before, which is never published as new data.
    if (m_grabber->copy_data(item, destination, bytes, item, 0).succeeded() &&
        set_latestdataframe(this, newest + 1, destination).code() > 0) {
      m_owner->release_record_frame(destination, newest + 1);
      m_owner->on_record_frame();
      return ZYRA_OK;
    }
    m_owner->discard_record_frame(destination);
  }
  return ZYRA_OK;
}

// ---- Delayed events and calibration progress ----

namespace {

void advance_shading_calibration(viewgrab& view) {
  // Taken in one step: a request the host makes during the start waits for the next event.
  if (view.m_calibPending.exchange(0) != 0) {
    view.start_shadingcalib().ignore();  // a refused start shows in the calibration status
    uint32_t running = uint32_t(calib_state::shading_running);
    view.m_calibState.compare_exchange_strong(running, uint32_t(calib_state::shading_sampled));
    return;
  }
  uint32_t sampled = uint32_t(calib_state::shading_sampled);
  if (!view.m_calibState.compare_exchange_strong(sampled, uint32_t(calib_state::shading_finishing))) return;
  view.finish_shadingcalib().ignore();  // the same
  view.m_calibState = uint32_t(calib_state::shading_done);
  view.m_shadingCalibDone = 1;
}

void advance_dark_calibration(viewgrab& view) {
  // Taken in one step: a request the host makes during the start waits for the next event.
  if (view.m_calibPending.exchange(0) != 0) {
    view.start_darkcalib().ignore();  // a refused start shows in the calibration status
    uint32_t running = uint32_t(calib_state::dark_running);
    view.m_calibState.compare_exchange_strong(running, uint32_t(calib_state::dark_sampled));
  }
  if (!view.needs_darkcalib_finish()) {
    view.m_calibState = uint32_t(calib_state::dark_done);
  } else if (view.m_calibState == uint32_t(calib_state::dark_sampled)) {
    view.finish_darkcalib().ignore();  // the same
    view.m_calibState = uint32_t(calib_state::dark_done);
  }
  view.m_darkCalibDone = 1;
}

}  // namespace

void viewgrab::on_delayedevent(uint32_t code, double value, int32_t argument) {
  if (m_owner == nullptr) return;
  if (code == static_cast<uint32_t>(view_event::stop_internal)) {
    m_owner->on_view_event(make_view_event(view_event::stop_internal, static_cast<uint16_t>(argument)), value);
    return;
  }
  switch (m_captureSnapshot.capture_mode) {
    case propvalue::capture_mode::shading_calibration:
      advance_shading_calibration(*this);
      break;
    case propvalue::capture_mode::dark_calibration:
      advance_dark_calibration(*this);
      break;
    default:
      return;
  }
  // The worker only marks the group; the host's next property request applies it first, on its
  // own thread, so that storing the calibration data finds it up to date.
  m_changes.raise({}, prop_group::corrections);
  if (!is_calibration_active()) {
    m_owner->on_view_event(make_view_event(view_event::frames_captured), value);
    m_owner->on_view_event(make_view_event(view_event::frame_transferred), value);
  }
}

// ---- Calibration frames ----

void viewgrab::copy_calibframe(uint8_t* destination, const uint8_t* source) {
  if (m_grabber == nullptr || m_owner == nullptr) return;
  const capture_format& format = m_captureFormat;
  m_grabber
      ->copy_calibframe(destination, format.output_row_bytes, source, format.x, format.y, format.width,
                        format.height)
      .ignore();  // the owner's calibration checks the frame it gets
  m_owner->on_view_event(make_view_event(view_event::calib_frame_done), 0);
}

// ---- One grab-object frame and its stamps ----

result viewgrab::copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool /*last_of_snap*/) {
  (void)frame;
  imageformat pixels{};
  get_device_pixelformat(pixels).ignore();  // a driver without a format copies as the grabber holds it
  int32_t data_bytes = 0;
  int32_t data_count = 0;
  uint8_t* data = nullptr;
  int32_t offset = 0;
  if (!framedata_into_block() && get_framedata_area(data_bytes, offset)) {
    data_count = 1;
    data = destination + offset;
  } else if (!get_framedata_buffer(data, data_bytes, data_count)) {
    data_bytes = 0;
    data_count = 0;
    data = nullptr;
  }
  const result copied =
      m_grabber->copy_frame(destination, copy_window_of(m_captureFormat, buffer), pixels, data_bytes, data_count, data);
  if (copied.failed()) {
    // A failed copy takes no stamps; the grabber gets the buffer back, and nothing stale goes on.
    m_grabber->control_1b50(buffer).ignore();
    return copied;
  }
  if (m_frameTimes.kind() == stamp_kind::unix_pair) {
    take_grabber_frameinfo(buffer);
  } else if (m_captureSnapshot.time_stamp_producer == stamp_producer_frame_data && data != nullptr) {
    read_frame_devicestamp(buffer, data);
  }
  return ZYRA_OK;
}

namespace {

// The grabber's per-frame information entry of buffer entry `entry`, or null.
const uint8_t* grabber_info_entry(const viewgrab& view, int32_t entry) {
  if (view.m_frameInfoCount < 1) return nullptr;
  const auto at = static_cast<std::size_t>(ring_position(entry, view.m_frameInfoCount));
  if (at < view.m_frameInfoPointers.size()) return view.m_frameInfoPointers[at];
  const std::size_t offset = at * static_cast<std::size_t>(std::max(view.m_frameInfoBytes, 0));
  if (offset + static_cast<std::size_t>(view.m_frameInfoBytes) > view.m_frameInfoBuffer.size()) return nullptr;
  return view.m_frameInfoBuffer.data() + offset;
}

// The stamp pair the grabber delivered with the frame becomes its next stamp.
void push_grabber_stamp(viewgrab& view, int32_t entry) {
  constexpr int32_t short_entry_words = 2;
  constexpr int32_t extended_entry_words = 4;
  const uint8_t* info = grabber_info_entry(view, entry);
  if (info == nullptr) return;
  uint32_t words[extended_entry_words] = {};
  std::memcpy(words, info, sizeof(uint32_t) * std::min(view.m_frameInfoWords, extended_entry_words));
  const uint32_t* pair = words;
  if (view.m_frameInfoWords == extended_entry_words) {
    if (!view.m_frameIndexRing.empty())
      view.put_frameindex(
          static_cast<std::size_t>(ring_position(entry, view.m_frameIndexRingSize)) % view.m_frameIndexRing.size(),
          static_cast<int32_t>(words[0]));
    pair = words + 2;
  } else if (view.m_frameInfoWords != short_entry_words) {
    return;
  }
  view.m_frameTimes.put((uint64_t{pair[1]} << 32) | pair[0]);
}

// A data-reduced frame of the attached buffers, or of the grab object's own memory.
frame_header_fields header_of_buffer(viewgrab& view, int32_t entry) {
  if (const uint8_t* held = attached_buffer(view, entry); held != nullptr)
    return read_frame_header(frame_bytes_of(view, held));
  uint8_t* held = nullptr;
  if (view.lock_data(held, nullptr, entry).failed()) return {.status = ZYRAERR_UNREACH};
  // The grab object's own frame holds the whole transfer, whatever the module's frames hold.
  const std::size_t room = held != nullptr ? view.m_imageFormatCache.transfer_frame_bytes : 0;
  const frame_header_fields header = read_frame_header({held, room});
  view.unlock_data().ignore();  // only the header was read
  return header;
}

}  // namespace

// The stamp ring and the per-frame rings count the grabber's frames, the tables the host reads the
// frames published (`frameinfo_place_of`). Both agree until the grabber's ring overwrites a frame
// before it is taken.
void viewgrab::store_frameinfo(int32_t frame, int32_t buffer) {
  const frameinfo_place place = frameinfo_place_of(frame, buffer, m_bufferLayoutB,
                                                   m_captureSnapshot.bundle_in_one_buffer, m_parentView != nullptr);
  const int32_t views = place.views;
  const int32_t entry = place.stamp;
  const int32_t published = place.published;
  const int32_t first_entry = place.entry;
  const int32_t held = table_size(*this);
  if (m_captureSnapshot.data_reduction) {
    store_header_stamps(*this, header_of_buffer(*this, entry), entry, ring_position(first_entry, held), published)
        .ignore();  // a failed header leaves −1 stamps
  } else if (m_frameTimes.kind() == stamp_kind::unix_pair || m_frameTimes.kind() == stamp_kind::host_counter) {
    if (m_frameTimes.kind() == stamp_kind::unix_pair) {
      m_grabber->control_1cb0(entry).ignore();  // the information is acknowledged, not checked
      push_grabber_stamp(*this, entry);
    }
    stamp_time time;
    if (m_frameTimes.get(entry, time)) {
      const table_entry stamps = ring_entry(*this, entry, time);
      store_table_entry(*this, ring_position(first_entry, held), stamps);
      store_frame_value64(published, stamps.time_stamp);
      if (m_frameTimes.kind() == stamp_kind::host_counter) store_frame_value32(published, stamps.frame_stamp);
    }
  } else {
    parse_frame_metadata(buffer);
    store_ring_stamps(*this, entry, first_entry, views);
  }
  // The buffer now holds this frame: its slot entry is the stamp the host reads back, and the
  // frame a recording takes from that buffer, so it is kept with or without a record file. The
  // grabber fills the buffers by its own count, which runs ahead of the frame's number once it lost
  // frames: the entry goes to the buffer, not to the slot the number gives.
  if (m_bufferCount > 0 && !m_deviceFrameTables.slots.empty()) {
    std::vector<int32_t>& slots = m_deviceFrameTables.slots;
    std::atomic_ref(slots[static_cast<std::size_t>(ring_position(buffer, m_bufferCount)) % slots.size()])
        .store(frame, std::memory_order_relaxed);
  }
  m_grabber->control_1b50(buffer).ignore();  // the buffer goes back whatever it answers
}

void viewgrab::release_grabberframe(int32_t buffer) {
  if (m_grabber != nullptr) m_grabber->release_frame(buffer).ignore();  // the grabber keeps no state for it
}

bool viewgrab::get_nextgrabberframe(int32_t& frame, int32_t& buffer) {
  if (m_grabber == nullptr) return false;
  const int32_t next = m_grabber->get_nextframe();
  if (next < 0) return false;
  buffer = next;
  frame = m_latestFrame.load(std::memory_order_acquire) + 1;
  return true;
}

}  // namespace zyra
