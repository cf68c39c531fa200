// The frame path of the combined camera: the cameras' events pass the synchroniser, and a worker
// (or the reporting camera's thread) makes each combined frame: both images in one host frame, the
// later stamp of the two and their common frame number in the pair's tables, then the owner hears
// of it and a snap ends after its last frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/api_trace.h"
#include "multiview/frame_assembly.h"
#include "platform/time.h"

#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_window.h"
#include "viewcore/property.h"

namespace zyra {

namespace {

// Trace codes of the cameras' frame events.
constexpr int32_t k_traceFrameReady = 0x1002A;
constexpr int32_t k_traceExposureEnd = 0x10004;
constexpr int32_t k_traceCaptureError = 0x10005;
constexpr int32_t k_traceTransferred = 0x10029;
constexpr int32_t k_stoppedWaitMs = 100;
constexpr int32_t k_directJob = 2;
// A camera waits for the other's frame at least this long, and two frame periods of at most a
// second each beyond it: a copy on a loaded machine takes far longer than the frame.
constexpr double k_partnerWaitBaseS = 1;
constexpr double k_longestFramePeriodS = 1;
constexpr int32_t k_narrowBits = 8;
// How long a camera looks for the other's release of the frame before it sleeps on it.
constexpr std::chrono::microseconds k_partnerLook{200};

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

bool publishes_own_frames(viewmulti& pair, bool one_active) {
  return one_active || pair.can_capturedirect(false) || pair.mode() == combine_mode::private_frames_1394 ||
         pair.mode() == combine_mode::private_frames_rows;
}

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

// What the synchroniser needs beside the counters; what a property or the model decides was
// resolved as the capture started (see `resolve_capture_lookups`).
sync_context viewmulti::sync_context_for(int32_t index) {
  viewbase& reporter = subview(index);
  return sync_context{.active = active_subview_index(),
                      .flags = m_frameFlags,
                      .has_worker = m_worker != nullptr,
                      .private_frames = m_privateFrames != nullptr,
                      .direct_frames = m_captureLookups.directFrames,
                      .subview_buffers = has_subviewbuffers(),
                      .single_camera = captures_alone(),
                      .exposure_with_frame = reporter.m_exposureEndWithFrame,
                      .untriggered_exposure = m_activeView != nullptr && m_captureLookups.activeSoftwareTrigger,
                      .first_number_wrap = m_captureLookups.firstNumberWrap};
}

void viewmulti::resolve_capture_lookups() {
  capture_lookups& found = m_captureLookups;
  found.directFrames = can_capturedirect(false) && !m_directFrames.empty();
  found.headerMarks = has_directcapture_header(false);
  found.activeSoftwareTrigger = m_activeView != nullptr && m_activeView->is_triggersource_software();
  // The shared-frames pair is the one model whose numbers run further.
  const int32_t sharedWrap = mode() == combine_mode::shared_frames ? m_traits->numberWrap : number_wraps::narrow;
  if (mode() == combine_mode::private_frames_1394)
    found.firstNumberWrap = readable_int(m_properties, prop_index::bit_per_channel).value_or(0) > k_narrowBits
                                ? m_traits->numberWrap
                                : number_wraps::narrow;
  else
    found.firstNumberWrap = sharedWrap;
  found.assemblyWrap = sharedWrap;
  for (size_t k = 0; k < m_views.size(); ++k) found.imageTopOffsets[k] = image_top_offset(*m_views[k].subview);
  const double period = get_frameperiod();
  const double waitSeconds = k_partnerWaitBaseS + 2 * (period > 0 ? std::min(period, k_longestFramePeriodS) : 0);
  m_partnerWaitMs.store(static_cast<int32_t>(std::ceil(waitSeconds * 1000)));
}

void viewmulti::on_subview_event(viewbase* source, uint32_t event_word, double value) {
  const view_event code = view_event_code(event_word);
  if (const int32_t trace = trace_of(code); trace != 0) apitrace_event(source, trace);
  const int32_t index = entry_index(source);
  if (index < 0) return;
  sync_context context = sync_context_for(index);
  if (code == view_event::grabber_event16) context.any_capturing = is_capturing();
  // In place: the worker writes the slots and marks of both cameras meanwhile.
  const std::array<subview_counters*, k_viewCount> counters{&m_views[0].counters, &m_views[1].counters};
  const sync_actions actions = frame_synchroniser::on_event(counters, index, event_word, context);
  // After the ready count: a worker that reads this count first and the ready count after it
  // places the frames it copies no later than they are.
  if (code == view_event::frames_captured || code == view_event::frame_counter)
    ++m_framesMade[static_cast<size_t>(index)];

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
// A camera's release is noted, and the frame given back, under the release mutex: the other camera
// sees the release only once the owner has the frame back, or it would take that frame again for
// its next index, and the two cameras' releases of one index give it back once. The two-stream
// pair's frame is merged here and nowhere else: each camera's stamps are noted as it releases the
// frame, before it can stamp its next one over them, and the frame is merged once both are noted,
// also when the other camera has moved on meanwhile.
void viewmulti::release_dest_frame(callback_fromview_viewmulti& releasing, uint8_t* frame, int32_t frame_index) {
  std::unique_lock held(m_releaseMutex, std::defer_lock);
  if (!has_subviewbuffers()) {
    held.lock();
    releasing.m_releasedFrame.store(frame);
    releasing.m_releasedIndex.store(frame_index);
    if (merges_at_release()) merge_released(releasing, frame_index);
  }
  release_dest_frame(frame, frame_index);
}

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

bool viewmulti::merges_at_release() {
  return m_activeView == nullptr && mode() == combine_mode::two_streams && !publishes_own_frames(*this, false);
}

// The releasing camera's stamps of frame `frame_index` are noted; each entry of its bundle that
// both cameras have noted is merged.
void viewmulti::merge_released(callback_fromview_viewmulti& releasing, int32_t frame_index) {
  const int64_t bundle = std::max(m_bufferLayoutB, 1);
  for (int64_t e = int64_t{frame_index} * bundle; e < int64_t{frame_index} * bundle + bundle; ++e) {
    for (subview_entry& each : m_views)
      if (each.adapter.get() == &releasing) note_camera_stamp(each, e, read_camera_stamp(each, e), 0);
    if (std::ranges::all_of(m_views, [&](const subview_entry& each) { return holds_entry(each, e, 0); }))
      merge_noted(e, e, 0);
  }
}

// Without host frames the owner hands out one destination frame until it is released, whatever the
// index asked for: a camera whose copy runs ahead of the other's would write its half of the next
// frame over the frame that the other still fills. So it waits until the other has released the
// frame before, for a couple of the pair's frame periods at most (a camera that lost a frame never
// releases it). A stop ends the wait, and the frame that the other still fills is then no frame
// for this one: the other camera's copy ends with the frame it has, and this camera's next frame
// would overwrite its half of it. A camera that got no frame for an index asks for that index
// again with its next camera frame, which is not the frame the other camera puts there: from that
// index on it gets no frame until the next capture, so that no host frame joins two camera frames.
// False when the camera gets no frame.
bool viewmulti::wait_for_partner_frame(const viewbase& camera, int32_t index) {
  if (m_activeView != nullptr || mode() != combine_mode::two_streams) return true;
  const int32_t at = entry_index(&camera);
  if (at < 0) return true;
  std::atomic<int32_t>& givenUp = m_givenUpIndex[static_cast<size_t>(at)];
  if (const int32_t from = givenUp.load(); from >= 0 && index >= from) return false;
  if (index < 1) return true;
  const auto partner_released = [&] {
    for (const subview_entry& entry : m_views)
      if (entry.subview.get() != &camera && entry.adapter->m_releasedIndex.load() < index - 1) return false;
    return true;
  };
  // Both cameras copy their halves side by side, so the other's release is mostly a few
  // microseconds away: it is looked for a moment before this camera sleeps, since a sleep and the
  // wake-up that ends it take longer than that on a busy machine, once every frame.
  const auto looking = std::chrono::steady_clock::now();
  while (m_stopDepth.load() == 0 && !partner_released() && std::chrono::steady_clock::now() - looking < k_partnerLook)
    platform::yield_processor();
  std::unique_lock held(m_releaseMutex);
  m_released.wait_for(held, std::chrono::milliseconds(m_partnerWaitMs.load()),
                      [&] { return m_stopDepth.load() > 0 || partner_released(); });
  if (m_stopDepth.load() == 0 || partner_released()) return true;
  givenUp.store(index);
  return false;
}

void viewmulti::note_released() {
  { std::lock_guard held(m_releaseMutex); }
  m_released.notify_all();
}

// A camera ends its part of a snap as its last frame is copied; stopped then, the other camera
// would lose the last frame that it still copies. So the end goes on with the camera that comes
// last, with the only one capturing, or at once when the other camera no longer captures: a camera
// that failed or stopped before its end never reports one, and its partner's end then stops the
// pair.
bool viewmulti::every_camera_ended(snap_end end, callback_fromview_viewmulti& asking) {
  const auto which = static_cast<size_t>(end);
  if (asking.m_snapEnded[which].exchange(true)) return false;  // this camera's end was counted
  const int32_t reached = m_camerasEnded[which].fetch_add(1) + 1;
  if (m_activeView != nullptr || reached == k_viewCount) return true;
  for (subview_entry& entry : m_views) {
    if (entry.adapter.get() == &asking || entry.adapter->m_snapEnded[which].load()) continue;
    if (entry.counters.stopped != 1 && entry.subview->is_capturing()) continue;
    // Counted as ended, so that a late report of that camera does not end the pair twice.
    if (!entry.adapter->m_snapEnded[which].exchange(true)) m_camerasEnded[which].fetch_add(1);
    return true;
  }
  return false;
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
  if (m_assemblyStopped || m_framesPerView <= 0 || m_privateSlots.empty()) return false;
  const int32_t per = m_framesPerView;
  std::array<int32_t, k_viewCount> slots{};
  if (const int32_t k = active_subview_index(); k >= 0) {
    subview_entry& entry = m_views[static_cast<size_t>(k)];
    std::array<int64_t, k_viewCount> made{};
    made[static_cast<size_t>(k)] = m_framesMade[static_cast<size_t>(k)].load();
    const auto s =
        static_cast<int32_t>(ring_position(entry.counters.ready_count - entry.counters.untriggered_frames - 1, per));
    if (s == entry.counters.queued_slot) return false;
    note_copy_sources(made, {});
    entry.counters.queued_slot = s;
    entry.counters.copied_slot = -1;
    entry.counters.copied_from = s;
    if (!captures_alone() && m_owner != nullptr) m_owner->on_frame_transferred();
    m_pendingIndex = m_latestFrame.load() + 1;
    m_pendingStamps[static_cast<size_t>(k)] = read_camera_stamp(entry, m_pendingIndex);
    m_pendingFrame = m_owner != nullptr ? m_owner->get_dest_frame(m_pendingIndex) : nullptr;
    if (m_pendingFrame != nullptr &&
        !entry.subview->queue_calibframe(m_pendingFrame + m_captureLookups.imageTopOffsets[static_cast<size_t>(k)],
                                         m_privateSlots[static_cast<size_t>(k * per + s)]))
      return abandon_pendingframe();
    return true;
  }
  std::array<int64_t, k_viewCount> made{};
  for (size_t k = 0; k < m_views.size(); ++k) made[k] = m_framesMade[k].load();
  // How many frames each camera made ready after the one it gives.
  std::array<int32_t, k_viewCount> behind{};
  if ((m_frameFlags & static_cast<uint32_t>(sync_flag::ready_carries_number)) != 0) {
    // A camera that has reported no frame of this capture may not have started yet: its records
    // are still its last capture's, whose numbers the other camera's new frames take again.
    std::array<int32_t, k_viewCount> newest{};
    for (size_t k = 0; k < m_views.size(); ++k) {
      newest[k] = m_views[k].counters.ready_count;
      if (newest[k] < 0) return false;
    }
    int32_t wrap = m_views[0].counters.number_wrap;
    if (wrap <= 0) wrap = m_captureLookups.assemblyWrap;
    // In a sequence a frame that a camera has moved on from by most of its ring may be written
    // again before its copy is done, and would be given up then: it is given up at once, and the
    // next frame both hold is taken, rather than wait a copy for each frame the ring has passed.
    const int32_t doomed = std::max(per - 1, 1);
    for (int32_t tries = 0;; ++tries) {
      if (tries > per || !find_common_number()) return false;
      bool overrun = false;
      for (size_t k = 0; k < m_views.size(); ++k) {
        slots[k] = m_views[k].subview->m_foundEntryIndex;
        // A camera may hold the frame's record a moment before it counts the frame ready: a number
        // past its newest is none behind it, not nearly a whole wrap.
        int32_t after = ring_position(int64_t{newest[k]} - m_lastNumber, wrap);
        if (after >= wrap - wrap / 2) after = 0;
        behind[k] = after;
        if (m_sequence != 0 && behind[k] >= doomed) overrun = true;
      }
      if (!overrun) break;
      if (m_owner != nullptr) m_owner->on_frame_transferred();  // as a frame given up after its copy
    }
  } else if (!next_counted_frame(slots, behind)) {
    return false;
  }
  note_copy_sources(made, behind);
  m_pendingIndex = m_latestFrame.load() + 1;
  m_pendingFrame = m_owner != nullptr ? m_owner->get_dest_frame(m_pendingIndex) : nullptr;
  if (m_owner != nullptr) m_owner->on_frame_transferred();
  for (size_t k = 0; k < m_views.size(); ++k) {
    subview_entry& entry = m_views[k];
    entry.counters.queued_slot = slots[k];
    entry.counters.copied_slot = -1;
    const int64_t slot = ring_position(per - ring_position(entry.counters.lost_frames, per) + slots[k], per);
    const int64_t source = slot + static_cast<int64_t>(k) * per;
    entry.counters.copied_from = static_cast<int32_t>(slot);
    // The camera's record of the frame is taken now, while its slot holds the frame found: the
    // camera's next frames land in its ring while the copies run.
    m_pendingStamps[k] = read_camera_stamp(entry, m_pendingIndex);
    // The side-by-side pair's cameras copy into the staging images; their rows meet in the
    // host's frame once both are done.
    uint8_t* destination = m_sideStaging.empty()
                               ? m_pendingFrame + m_captureLookups.imageTopOffsets[k]
                               : m_sideStaging.data() + static_cast<int64_t>(k) * m_sideRowBytes * m_sideRows;
    // A camera that starts after the other still holds the records of its last capture: its
    // worker takes no copy before its start, and the other camera is then given none either, or
    // its report would count for a frame assembled later.
    if (m_pendingFrame != nullptr &&
        !entry.subview->queue_calibframe(destination, m_privateSlots[static_cast<size_t>(source)]))
      return abandon_pendingframe();
  }
  return true;
}

// The next frame by the cameras' counts: the one after the last assembled that both have made
// ready, so that frames that became ready while the worker was busy are combined one by one and a
// snap gets each of its frames; one that the cameras' rings no longer hold safely is passed over
// for the oldest they still do. In a snap no frame follows the last, so the whole ring holds; in a
// sequence the next frame lands in the slot after the newest. Once a camera has lost frames since
// the last assembled frame its older counts no longer say which slot holds them: the frame is then
// the newest that both agree on, as a frame event of both cameras would give it.
bool viewmulti::next_counted_frame(std::array<int32_t, k_viewCount>& slots, std::array<int32_t, k_viewCount>& behind) {
  const int32_t per = m_framesPerView;
  std::array<int32_t, k_viewCount> ready{};
  std::array<int32_t, k_viewCount> lost{};
  int32_t newest = -1;
  bool lostSince = false;
  for (size_t k = 0; k < m_views.size(); ++k) {
    ready[k] = m_views[k].counters.ready_count;
    lost[k] = m_views[k].counters.lost_frames;
    newest = std::max(newest, ready[k]);
    // Before the capture's first frame nothing was lost.
    if (std::max(lost[k], 0) != (m_lastNumber >= 0 ? m_lostAtLastNumber[k] : 0)) lostSince = true;
  }
  int32_t c = ready[0];
  if (c < 0) return false;
  if (!lostSince) {
    const int32_t held = m_sequence == 0 ? per : std::max(per - 1, 1);
    c = std::max({m_lastNumber + 1, newest - held + 1, 1});
    for (size_t k = 0; k < m_views.size(); ++k)
      if (ready[k] < c && m_views[k].counters.event_count != c) return false;
  } else {
    for (const subview_entry& entry : m_views)
      if (entry.counters.ready_count != c && entry.counters.event_count != c) return false;
    if (c <= m_lastNumber) return false;
  }
  for (size_t k = 0; k < m_views.size(); ++k) {
    slots[k] = static_cast<int32_t>(ring_position(std::min(c, ready[k]) - 1, per));
    behind[k] = std::max(ready[k] - c, 0);
    m_views[k].subview->m_foundEntryIndex = slots[k];
  }
  m_lastNumber = c;
  for (size_t k = 0; k < m_views.size(); ++k) m_lostAtLastNumber[k] = std::max(lost[k], 0);
  return true;
}

// In a sequence a camera writes each frame into the slot after the last, round its ring of
// `m_framesPerView` slots, and begins a frame once the one before it is ready: the slot of a frame
// that `behind` frames followed is written again once frame `m_framesPerView - 1` after it is
// ready. `made`: each camera's frames made ready, counted before the frame was chosen. A snap ends
// before any slot comes round again.
void viewmulti::note_copy_sources(const std::array<int64_t, k_viewCount>& made,
                                  const std::array<int32_t, k_viewCount>& behind) {
  for (size_t k = 0; k < m_views.size(); ++k)
    m_sourceOverrunAt[k] = made[k] - behind[k] + std::max(m_framesPerView - 1, 1);
}

// Whether a camera that fills the pending frame began to write the slot it was copied from before
// its copy was done: its half would hold a later frame, or parts of two.
bool viewmulti::copies_overrun() const {
  if (m_sequence == 0) return false;
  for (size_t k = 0; k < m_views.size(); ++k)
    if ((m_activeView == nullptr || m_views[k].subview.get() == m_activeView) &&
        m_framesMade[k].load() >= m_sourceOverrunAt[k])
      return true;
  return false;
}

// Whether each camera's slot still holds, once its copy is done, the frame whose number the pair
// found there, as the frame itself shows: a camera writes its next frames into its ring while the
// copies run, and reports them only afterwards, so its counts alone may not show it yet. The
// cameras write the number behind the image, with a frame's last bytes: a number that still holds
// says only that no later frame has landed whole, not that none has begun, so the counts' rule
// holds as well. True where a camera does not show its frames' numbers in them.
bool viewmulti::copied_sources_held() {
  if (m_activeView != nullptr || (m_frameFlags & static_cast<uint32_t>(sync_flag::ready_carries_number)) == 0)
    return true;
  for (subview_entry& entry : m_views) {
    int32_t number = 0;
    if (entry.subview->read_frameindex(entry.counters.copied_from, number) && number != m_lastNumber) return false;
  }
  return true;
}

// A camera whose copy worker does not run takes no copy: the frame is discarded unpublished, and
// no camera waits for a copy report of it. Given back at its index it would take the place of the
// host's frame there, which holds a frame published earlier.
bool viewmulti::abandon_pendingframe() {
  for (subview_entry& entry : m_views) entry.counters.queued_slot = -1;
  uint8_t* frame = std::exchange(m_pendingFrame, nullptr);
  if (frame != nullptr && m_owner != nullptr) m_owner->discard_dest_frame(frame);
  return false;
}

// The next camera frame number that both cameras hold: forward from the last one, else from the
// newest back.
bool viewmulti::find_common_number() {
  int32_t wrap = m_views[0].counters.number_wrap;
  if (wrap <= 0) wrap = m_captureLookups.assemblyWrap;
  // Where each camera holds `number` among the frames it has not given up yet.
  std::array<int32_t, k_viewCount> found{};
  const auto both_hold = [this, &found](int32_t number, bool untaken_only) {
    for (size_t k = 0; k < m_views.size(); ++k) {
      viewbase& camera = *m_views[k].subview;
      if (!camera.find_frameindex(number, untaken_only)) return false;
      found[k] = camera.m_foundEntryIndex;
    }
    return true;
  };
  // A camera's next frame may land in the record found between the search and the mark; the mark
  // then refuses it and leaves the camera no record found: that buffer holds another frame now.
  const auto both_took = [this] {
    bool took = true;
    for (subview_entry& entry : m_views) {
      entry.subview->mark_frametaken();
      if (entry.subview->m_foundEntryIndex < 0) took = false;
    }
    return took;
  };
  // A frame found from the newest is not marked: the records are searched once more over both
  // cameras, and each must still hold the number where it was found.
  const auto still_held = [&found, &both_hold](int32_t number) {
    const std::array<int32_t, k_viewCount> first = found;
    if (!both_hold(number, false) || found != first) return false;
    return true;
  };
  for (int32_t t = 1; t <= m_framesPerView + 1; ++t) {
    const auto number = static_cast<int32_t>(ring_position(int64_t{m_lastNumber} + t, wrap));
    if (!both_hold(number, true) || !both_took()) continue;
    m_lastNumber = number;
    return true;
  }
  int32_t newest = subview(0).get_latestframeindex(wrap);
  for (subview_entry& entry : m_views) newest = std::min(newest, entry.subview->get_latestframeindex(wrap));
  int64_t from = int64_t{m_lastNumber} + m_framesPerView + (newest >= wrap ? wrap : 0);
  for (int64_t a = from; a < newest; ++a) {
    const auto number = static_cast<int32_t>(ring_position(a, wrap));
    if (!both_hold(number, true) || !still_held(number)) continue;
    m_lastNumber = number;
    return true;
  }
  return false;
}

// Row r of the host's frame: camera 1's row r, then camera 2's.
void viewmulti::interleave_side_by_side(uint8_t* frame) {
  if (m_sideStaging.empty() || frame == nullptr) return;
  const int64_t imageBytes = m_sideRowBytes * m_sideRows;
  for (int64_t row = 0; row < m_sideRows; ++row)
    for (int64_t k = 0; k < k_viewCount; ++k)
      std::memcpy(frame + (row * k_viewCount + k) * m_sideRowBytes,
                  m_sideStaging.data() + k * imageBytes + row * m_sideRowBytes, static_cast<size_t>(m_sideRowBytes));
}

int32_t viewmulti::image_top_offset(viewbase& view) {
  double offset = 0;
  if (view.prop_getvalue(prop_id::image_top_offset_bytes, offset, 0, true).failed()) return 0;
  return static_cast<int32_t>(offset);
}

void viewmulti::on_framecopied_job() {
  // True when the frame published ended the snap.
  const auto publish_copied = [this] {
    sync_lock tables(m_tableMutex);
    // A frame assembled here has only just had its copies queued: their reports follow.
    if (m_pendingFrame == nullptr) {
      assemble_nextframe();
      return false;
    }
    // A report that came before this frame's copies were queued says nothing of them: each camera
    // that fills the frame must have reported its copy since.
    for (const subview_entry& entry : m_views)
      if ((m_activeView == nullptr || entry.subview.get() == m_activeView) &&
          entry.counters.copied_slot != entry.counters.queued_slot)
        return false;  // the other camera's report follows
    // Made of a slot that its camera wrote again meanwhile, the frame is not the one it names: it
    // is given up, and the newest that the cameras hold is combined instead.
    if (copies_overrun() || !copied_sources_held()) {
      abandon_pendingframe();
      assemble_nextframe();
      return false;
    }
    if (m_activeView == nullptr) {
      for (subview_entry& entry : m_views) entry.counters.queued_slot = -1;
      interleave_side_by_side(m_pendingFrame);
    }
    const int32_t index = m_pendingIndex;
    uint8_t* frame = std::exchange(m_pendingFrame, nullptr);
    if (m_owner != nullptr) m_owner->release_dest_frame(frame, index);
    if (!captures_alone()) {
      // One entry for the frame, whatever its bundle, from the records that the cameras filling it
      // held as their copies were queued, under the number both cameras gave the frame where they
      // number it. A camera that does not act holds no image of the frame and gives no record.
      const int64_t ring = std::max(m_bufferLayoutA, 1);
      const told_records numbered = numbers_assembled(index);
      for (size_t k = 0; k < m_views.size(); ++k) {
        if (m_activeView != nullptr && m_views[k].subview.get() != m_activeView) continue;
        camera_stamp stamp = m_pendingStamps[k];
        if (numbered[k].has_value()) stamp.number = numbered[k]->number;
        note_camera_stamp(m_views[k], index, stamp, ring);
      }
      merge_noted(index, index, ring);
      publish_newest(index, m_frameCount);
      publish_readyframe();
    } else {
      viewbase::set_latestframe(this, index, nullptr).ignore();
    }
    if (m_framesPerView > 0 && end_of_snap(m_requestedFrames)) return true;
    assemble_nextframe();  // its copy reports when it is done
    return false;
  };
  if (publish_copied()) request_stop();
}

void viewmulti::on_directframe_job() {
  bool stop = false;
  {
    sync_lock direct(m_directMutex);
    const bool inOne = is_bundle_inonebuffer();
    while (m_directPending > 0) {
      --m_directPending;
      if (captures_alone()) continue;
      const int32_t n = m_latestFrame.load() + 1;
      if (inOne)
        merge_entry(n, n);
      else
        merge_bundle(n, n);
      if (inOne && m_publishSkip >= 1) {
        --m_publishSkip;
        continue;
      }
      if (inOne) m_publishSkip = m_bundleFrames - 1;
      publish_newest(n, m_directCount);
      publish_readyframe();
      if (end_of_snap(m_frameCount)) {
        stop = true;
        break;
      }
    }
    if (!stop) queue_directframe();  // frames that became ready meanwhile run the job again
  }
  if (stop) request_stop();
}

// A camera's ready count before its first frame: a camera that counts its transfers starts from
// "none" (-1), one whose transfers take the count of its exposures from 0. After an exposure change
// the exposures too count from "none", so every camera's first frame is 0.
int32_t viewmulti::ready_before_first(const viewbase& camera) const {
  return m_countsFromNone || camera.m_exposureEndWithFrame ? -1 : 0;
}

// Counts the frames that both cameras have put into host frames since the last count and wakes
// the publication; true when it counted any. The worker's signals collapse, so one call counts
// every frame that became ready, not one.
bool viewmulti::queue_directframe() {
  int32_t frames = 0;
  if (const int32_t k = active_subview_index(); k >= 0) {
    subview_entry& entry = m_views[static_cast<size_t>(k)];
    const int32_t ring = std::max(m_directCount, 1);
    const auto s = static_cast<int32_t>(ring_position(entry.counters.ready_count - 1, ring));
    const int32_t last = entry.counters.queued_slot;
    if (s == last) return false;
    entry.counters.queued_slot = s;
    const int32_t from = last >= 0 ? last : ring_position(ready_before_first(*entry.subview) - 1, ring);
    frames = static_cast<int32_t>(ring_position(s - from, ring));
  } else {
    int32_t ready = m_views[0].counters.ready_count;
    if (ready < 0) return false;
    for (subview_entry& entry : m_views) {
      int32_t frame = 0;
      int32_t buffer = 0;
      entry.subview->get_nextgrabberframe(frame, buffer);
      const int32_t own = entry.counters.ready_count;
      if (own <= m_lastNumber) return false;
      ready = std::min(ready, own);  // a frame counts once both cameras have it
    }
    frames = ready - (m_lastNumber >= 0 ? m_lastNumber : ready_before_first(subview(0)));
    m_lastNumber = ready;
  }
  for (int32_t i = 0; i < frames; ++i) {
    bool tell = true;
    if (m_activeView == nullptr && is_bundle_inonebuffer()) {
      if (m_transferSkip >= 1) {
        --m_transferSkip;
        tell = false;
      } else {
        m_transferSkip = m_bundleFrames - 1;
      }
    }
    if (tell && !captures_alone() && m_owner != nullptr) m_owner->on_frame_transferred();
    ++m_directPending;
  }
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
      told_records told;
      if (subview(0).get_framedata_size(dataBytes).succeeded() && dataBytes > 0) {
        for (size_t k = 0; k < m_views.size(); ++k) {
          subview_entry& entry = m_views[k];
          uint8_t* data = nullptr;
          uint8_t* part = get_dest_frame_for(entry.subview.get(), x, &data);
          entry.subview->set_latestframe_direct(newest, data).ignore();  // the frame is published anyway
          // A camera that does not act delivered nothing: its part holds an earlier capture's record.
          if (m_activeView == nullptr || entry.subview.get() == m_activeView)
            told[k] = delivered_record(entry, newest, data, dataBytes);
          if (part != nullptr) m_owner->lock_dest_frame(entry.subview.get(), part);
        }
      }
      release_dest_frame(frame, newest);
      // Frames that carry their data come one to an entry.
      if (std::ranges::any_of(told, [](const std::optional<camera_stamp>& one) { return one.has_value(); }))
        merge_entry(newest, newest, 0, told);
      else
        merge_bundle(newest, std::nullopt);
      publish_newest(newest, frame_table_count());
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
