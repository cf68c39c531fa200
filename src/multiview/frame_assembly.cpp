// The frame path of the combined camera: the cameras' events pass the synchroniser, and a worker
// (or the reporting camera's thread) makes each combined frame: both images in one host frame, the
// later stamp of the two and their common frame number in the pair's tables, then the owner hears
// of it and a snap ends after its last frame.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/api_trace.h"
#include "base/model_match.h"
#include "multiview/frame_assembly.h"

#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"

namespace zyra {

namespace {

// Trace codes of the cameras' frame events.
constexpr int32_t k_traceFrameReady = 0x1002A;
constexpr int32_t k_traceExposureEnd = 0x10004;
constexpr int32_t k_traceCaptureError = 0x10005;
constexpr int32_t k_traceTransferred = 0x10029;
constexpr int32_t k_stoppedWaitMs = 100;
constexpr int32_t k_partnerWaitMs = 2000;
constexpr int32_t k_directJob = 2;
constexpr int32_t k_numberWrapWide = 0x8000;
constexpr int32_t k_numberWrapNarrow = 0x80;
constexpr int32_t k_numberWrapShared = 0xFFFF;
constexpr int32_t k_narrowBits = 8;
constexpr std::string_view k_pair1394 = "Z50116-10B*";
constexpr std::string_view k_sharedModel = "Z50117-22CU";

// `value` in a ring of `size`, never negative.
int64_t ring_at(int64_t value, int64_t size) {
  if (size < 1) return 0;
  const int64_t at = value % size;
  return at < 0 ? at + size : at;
}

// The later of two stamps: the low word (seconds) first, then the high word (microseconds).
bool is_later(int64_t stamp, int64_t than) {
  const auto low = static_cast<uint32_t>(stamp);
  const auto thanLow = static_cast<uint32_t>(than);
  if (low != thanLow) return low > thanLow;
  return static_cast<uint32_t>(static_cast<uint64_t>(stamp) >> 32) >
         static_cast<uint32_t>(static_cast<uint64_t>(than) >> 32);
}

int32_t trace_of(view_event code) {
  switch (code) {
    case view_event::frames_captured:
    case view_event::frame_counter:
      return k_traceFrameReady;
    case view_event::exposure_end:
      return k_traceExposureEnd;
    case view_event::capture_error:
      return k_traceCaptureError;
    case view_event::frame_transferred:
      return k_traceTransferred;
    default:
      return 0;
  }
}

// The moments at which a camera's stamp ring may take the performance counter.
constexpr int32_t k_stampAtExposureEnd = 8;
constexpr int32_t k_stampAtTransfer = 1;

void put_now(frametime_ring& ring, int32_t moment) {
  if (ring.kind() == stamp_kind::host_counter && ring.stamp_event() == moment && ring.slot_count() > 0) ring.put_qpc();
}

}  // namespace

bool qThreadCopyFrameInViewMulti::on_event(int32_t index) {
  switch (index) {
    case 0:
      m_view.on_frameready_job();
      break;
    case 1:
      m_view.on_framecopied_job();
      break;
    case 2:
      m_view.on_directframe_job();
      break;
    case 3:
      m_view.on_sharedframe_job();
      break;
    default:
      break;
  }
  return true;
}

void viewmulti::start_worker() {
  m_worker = std::make_unique<qThreadCopyFrameInViewMulti>(*this);
  m_worker->start();
}

void viewmulti::stop_worker() {
  if (!m_worker) return;
  if (m_worker->halt()) apitrace_printf(0, "%s", "threadCopyFrameInViewMulti @ viewmulti is forced to terminate.");
  m_worker.reset();
}

void viewmulti::signal_job(int32_t job) {
  if (m_worker) m_worker->signal(job);
}

// ---- The synchroniser's events ----

sync_context viewmulti::sync_context_for(int32_t index) {
  viewbase& reporter = subview(index);
  sync_context context{.active = active_subview_index(),
                       .flags = m_frameFlags,
                       .has_worker = m_worker != nullptr,
                       .private_frames = m_privateFrames != nullptr,
                       .direct_frames = can_capturedirect(false) && !m_directFrames.empty(),
                       .subview_buffers = has_subviewbuffers(),
                       .single_camera = captures_alone(),
                       .exposure_with_frame = reporter.m_exposureEndWithFrame};
  context.untriggered_exposure = m_activeView != nullptr && m_activeView->is_triggersource_software();
  if (match_model_pattern(m_model.data(), k_pair1394))
    context.first_number_wrap = readable_int(m_properties, prop_index::bit_per_channel).value_or(0) > k_narrowBits
                                    ? k_numberWrapWide
                                    : k_numberWrapNarrow;
  else
    context.first_number_wrap = m_model.data() == k_sharedModel ? k_numberWrapShared : k_numberWrapNarrow;
  return context;
}

void viewmulti::on_subview_event(viewbase* source, uint32_t event_word, double value) {
  const view_event code = view_event_code(event_word);
  if (const int32_t trace = trace_of(code); trace != 0) apitrace_event(source, trace);
  const int32_t index = entry_index(source);
  if (index < 0) return;
  sync_context context = sync_context_for(index);
  if (code == view_event::grabber_event16) context.any_capturing = is_capturing();
  std::array<subview_counters, k_viewCount> counters{};
  for (size_t k = 0; k < m_views.size(); ++k) counters[k] = m_views[k].counters;
  const sync_actions actions = frame_synchroniser::on_event(counters, index, event_word, context);
  for (size_t k = 0; k < m_views.size(); ++k) m_views[k].counters = counters[k];

  viewbase& reporter = *source;
  if (actions.reset_frame_event) m_frameEvent.reset();
  if (actions.stamp_exposure) put_now(reporter.m_frameTimes, k_stampAtExposureEnd);
  if (actions.stamp_transfer) put_now(reporter.m_frameTimes, k_stampAtTransfer);
  if (actions.store_grabber_frame) {
    int32_t frame = 0;
    int32_t buffer = 0;
    if (reporter.get_nextgrabberframe(frame, buffer)) reporter.store_frameinfo(frame, buffer);
  }
  if (actions.refresh_triggers)
    for (subview_entry& entry : m_views) entry.subview->refresh_volatiletrigger();
  if (actions.wait_capture_stop) wait_capturestop(k_stoppedWaitMs).ignore();  // the owner hears of the stop anyway
  if (actions.signal_job >= 0) signal_job(actions.signal_job);
  if (actions.run_frameready_job) on_frameready_job();
  if (actions.pass && m_owner != nullptr) {
    if (actions.frame_transferred) m_owner->on_frame_transferred();
    m_owner->on_view_event(*actions.pass, value);
  }
  if (actions.set_frame_event) m_frameEvent.set();
}

// ---- Destination frames of the cameras ----

uint8_t* viewmulti::get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data) {
  if (m_owner == nullptr) return nullptr;
  uint8_t* frame = m_owner->get_dest_frame_for(view, frame_index, data);
  if (frame == nullptr || data == nullptr || *data == nullptr) return frame;
  for (subview_entry& entry : m_views) {
    if (entry.subview.get() == view) break;
    int32_t bytes = 0;
    if (entry.subview->get_framedata_size(bytes).succeeded() && bytes > 0) *data += bytes;
  }
  return frame;
}

// Both cameras fill one host frame; it goes back to the owner once both have released its index.
void viewmulti::release_dest_frame(uint8_t* frame, int32_t frame_index) {
  if (m_owner == nullptr) return;
  if (m_activeView == nullptr && mode() == combine_mode::two_streams) {
    for (const subview_entry& entry : m_views)
      if (entry.adapter->m_releasedIndex.load() != frame_index) return;
    m_owner->release_dest_frame(m_views[0].adapter->m_releasedFrame.load(), frame_index);
    return;
  }
  m_owner->release_dest_frame(frame, frame_index);
}

// A camera's copy runs ahead of the other's when its frames come first; the owner hands out one
// host frame until it is released, so the camera waits for the other to finish the frame before.
// A stop, or a camera that has stopped delivering for the wait's length, ends the wait.
void viewmulti::wait_for_partner_frame(const viewbase& camera, int32_t index) {
  if (m_activeView != nullptr || mode() != combine_mode::two_streams || index < 1) return;
  std::unique_lock held(m_releaseMutex);
  m_released.wait_for(held, std::chrono::milliseconds(k_partnerWaitMs), [&] {
    if (m_stopDepth.load() > 0) return true;
    for (const subview_entry& entry : m_views)
      if (entry.subview.get() != &camera && entry.adapter->m_releasedIndex.load() < index - 1) return false;
    return true;
  });
}

bool viewmulti::every_camera_ended(snap_end end, callback_fromview_viewmulti& asking) {
  const auto which = static_cast<size_t>(end);
  if (asking.m_snapEnded[which].exchange(true)) return false;  // this camera's end was counted
  const int32_t reached = m_camerasEnded[which].fetch_add(1) + 1;
  return m_activeView != nullptr || reached == k_viewCount;
}

void viewmulti::note_released() {
  { std::lock_guard held(m_releaseMutex); }
  m_released.notify_all();
}

// ---- Publication ----

// The later stamp of the cameras and their common number (-1 where they differ) become entry
// `entry` of the pair's tables, and `host_index` of the host's arrays.
void viewmulti::merge_entry(int64_t entry, int64_t host_index) {
  int64_t stamp = 0;
  int32_t number = 0;
  bool first = true;
  bool same = true;
  for (subview_entry& each : m_views) {
    const device_frame_tables& tables = each.subview->m_deviceFrameTables;
    if (tables.time_stamps.empty() || tables.frame_stamps.empty()) continue;
    // The other camera's copy may be writing its next entries: each is read whole.
    const int64_t one =
        std::atomic_ref(const_cast<int64_t&>(
                            tables.time_stamps[static_cast<size_t>(ring_at(entry, std::ssize(tables.time_stamps)))]))
            .load(std::memory_order_relaxed);
    const int32_t numbered =
        std::atomic_ref(const_cast<int32_t&>(
                            tables.frame_stamps[static_cast<size_t>(ring_at(entry, std::ssize(tables.frame_stamps)))]))
            .load(std::memory_order_relaxed);
    if (first || is_later(one, stamp)) stamp = one;
    if (!first && numbered != number) same = false;
    number = numbered;
    first = false;
  }
  if (!same) number = -1;
  device_frame_tables& own = m_deviceFrameTables;
  if (!own.time_stamps.empty())
    own.time_stamps[static_cast<size_t>(ring_at(entry, std::ssize(own.time_stamps)))] = stamp;
  if (!own.frame_stamps.empty())
    own.frame_stamps[static_cast<size_t>(ring_at(entry, std::ssize(own.frame_stamps)))] = number;
  store_frame_value64(static_cast<int32_t>(host_index), stamp);
  store_frame_value32(static_cast<int32_t>(host_index), number);
}

void viewmulti::mark_header() {
  if (m_frameBuffers == nullptr || !has_directcapture_header(false) || m_frameBuffers->frame_count() < 1) return;
  m_frameBuffers->put_marker(static_cast<int32_t>(ring_at(m_latestFrame.load(), m_frameBuffers->frame_count())));
}

void viewmulti::note_frame_index(int32_t newest, int32_t count) {
  std::vector<int32_t>& slots = m_deviceFrameTables.slots;
  if (slots.empty() || count < 1) return;
  // The host reads the entries on its own thread: each is written whole.
  std::atomic_ref(slots[static_cast<size_t>(ring_at(newest, std::min<int64_t>(count, std::ssize(slots))))])
      .store(newest, std::memory_order_relaxed);
}

int32_t viewmulti::frame_table_count() const { return m_directFrames.empty() ? m_frameCount : m_directCount; }

// The bundle's entries of the newest frame: stamps merged, numbered, then the newest index moves
// on, so that a host woken by the owner finds the frame in the tables.
void viewmulti::publish_bundle_entries() {
  const int32_t newest = m_latestFrame.load() + 1;
  const int32_t bundle = std::max(m_bufferLayoutB, 1);
  for (int64_t e = int64_t{newest} * bundle; e < int64_t{newest} * bundle + bundle; ++e) merge_entry(e, e);
  note_frame_index(newest, frame_table_count());
  viewbase::set_latestframe(this, newest, nullptr).ignore();  // the base only stores it
  mark_header();
}

// The last frame of a snap ends it: the owner hears of the end, and the stop is asked for by the
// caller once it holds none of the frame mutexes. True when the snap ended.
bool viewmulti::end_of_snap(int32_t frames) {
  const int32_t newest = m_latestFrame.load();
  if (frames <= 0 || ring_at(newest, frames) != frames - 1) return false;
  if (m_sequence == 0 && m_owner != nullptr) m_owner->on_capture_complete();
  if (!captures_alone() && m_owner != nullptr) m_owner->on_capture_end();
  for (subview_entry& entry : m_views) entry.subview->on_frameprocessed(m_sequence != 0);
  return m_sequence == 0;
}

void viewmulti::request_stop() {
  if (m_owner != nullptr) m_owner->request_capture_stop().ignore();  // the owner reports the stop itself
}

void viewmulti::publish_readyframe() {
  if (captures_alone()) return;
  const bool own = m_activeView != nullptr || can_capturedirect(false) || mode() == combine_mode::private_frames_1394 ||
                   mode() == combine_mode::private_frames_rows;
  if (own) {
    if (m_owner != nullptr) m_owner->on_frame_ready();
    return;
  }
  {
    sync_lock counting(m_readyMutex);
    for (const subview_entry& entry : m_views)
      if (entry.adapter->m_readyTaken.load() >= entry.adapter->m_readyCount.load()) return;
    for (subview_entry& entry : m_views) ++entry.adapter->m_readyTaken;
  }
  publish_bundle_entries();
  if (m_owner != nullptr) m_owner->on_frame_ready();
}

// ---- Jobs ----

void viewmulti::on_frameready_job() {
  if (m_privateFrames) {
    sync_lock tables(m_tableMutex);
    if (m_pendingFrame == nullptr) assemble_nextframe();
    return;
  }
  if (can_capturedirect(false) && !m_directFrames.empty()) {
    sync_lock direct(m_directMutex);
    queue_directframe();
    return;
  }
  if (has_subviewbuffers()) return queue_parentcopies();
  if (m_activeView != nullptr) return m_activeView->queue_framecopy();
  const int32_t ready = m_views[0].counters.ready_count;
  if (ready < 0) return;
  for (const subview_entry& entry : m_views)
    if (entry.counters.ready_count != ready && entry.counters.event_count != ready) return;
  if (!captures_alone() && m_owner != nullptr) m_owner->on_frame_transferred();
  for (subview_entry& entry : m_views) entry.subview->queue_framecopy();
}

void viewmulti::queue_parentcopies() {
  for (subview_entry& entry : m_views) {
    if (entry.counters.parent_mark >= entry.counters.ready_count) continue;
    entry.counters.parent_mark = entry.counters.ready_count;
    entry.subview->queue_parentcopy();
  }
}

// Starts the copy of the next combined frame into a host frame; true when one was started.
bool viewmulti::assemble_nextframe() {
  if (m_framesPerView <= 0 || m_privateSlots.empty()) return false;
  const int32_t per = m_framesPerView;
  std::array<int32_t, k_viewCount> slots{};
  if (const int32_t k = active_subview_index(); k >= 0) {
    subview_entry& entry = m_views[static_cast<size_t>(k)];
    const auto s =
        static_cast<int32_t>(ring_at(entry.counters.ready_count - entry.counters.untriggered_frames - 1, per));
    if (s == entry.counters.queued_slot) return false;
    entry.counters.queued_slot = s;
    entry.counters.copied_slot = -1;
    if (!captures_alone() && m_owner != nullptr) m_owner->on_frame_transferred();
    m_pendingIndex = m_latestFrame.load() + 1;
    m_pendingFrame = m_owner != nullptr ? m_owner->get_dest_frame(m_pendingIndex) : nullptr;
    if (m_pendingFrame != nullptr)
      entry.subview->queue_calibframe(m_pendingFrame + image_top_offset(*entry.subview),
                                      m_privateSlots[static_cast<size_t>(k * per + s)]);
    return true;
  }
  if ((m_frameFlags & static_cast<uint32_t>(sync_flag::ready_carries_number)) != 0) {
    if (!find_common_number()) return false;
    for (size_t k = 0; k < m_views.size(); ++k) slots[k] = m_views[k].subview->m_foundEntryIndex;
  } else {
    const int32_t c = m_views[0].counters.ready_count;
    if (c < 0) return false;
    for (const subview_entry& entry : m_views)
      if (entry.counters.ready_count != c && entry.counters.event_count != c) return false;
    if (c == m_lastNumber) return false;
    for (size_t k = 0; k < m_views.size(); ++k) {
      slots[k] = static_cast<int32_t>(ring_at(m_views[k].counters.ready_count - 1, per));
      m_views[k].subview->m_foundEntryIndex = slots[k];
    }
    m_lastNumber = c;
  }
  m_pendingIndex = m_latestFrame.load() + 1;
  m_pendingFrame = m_owner != nullptr ? m_owner->get_dest_frame(m_pendingIndex) : nullptr;
  if (m_owner != nullptr) m_owner->on_frame_transferred();
  for (size_t k = 0; k < m_views.size(); ++k) {
    subview_entry& entry = m_views[k];
    entry.counters.queued_slot = slots[k];
    entry.counters.copied_slot = -1;
    const int64_t source =
        ring_at(per - ring_at(entry.counters.lost_frames, per) + slots[k], per) + static_cast<int64_t>(k) * per;
    if (m_pendingFrame != nullptr)
      entry.subview->queue_calibframe(m_pendingFrame + image_top_offset(*entry.subview),
                                      m_privateSlots[static_cast<size_t>(source)]);
  }
  return true;
}

// The next camera frame number that both cameras hold: forward from the last one, else from the
// newest back.
bool viewmulti::find_common_number() {
  int32_t wrap = m_views[0].counters.number_wrap;
  if (wrap <= 0) wrap = m_model.data() == k_sharedModel ? k_numberWrapShared : k_numberWrapNarrow;
  const auto both_hold = [this](int32_t number) {
    for (subview_entry& entry : m_views)
      if (!entry.subview->find_frameindex(number, true)) return false;
    return true;
  };
  for (int32_t t = 1; t <= m_framesPerView + 1; ++t) {
    const auto number = static_cast<int32_t>(ring_at(int64_t{m_lastNumber} + t, wrap));
    if (!both_hold(number)) continue;
    for (subview_entry& entry : m_views) entry.subview->mark_frametaken();
    m_lastNumber = number;
    return true;
  }
  int32_t newest = subview(0).get_latestframeindex(wrap);
  for (subview_entry& entry : m_views) newest = std::min(newest, entry.subview->get_latestframeindex(wrap));
  int64_t from = int64_t{m_lastNumber} + m_framesPerView + (newest >= wrap ? wrap : 0);
  for (int64_t a = from; a < newest; ++a) {
    const auto number = static_cast<int32_t>(ring_at(a, wrap));
    if (!both_hold(number)) continue;
    m_lastNumber = number;
    return true;
  }
  return false;
}

int32_t viewmulti::image_top_offset(viewbase& view) {
  double offset = 0;
  if (view.prop_getvalue(prop_id::image_top_offset_bytes, offset, 0, true).failed()) return 0;
  return static_cast<int32_t>(offset);
}

void viewmulti::on_framecopied_job() {
  bool stop = false;
  {
    sync_lock tables(m_tableMutex);
    for (;;) {
      if (m_pendingFrame == nullptr) {
        if (!assemble_nextframe()) break;
        continue;
      }
      if (m_activeView == nullptr) {
        bool copied = true;
        for (const subview_entry& entry : m_views)
          if (entry.counters.copied_slot != entry.counters.queued_slot) copied = false;
        if (!copied) break;  // the other camera's report follows
        for (subview_entry& entry : m_views) entry.counters.queued_slot = -1;
      }
      const int32_t index = m_pendingIndex;
      uint8_t* frame = std::exchange(m_pendingFrame, nullptr);
      if (m_owner != nullptr) m_owner->release_dest_frame(frame, index);
      if (!captures_alone()) {
        merge_entry(index, index);
        note_frame_index(index, m_frameCount);
        viewbase::set_latestframe(this, index, nullptr).ignore();  // the base only stores it
        mark_header();
        publish_readyframe();
      } else {
        viewbase::set_latestframe(this, index, nullptr).ignore();
      }
      if (m_framesPerView > 0 && end_of_snap(m_requestedFrames)) {
        stop = true;
        break;
      }
      assemble_nextframe();  // its copy reports when it is done
      break;
    }
  }
  if (stop) request_stop();
}

void viewmulti::on_directframe_job() {
  bool stop = false;
  {
    sync_lock direct(m_directMutex);
    const int32_t bundle = std::max(m_bufferLayoutB, 1);
    const bool inOne = is_bundle_inonebuffer();
    while (m_directPending > 0) {
      --m_directPending;
      if (captures_alone()) continue;
      const int32_t n = m_latestFrame.load() + 1;
      if (inOne) {
        merge_entry(n, n);
      } else {
        for (int64_t e = int64_t{n} * bundle; e < int64_t{n} * bundle + bundle; ++e) merge_entry(e, n);
      }
      if (inOne && m_publishSkip >= 1) {
        --m_publishSkip;
        continue;
      }
      if (inOne) m_publishSkip = m_bundleFrames - 1;
      note_frame_index(n, m_directCount);
      viewbase::set_latestframe(this, n, nullptr).ignore();  // the base only stores it
      mark_header();
      publish_readyframe();
      if (end_of_snap(m_frameCount)) {
        stop = true;
        break;
      }
    }
  }
  if (stop) request_stop();
}

// Counts a frame that both cameras have put into the host frame and wakes the publication.
bool viewmulti::queue_directframe() {
  if (const int32_t k = active_subview_index(); k >= 0) {
    subview_entry& entry = m_views[static_cast<size_t>(k)];
    const auto s = static_cast<int32_t>(ring_at(entry.counters.ready_count - 1, std::max(m_directCount, 1)));
    if (s == entry.counters.queued_slot) return false;
    entry.counters.queued_slot = s;
    if (!captures_alone() && m_owner != nullptr) m_owner->on_frame_transferred();
  } else {
    const int32_t ready = m_views[0].counters.ready_count;
    if (ready < 0) return false;
    for (subview_entry& entry : m_views) {
      int32_t frame = 0;
      int32_t buffer = 0;
      entry.subview->get_nextgrabberframe(frame, buffer);
      if (entry.counters.ready_count <= m_lastNumber) return false;
    }
    m_lastNumber = ready;
    bool tell = true;
    if (is_bundle_inonebuffer()) {
      if (m_transferSkip >= 1) {
        --m_transferSkip;
        tell = false;
      } else {
        m_transferSkip = m_bundleFrames - 1;
      }
    }
    if (tell && !captures_alone() && m_owner != nullptr) m_owner->on_frame_transferred();
  }
  ++m_directPending;
  signal_job(k_directJob);
  return true;
}

void viewmulti::on_sharedframe_job() {
  if (!has_subviewbuffers()) return;
  bool stop = false;
  {
    sync_lock tables(m_tableMutex);
    for (;;) {
      int32_t x = -1;
      uint8_t* frame = m_owner != nullptr ? m_owner->stamp_frames(x) : nullptr;
      if (frame == nullptr) break;
      m_owner->on_frame_transferred();
      const int32_t newest = m_latestFrame.load() + 1;
      int32_t dataBytes = 0;
      if (subview(0).get_framedata_size(dataBytes).succeeded() && dataBytes > 0) {
        for (subview_entry& entry : m_views) {
          uint8_t* data = nullptr;
          uint8_t* part = get_dest_frame_for(entry.subview.get(), x, &data);
          entry.subview->set_latestframe_direct(newest, data).ignore();  // the frame is published anyway
          if (part != nullptr) m_owner->lock_dest_frame(entry.subview.get(), part);
        }
      }
      release_dest_frame(frame, newest);
      const int32_t bundle = std::max(m_bufferLayoutB, 1);
      for (int64_t e = int64_t{newest} * bundle; e < int64_t{newest} * bundle + bundle; ++e) merge_entry(e, e);
      note_frame_index(newest, frame_table_count());
      viewbase::set_latestframe(this, newest, nullptr).ignore();  // the base only stores it
      mark_header();
      m_owner->on_frame_ready();
      if (end_of_snap(m_frameCount)) {
        stop = true;
        break;
      }
    }
    if (!stop) queue_parentcopies();
  }
  if (stop) request_stop();
}

}  // namespace zyra
