// The capture sequence's hooks on the combined camera: each goes to the camera that alone is
// active, or to both, with a few answers of the pair's own (its newest frame, its next grabber
// frame, exposure ends that both cameras reached).
#include <algorithm>
#include <array>

#include "base/model_match.h"
#include "multiview/combined_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

constexpr int32_t k_noFrame = static_cast<int32_t>(0x90000002u);
constexpr std::string_view k_headerModels = "Z50117-22*";

}  // namespace

// Every counter of a capture goes back to "no frame yet"; a capture start clears what the frame
// flags do not carry over, a restart keeps the exposures at "none". The cameras' counts and the
// last frame that both made ready start again in one step, under the event mutex that the counts
// are written under and the direct mutex that the publication reads them under: a job that read
// new counts against the old last frame, or old ones against "none", would publish frames that no
// camera made. The bundle countdowns belong to the capture's set-up and are left as it set them.
void viewmulti::reset_entries(entry_reset reset) {
  // The last number is read under the table mutex by the private frames' assembly and under the
  // direct mutex by the publication of the others: it is written under the one its frames go by.
  const bool assembled = m_privateFrames != nullptr;
  if (reset == entry_reset::capture_start || assembled) {
    // A frame still pending from the last capture never completes: its copy is no more. The
    // table mutex is let go before the others are taken: a job holds it while it tells the owner.
    sync_lock tables(m_tableMutex);
    if (reset == entry_reset::capture_start) m_pendingFrame = nullptr;
    if (assembled) m_lastNumber = -1;
    m_assemblyStopped = false;
  }
  sync_lock events(m_eventMutex);
  sync_lock direct(m_directMutex);
  if (!assembled) m_lastNumber = -1;
  m_countsFromNone = reset == entry_reset::restart;
  if (reset == entry_reset::capture_start) m_directPending = 0;
  const bool keepsLost = (m_frameFlags & static_cast<uint32_t>(sync_flag::exposure_counts_lost)) != 0;
  const bool exposureNumbered = (m_frameFlags & (static_cast<uint32_t>(sync_flag::exposure_carries_number) |
                                                 static_cast<uint32_t>(sync_flag::exposure_counts_lost))) != 0;
  if (reset == entry_reset::capture_start) {
    for (std::atomic<int32_t>& cameras : m_camerasEnded) cameras = 0;
    for (std::atomic<int32_t>& index : m_givenUpIndex) index = -1;
  }
  for (size_t index = m_views.size(); index-- > 0;) {
    subview_entry& entry = m_views[index];
    subview_counters& c = entry.counters;
    const int32_t stopped = c.stopped;
    c = subview_counters{.parent_mark = -1,
                         .exposed_count = -1,
                         .event_count = -1,
                         .transferred_count = -1,
                         .ready_count = -1,
                         .queued_slot = -1,
                         .copied_slot = -1,
                         .lost_frames = -1,
                         .number_base = -1,
                         .untriggered_frames = 0,
                         .number_wrap = -1,
                         .stopped = 0,
                         .trigger_fired = 0,
                         .copied_from = -1};
    if (reset == entry_reset::capture_start) {
      if (!has_subviewbuffers()) entry.adapter->m_releasedIndex = -1;
      for (int64_t& held : entry.adapter->m_heldEntries) std::atomic_ref(held).store(-1, std::memory_order_relaxed);
      for (std::atomic<bool>& ended : entry.adapter->m_snapEnded) ended = false;
      if (!exposureNumbered) c.exposed_count = 0;
    } else {
      c.stopped = stopped;
    }
    if (!keepsLost) {
      c.lost_frames = 0;
      c.number_base = 0;
    }
  }
}

// A camera that got a frame further than the other in the last capture would otherwise make the
// first combined frame of this one before its own first copy is done. A late report of the last
// capture counts under the same mutex, before or after the reset, never between.
void viewmulti::reset_ready_counts() {
  sync_lock counting(m_readyMutex);
  for (subview_entry& entry : m_views) {
    entry.adapter->m_readyCount = 0;
    entry.adapter->m_readyTaken = 0;
  }
}

result viewmulti::setup_captureformat(int32_t& frames) {
  if (is_bundle_inonebuffer()) {
    const int32_t bundle = readable_int(m_properties, prop_index::framebundle_number).value_or(1);
    m_bundleFrames = bundle;
    m_transferSkip = bundle - 1;
    m_publishSkip = bundle - 1;
  }
  return first_failure([&frames](viewbase& view) { return view.setup_captureformat(frames); });
}

bool viewmulti::can_capturedirect(bool asked) {
  if (m_activeView != nullptr) return m_activeView->can_capturedirect(asked);
  if (!subview(0).can_capturedirect(asked) || !subview(1).can_capturedirect(asked)) return false;
  return m_directCapture;
}

int32_t viewmulti::get_directcapture_offset() {
  if (m_activeView != nullptr) return m_activeView->get_directcapture_offset();
  const int32_t first = subview(0).get_directcapture_offset();
  return first == subview(1).get_directcapture_offset() ? first : 0;
}

bool viewmulti::has_directcapture_header(bool) { return match_model_pattern(m_model.data(), k_headerModels); }

bool viewmulti::has_directheader_entries() { return m_frameBuffers != nullptr && m_frameBuffers->marker_size() > 0; }

// One 8-byte entry for each camera, at its header in its part of the frame.
bool viewmulti::prepare_directheader_entries(framebuf& frames) {
  constexpr int32_t k_entryBytes = 8;
  if (!has_directcapture_header(false)) return false;
  if (frames.frame_count() < 0) return false;
  const bool direct = can_capturedirect(false);
  std::array<side_region, k_viewCount> entries{};
  int64_t before = 0;
  for (size_t k = 0; k < m_views.size(); ++k) {
    const int64_t offset = int64_t{m_views[k].subview->get_directcapture_offset()} + before;
    if (offset < 0 || offset >= frames.frame_bytes()) return false;
    entries[k] = {.bytes = k_entryBytes, .offset = static_cast<int32_t>(offset)};
    before += direct ? m_views[k].buffer_framebytes : m_views[k].image_framebytes;
  }
  return frames.set_marker_regions(entries);
}

bool viewmulti::is_bundle_inonebuffer() {
  if (m_activeView != nullptr) return m_activeView->is_bundle_inonebuffer();
  return subview(0).is_bundle_inonebuffer() && subview(1).is_bundle_inonebuffer();
}

result viewmulti::copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) {
  if (m_activeView != nullptr) {
    for (subview_entry& entry : m_views)
      if (entry.subview.get() != m_activeView) entry.subview->release_grabberframe(buffer);
    return m_activeView->copy_grabberframe(destination, frame, buffer, last_of_snap);
  }
  int64_t offset = 0;
  for (subview_entry& entry : m_views) {
    ZYRA_TRY(entry.subview->copy_grabberframe(destination + offset, frame, buffer, last_of_snap));
    offset += entry.image_framebytes;
  }
  return ZYRA_OK;
}

result viewmulti::process_calibframe(uint8_t* destination) {
  int64_t offset = 0;
  result answer = ZYRA_OK;
  bool first = true;
  for (subview_entry& entry : m_views) {
    const result one = entry.subview->process_calibframe(destination + offset);
    offset += entry.image_framebytes;
    if (m_activeView != nullptr) {
      if (entry.subview.get() == m_activeView) answer = one;
    } else if (first || one.code() != k_noFrame) {
      answer = one;
    }
    first = false;
  }
  return answer;
}

void viewmulti::store_frameinfo(int32_t frame, int32_t buffer) {
  for (subview_entry& entry : m_views) entry.subview->store_frameinfo(frame, buffer);
}

void viewmulti::release_grabberframe(int32_t buffer) {
  for (subview_entry& entry : m_views) entry.subview->release_grabberframe(buffer);
}

// Both cameras must have a frame; the one with the lower buffer index names it.
bool viewmulti::get_nextgrabberframe(int32_t& frame, int32_t& buffer) {
  if (m_activeView != nullptr) return m_activeView->get_nextgrabberframe(frame, buffer);
  int32_t firstFrame = 0;
  int32_t firstBuffer = 0;
  int32_t secondFrame = 0;
  int32_t secondBuffer = 0;
  if (!subview(0).get_nextgrabberframe(firstFrame, firstBuffer)) return false;
  if (!subview(1).get_nextgrabberframe(secondFrame, secondBuffer)) return false;
  const bool first = firstBuffer < secondBuffer;
  frame = first ? firstFrame : secondFrame;
  buffer = first ? firstBuffer : secondBuffer;
  return true;
}

int32_t viewmulti::entry_index(const viewbase* view) const {
  for (size_t index = 0; index < m_views.size(); ++index)
    if (m_views[index].subview.get() == view) return static_cast<int32_t>(index);
  return -1;
}

result viewmulti::set_latestframe(viewbase* source, int32_t index, const uint8_t* frame) {
  if (m_activeView != nullptr) {
    if (source != m_activeView) return ZYRAERR_NONE;
    m_activeView->set_latestframe(source, index, frame).ignore();  // the pair keeps the number itself
    return viewbase::set_latestframe(this, index, frame);
  }
  if (source != this) {
    const int32_t at = entry_index(source);
    if (at < 0) return ZYRAERR_NONE;
    subview_counters& reporter = m_views[static_cast<size_t>(at)].counters;
    reporter.parent_mark = reporter.ready_count;
    const int32_t mark = m_views[0].counters.parent_mark;
    if (mark < 0) return ZYRAERR_NONE;
    for (const subview_entry& entry : m_views)
      if (entry.counters.parent_mark != mark) return ZYRAERR_NONE;
  }
  for (subview_entry& entry : m_views) entry.subview->set_latestframe(this, index, frame).ignore();
  return viewbase::set_latestframe(this, index, frame);
}

int32_t viewmulti::get_latestframe(bool locked) {
  if (m_activeView != nullptr) return m_activeView->get_latestframe(locked);
  if (captures_alone()) return -1;  // the active camera alone keeps the frames
  return viewbase::get_latestframe(locked);
}

void viewmulti::reset_latestframe() {
  for (subview_entry& entry : m_views) entry.subview->reset_latestframe();
  viewbase::reset_latestframe();
}

// The frame bookkeeping was reset before the cameras started (see `start_capture`): a camera may
// report its first frame before this hook runs.
result viewmulti::start_capture_hook(int32_t frames) {
  // The stop may run on a camera's copy thread while the host's requests update the properties.
  m_stopReadoutWaitMs.store(readout_wait_ms());
  // A volatile trigger source is read afresh; one that cannot be read counts as internal.
  double source = propvalue::trigger_source::internal;
  const bool internal = prop_getvalue(prop_id::trigger_source, source, 0, true).failed() ||
                        static_cast<int32_t>(source) == propvalue::trigger_source::internal;
  if (internal)
    for (size_t index = m_views.size(); index-- > 0;)
      m_views[index].subview->send_acquisitioncommand(k_stopAcquisition).ignore();  // the start tells
  result started = ZYRA_OK;
  if (m_activeView != nullptr) {
    m_activeView->clear_deviceeventforwarding();
    started = m_activeView->start_capture_hook(frames);
  } else {
    for (size_t index = m_views.size(); index-- > 0;) m_views[index].subview->clear_deviceeventforwarding();
    for (size_t index = m_views.size(); index-- > 0 && started.succeeded();)
      started = m_views[index].subview->start_capture_hook(frames);
  }
  if (started.failed()) {
    for (subview_entry& entry : m_views) entry.subview->send_acquisitioncommand(k_stopAcquisition).ignore();
    return started;
  }
  if (!internal) return started;
  const result blanking = wait_blanking();
  for (subview_entry& entry : m_views) entry.subview->send_acquisitioncommand(k_acquireNow).ignore();
  return blanking;
}

result viewmulti::stop_capture_hook(int32_t reason) {
  m_frameEvent.wait(m_stopReadoutWaitMs.load());
  result answer = ZYRA_OK;
  if (m_savedTriggerSource != 0) {
    answer = prop_setvalue(prop_id::trigger_source, m_savedTriggerSource, 0, true);
    m_savedTriggerSource = 0;
  }
  for (subview_entry& entry : m_views) {
    const result one = entry.subview->stop_capture_hook(reason);
    entry.subview->send_acquisitioncommand(k_stopAcquisition).ignore();  // the stop has stopped it
    if (one.failed()) answer = one;
  }
  return answer;
}

// The readout time of camera 1 in whole milliseconds, at most a second.
uint32_t viewmulti::readout_wait_ms() {
  double seconds = 1;
  if (subview(0).prop_getvalue(prop_id::timing_readout_time, seconds, 0, true).failed() || seconds < 0 || seconds > 1)
    seconds = 1;
  return static_cast<uint32_t>(std::ceil(seconds * 1000));
}

// The readout time of camera 1, at most a second, on the frame event.
void viewmulti::wait_readouttime() { m_frameEvent.wait(readout_wait_ms()); }

result viewmulti::on_exposureend(int32_t argument, double value) {
  if (m_activeView != nullptr) return m_activeView->on_exposureend(argument, value);
  const int32_t exposed = m_views[0].counters.exposed_count;
  for (const subview_entry& entry : m_views)
    if (entry.counters.exposed_count != exposed) return ZYRAERR_NONE;
  for (subview_entry& entry : m_views) entry.subview->on_exposureend(argument, value).ignore();  // reported once
  return ZYRA_OK;
}

result viewmulti::on_frametransferred(viewbase* source, uint32_t event_word, double value) {
  if (m_activeView != nullptr) return m_activeView->on_frametransferred(source, event_word, value);
  if (m_lostFrameCount >= 1) {
    m_lostFrameCount = 0;
    return ZYRAERR_LOSTFRAME;
  }
  return ZYRA_OK;
}

result viewmulti::cleanup_capture() {
  return last_failure([](viewbase& view) { return view.cleanup_capture(); });
}

void viewmulti::set_framecount(int32_t frames) {
  for (subview_entry& entry : m_views) entry.subview->set_framecount(frames);
  viewbase::set_framecount(frames);
}

void viewmulti::set_bufferlayout(int32_t frames_in_tables, int32_t bundle) {
  for (subview_entry& entry : m_views) entry.subview->set_bufferlayout(frames_in_tables, bundle);
  viewbase::set_bufferlayout(frames_in_tables, bundle);
}

}  // namespace zyra
