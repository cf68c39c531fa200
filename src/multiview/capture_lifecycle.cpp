// Opening, buffers and capture of the combined camera: each request reaches both cameras, or the
// one that alone is active, and a request that fails on one camera leaves neither half-done.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

constexpr int32_t k_displayBitsFromCaps = 4;
constexpr uint32_t k_displayBitsCapBit = 0x10;
constexpr int32_t k_displayBitsPlain = 1;
constexpr int32_t k_stoppedWaitMs = 1000;
constexpr int32_t k_stopPollMs = 50;
// A software trigger of a camera that follows the other, and of the camera that leads.
constexpr int32_t k_triggerFollower = 4;
constexpr int32_t k_triggerLeader = 3;

void sleep_ms(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool same_frameproc(const frameproc_params& one, const frameproc_params& other) {
  if (one.kernel_size != other.kernel_size || one.offset != other.offset || one.gain != other.gain) return false;
  const auto side = static_cast<size_t>(std::max(one.kernel_size, 0));
  const std::ptrdiff_t weights = static_cast<std::ptrdiff_t>(std::min(side * side, one.kernel.size()));
  return std::equal(one.kernel.begin(), one.kernel.begin() + weights, other.kernel.begin());
}

}  // namespace

// ---- Open and close ----

result viewmulti::open(callback_fromview* owner) {
  result answer = ZYRA_OK;
  size_t opened = 0;
  for (; opened < m_views.size(); ++opened) {
    subview_entry& entry = m_views[opened];
    answer = entry.subview->open(entry.adapter.get());
    if (answer.failed()) break;
  }
  if (answer.failed()) {
    while (opened-- > 0) m_views[opened].subview->close(false).ignore();  // the open's failure is the answer
  } else {
    m_rebuilding = true;
    m_activeView = nullptr;
    answer = viewbase::open(owner);
    if (answer.failed()) {
      for (size_t index = m_views.size(); index-- > 0;) m_views[index].subview->close(false).ignore();
    } else {
      m_frameEvent.set();
    }
  }
  update_capabilities().ignore();  // the older calls' words follow the cameras
  m_bitstype = (m_bitstypeCaps & k_displayBitsCapBit) != 0 ? k_displayBitsFromCaps : k_displayBitsPlain;
  uint32_t type = 0;
  const result typed = subview(0).get_datatype(type, true);
  if (typed.succeeded()) m_datatype = type;
  return answer.failed() ? answer : typed;
}

result viewmulti::prepare_close(bool final) {
  for (subview_entry& entry : m_views) entry.subview->prepare_close(final).ignore();  // each camera closes anyway
  forget_activeview();
  return ZYRA_OK;
}

result viewmulti::close(bool force) {
  for (subview_entry& entry : m_views) entry.subview->close(force).ignore();  // each camera closes anyway
  forget_activeview();
  return viewbase::close(force);
}

result viewmulti::handle_privatemessage(const zyraparam& request) {
  if (m_activeView != nullptr) return m_activeView->handle_privatemessage(request);
  return viewbase::handle_privatemessage(request);
}

// ---- Buffers ----

result viewmulti::setup_capture(int32_t kind, int32_t frames) {
  ZYRA_TRY(first_failure([kind, frames](viewbase& view) { return view.setup_capture(kind, frames); }));
  m_sequence = kind;
  return ZYRA_OK;
}

void viewmulti::alloc_frame_tables(int32_t count) {
  const int32_t ring = std::max(m_bufferLayoutA, 1);
  const int32_t bundle = std::max(m_bufferLayoutB, 1);
  const auto entries = static_cast<size_t>(ring) * static_cast<size_t>(bundle);
  m_deviceFrameTables.slots.assign(static_cast<size_t>(std::max(count, 1)), 0);
  alloc_frame_arrays(static_cast<int32_t>(entries) + 5).ignore();  // the host's arrays are an extra
  m_deviceFrameTables.time_stamps.assign(entries, 0);
  m_deviceFrameTables.frame_stamps.assign(entries, 0);
  m_deviceFrameTables.camera_stamps.assign(entries, 0);
  for (subview_entry& entry : m_views) {
    entry.adapter->m_timeStamps.assign(entries, 0);
    entry.adapter->m_frameStamps.assign(entries, 0);
    entry.adapter->m_heldEntries.assign(entries, -1);
  }
}

result viewmulti::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  if (m_activeView != nullptr) {
    m_requestedFrames = 0;
    m_framesPerView = 0;
    ZYRA_TRY(m_activeView->attach_buffers(frames, count, kind));
    release_side_by_side();  // the frames hold the one camera's image
    const int32_t tables =
        frames == nullptr && count == 0 ? (m_frameCount > 0 ? m_frameCount : m_bufferLayoutA) : count;
    alloc_frame_tables(tables);
    m_attachedActing = active_subview_index();
    return ZYRA_OK;
  }
  const int32_t tables = count != 0 ? count : (m_frameCount > 0 ? m_frameCount : m_bufferLayoutA);
  m_deviceFrameTables.slots.assign(static_cast<size_t>(std::max(tables, 1)), 0);
  int32_t perView = count;
  if (is_primarybuffer_mode()) {
    int32_t frameBytes = 0;
    // A failure before the cameras are attached leaves no table behind.
    if (const result sized = subview(0).get_bufferframebytes(frameBytes, true); sized.failed()) {
      release_own_buffers();
      return sized;
    }
    m_requestedFrames = count;
    int32_t n = count == 1 ? 2 : count;
    if (m_privateFrames->alloc(frameBytes, n * k_viewCount, 0, true) == 0) {
      release_own_buffers();
      return ZYRAERR_NOMEMORY;
    }
    if (const result staged = prepare_side_by_side(); staged.failed()) {
      release_own_buffers();
      return staged;
    }
    // A job that a late report wakes finds the frames whole, or none.
    const std::span<uint8_t* const> slots = m_privateFrames->get_frames();
    n = m_privateFrames->frame_count();
    sync_lock tables(m_tableMutex);
    m_privateSlots.assign(slots.begin(), slots.end());
    m_framesPerView = n / k_viewCount;
    perView = m_framesPerView;
  } else if (can_capturedirect(false)) {
    // With host frames each camera's frame reports carry its frame counter.
    const frame_event_kind kind = frames != nullptr ? frame_event_kind::counter : frame_event_kind::plain;
    for (subview_entry& entry : m_views) entry.subview->m_frameEventKind = kind;
    if (frames != nullptr) {
      sync_lock direct(m_directMutex);
      m_directFrames.assign(frames, frames + count);
      m_directCount = count;
    }
  }
  result answer = ZYRA_OK;
  int64_t offset = 0;
  size_t attached = 0;
  for (; attached < m_views.size(); ++attached) {
    subview_entry& entry = m_views[attached];
    std::vector<uint8_t*> own;
    if (!m_privateSlots.empty()) {
      const auto first = m_privateSlots.begin() + static_cast<std::ptrdiff_t>(attached) * m_framesPerView;
      own.assign(first, first + m_framesPerView);
      // A camera's records follow the frames it captures into, one entry each, whatever the host's
      // count: a snap of one frame gives each camera a ring of two, and records kept for the host's
      // one frame would hold only each camera's newest, which the combined frame's record then
      // takes in place of the frame copied.
      entry.subview->set_bufferlayout(m_framesPerView, std::max(m_bufferLayoutB, 1));
    } else if (frames != nullptr) {
      for (int32_t i = 0; i < count; ++i) own.push_back(frames[i] + offset);
      int32_t bytes = 0;
      const bool direct = can_capturedirect(false);
      double value = 0;
      if (entry.subview->prop_getvalue(direct ? prop_id::buffer_framebytes : prop_id::image_framebytes, value, 0, true)
              .succeeded())
        bytes = static_cast<int32_t>(value);
      offset += bytes;
    }
    answer = entry.subview->attach_buffers(own.empty() ? nullptr : own.data(), own.empty() ? count : perView, kind);
    if (answer.failed()) break;
  }
  if (answer.failed()) {
    // No camera keeps pointers into frames that go with this failure.
    while (attached-- > 0) m_views[attached].subview->release_buffers().ignore();
    release_own_buffers();
    return answer;
  }
  if (m_softTriggerSync != 0 && (trigger_is(propvalue::trigger_source::internal) ||
                                 (trigger_is(propvalue::trigger_source::software) && is_triggermode_start())))
    for (subview_entry& entry : m_views) entry.subview->set_softtriggersync(false);
  alloc_frame_tables(tables);
  m_attachedActing = active_subview_index();
  return answer;
}

// The side-by-side pair's frames are laid out at the attach for the cameras that act then: camera
// 1 alone fills frames of one image, both fill frames of two side by side. A capture in another
// choice or layout would fill its frames with rows of another length.
bool viewmulti::fits_attached_layout() {
  if (mode() != combine_mode::private_frames_rows || !m_attachedActing) return true;
  return *m_attachedActing == active_subview_index() && lays_side_by_side() == frames_side_by_side();
}

// The worker may still run a job that a camera's last frame or a late copy report signalled: it
// finds no frames under its mutex from here on, neither a frame being filled nor frames waiting
// for publication, and so leaves the host's frames and the cameras' buffers alone while they are
// released.
void viewmulti::forget_frames() {
  {
    sync_lock tables(m_tableMutex);
    m_requestedFrames = 0;
    m_privateSlots.clear();
    m_framesPerView = 0;
    m_pendingFrame = nullptr;
  }
  sync_lock direct(m_directMutex);
  m_directFrames.clear();
  m_directCount = 0;
  m_directPending = 0;
}

void viewmulti::release_own_buffers() {
  forget_frames();
  release_side_by_side();
  m_attachedActing.reset();
  if (m_privateFrames) m_privateFrames->free_locked();
  free_frame_arrays();
  m_deviceFrameTables = {};
}

// The side-by-side pair's cameras copy one image each into the staging images, each of its own
// rows; the host's frame has room for both side by side. Two images of different rows cannot lie
// side by side row for row, so the pair does not capture that way. The layout chosen here is the
// frames' until they are released, whatever the properties say meanwhile.
result viewmulti::prepare_side_by_side() {
  release_side_by_side();
  if (!lays_side_by_side()) return ZYRA_OK;
  const imageformat_cache& first = subview(0).m_imageFormatCache;
  const imageformat_cache& second = subview(1).m_imageFormatCache;
  const int64_t rowBytes = first.image_row_bytes;
  const int64_t rows = first.image_height;
  const int64_t imageBytes = rowBytes * rows;
  if (rowBytes <= 0 || rows <= 0 || first.image_width == 0 || imageBytes > first.image_frame_bytes ||
      int64_t{m_imageFormatCache.image_row_bytes} < k_viewCount * rowBytes)
    return ZYRAERR_INVALIDPARAM;
  if (second.image_row_bytes != first.image_row_bytes || second.image_height != first.image_height ||
      second.image_width != first.image_width)
    return ZYRAERR_INVALIDPARAM;
  try {
    m_sideStaging.assign(static_cast<size_t>(k_viewCount * imageBytes), 0);
    m_sideGather.assign(static_cast<size_t>(imageBytes), 0);
  } catch (const std::bad_alloc&) {
    release_side_by_side();
    return ZYRAERR_NOMEMORY;
  }
  m_sideRowBytes = rowBytes;
  m_sideRows = rows;
  m_sideWidth = first.image_width;
  return ZYRA_OK;
}

result viewmulti::release_buffers() {
  forget_frames();
  const result answer = last_failure([](viewbase& view) { return view.release_buffers(); });
  release_own_buffers();
  return answer;
}

// ---- Capture ----

bool viewmulti::trigger_is(int32_t source) {
  return readable_int(m_properties, prop_index::trigger_source).value_or(propvalue::trigger_source::internal) == source;
}

result viewmulti::start_capture(int32_t frames) {
  ZYRA_TRY(wait_capturestop(k_stoppedWaitMs));
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, false));
  if (status == capture_status_busy) return ZYRAERR_BUSY;
  if (status != capture_status_ready) return ZYRAERR_NOTREADY;
  if (!fits_attached_layout()) return ZYRAERR_INVALIDPARAM;
  // A stop may come from a camera's copy thread while the host's requests update the properties:
  // it goes by the capture mode the capture started with.
  m_startedCaptureMode = readable_int(m_properties, prop_index::capture_mode);
  if (m_startedCaptureMode == propvalue::capture_mode::back_focus_calibration) {
    if (const result alone = start_second_camera_alone(); alone.failed()) {
      restore_pair_after_failed_start();
      return alone;
    }
  }
  reset_ready_counts();
  // The cameras report from their own threads as soon as they run: the counts start before them.
  reset_entries(entry_reset::capture_start);
  {
    sync_lock events(m_eventMutex);
    resolve_capture_lookups();
  }
  result answer = ZYRA_OK;
  if (m_activeView != nullptr) {
    answer = m_activeView->start_capture(frames);
  } else {
    // Last to first; a camera that fails stops those already started.
    for (size_t index = m_views.size(); index-- > 0;) {
      answer = m_views[index].subview->start_capture(frames);
      if (answer.failed()) {
        for (size_t started = index + 1; started < m_views.size(); ++started)
          m_views[started].subview->stop_capture().ignore();  // the start's failure is the answer
        break;
      }
    }
  }
  if (answer.succeeded()) return ZYRA_OK;
  restore_pair_after_failed_start();
  return answer;
}

// No stop follows a failed start: what a back-focus calibration changed goes back here, as the
// stop would put it back. Without a saved trigger source nothing was changed.
void viewmulti::restore_pair_after_failed_start() {
  if (!captures_alone()) return;
  if (m_savedTriggerSource != 0)
    prop_setvalue(prop_id::trigger_source, m_savedTriggerSource, 0, true).ignore();  // the start's failure counts
  m_savedTriggerSource = 0;
  m_state.clear(view_state::latest_unavailable);
  select_active_view(readable_int(m_properties, prop_index::active_view_index).value_or(0));
}

// A back-focus calibration runs the second camera alone on its internal trigger.
result viewmulti::start_second_camera_alone() {
  viewbase& first = subview(0);
  viewbase& second = subview(1);
  m_activeView = &second;
  second.m_companion = &first;
  first.m_companion = nullptr;
  for (subview_entry& entry : m_views) entry.subview->set_frameeventmode(0).ignore();   // a camera without modes
  if (const uint32_t type = m_datatype.load(); type != 0) set_datatype(type).ignore();  // a refusal keeps its own
  m_state.set(view_state::latest_unavailable);
  double source = 0;
  ZYRA_TRY(prop_getvalue(prop_id::trigger_source, source, 0, true));
  m_savedTriggerSource = static_cast<int32_t>(source);
  if (m_savedTriggerSource != propvalue::trigger_source::internal)
    ZYRA_TRY(prop_setvalue(prop_id::trigger_source, propvalue::trigger_source::internal, 0, true));
  return ZYRA_OK;
}

result viewmulti::stop_capture() {
  ++m_stopDepth;
  note_released();  // a camera waiting for the other's frame stops waiting
  const result answer = last_failure([](viewbase& view) { return view.stop_capture(); });
  if (has_subviewbuffers()) on_sharedframe_job();  // frames both cameras filled are out before the stop returns
  if (m_privateFrames) {
    // The cameras' last copy reports may still wake the worker: a frame it publishes after the stop
    // would land in the host's frames while the host reads them. A publication under way ends
    // before the stop does, a frame still being assembled is given up, and none is begun until
    // the next capture starts.
    sync_lock tables(m_tableMutex);
    m_assemblyStopped = true;
    if (m_pendingFrame != nullptr) abandon_pendingframe();
  }
  --m_stopDepth;
  if (const std::optional<int32_t> mode = m_startedCaptureMode; mode && *mode != propvalue::capture_mode::normal_data) {
    // ACTIVE VIEW INDEX as the host holds it now: it may have changed while the capture ran.
    select_active_view(readable_int(m_properties, prop_index::active_view_index).value_or(0));
    m_latestFrame.store(-1);
  }
  m_state.clear(view_state::latest_unavailable);
  m_eventMutex.unlock();  // a stop inside the frame events lets the other camera's events through
  return answer;
}

result viewmulti::run_bufferrecord() { return ZYRAERR_NOTIMPLEMENT; }

// Without a limit each camera waits once as it would alone: a camera whose stop was refused stays
// busy, and asking it again would never end.
result viewmulti::wait_capturestop(int32_t timeout_ms) {
  if (timeout_ms < 0) return last_failure([](viewbase& view) { return view.wait_capturestop(-1); });
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const result answer = last_failure([](viewbase& view) { return view.wait_capturestop(0); });
    if (answer.succeeded() || timeout_ms == 0) return answer;
    int64_t left = k_stopPollMs;
    if (timeout_ms > 0) {
      const auto passed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (passed >= timeout_ms) return answer;
      left = std::min<int64_t>(left, timeout_ms - passed);
    }
    sleep_ms(left);
  }
}

bool viewmulti::is_capturing() { return subview(0).is_capturing() || subview(1).is_capturing(); }
result viewmulti::check_ready(bool quiet) {
  return first_failure([quiet](viewbase& view) { return view.check_ready(quiet); });
}
bool viewmulti::is_usedbyother(int32_t key) { return subview(0).is_usedbyother(key) || subview(1).is_usedbyother(key); }
result viewmulti::get_capturestatus(int32_t& status, bool quiet) {
  return active_or_first().get_capturestatus(status, quiet);
}
result viewmulti::get_bufferframecount(int32_t& count) { return active_or_first().get_bufferframecount(count); }

// Locks of one camera's data need the camera that alone is active.
result viewmulti::lock_data(uint8_t*& frame, int32_t* row_bytes, int32_t index) {
  return m_activeView != nullptr ? m_activeView->lock_data(frame, row_bytes, index) : result{ZYRAERR_UNREACH};
}
result viewmulti::lock_bits(uint8_t*& frame, int32_t* row_bytes, int32_t index) {
  return m_activeView != nullptr ? m_activeView->lock_bits(frame, row_bytes, index) : result{ZYRAERR_UNREACH};
}
result viewmulti::unlock_data() {
  return m_activeView != nullptr ? m_activeView->unlock_data() : result{ZYRAERR_UNREACH};
}
result viewmulti::unlock_bits() {
  return m_activeView != nullptr ? m_activeView->unlock_bits() : result{ZYRAERR_UNREACH};
}

result viewmulti::prepare_firetrigger() {
  return first_failure([](viewbase& view) { return view.prepare_firetrigger(); });
}

result viewmulti::fire_trigger(int32_t mode, int32_t argument) {
  if (argument != 0) return argument < 0 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  if (m_activeView != nullptr) {
    m_views[static_cast<size_t>(active_subview_index())].counters.trigger_fired = 1;
    const result fired = m_activeView->fire_trigger(k_triggerLeader, 0);
    if (fired.succeeded() && this->mode() == combine_mode::private_frames_rows)
      for (subview_entry& entry : m_views)
        if (entry.subview.get() != m_activeView) entry.subview->fire_trigger(k_triggerFollower, 0).ignore();
    return fired;
  }
  if (this->mode() == combine_mode::two_streams && trigger_is(propvalue::trigger_source::software) &&
      is_triggermode_start()) {
    wait_blanking().ignore();  // an unreadable blanking waits the least
    for (size_t index = m_views.size(); index-- > 0;) {
      m_views[index].subview->fire_trigger(k_triggerFollower, 0).ignore();  // each camera fires as it can
      m_views[index].subview->send_acquisitioncommand(k_acquireNow).ignore();
    }
    return ZYRA_OK;
  }
  if (m_triggerViaFirst && !subview(0).is_softtriggersync_on()) {
    if (this->mode() == combine_mode::two_streams)
      for (size_t index = 1; index < m_views.size(); ++index)
        m_views[index].subview->fire_trigger(k_triggerFollower, 0).ignore();  // the first camera's answer counts
    return subview(0).fire_trigger(mode, 0);
  }
  return first_failure([mode](viewbase& view) { return view.fire_trigger(mode, 0); });
}

// Waits TIMING MIN TRIGGER BLANKING, to the next whole millisecond, and a millisecond more.
result viewmulti::wait_blanking() {
  double blanking = 0;
  const result read = prop_getvalue(prop_id::timing_min_trigger_blanking, blanking, 0, true);
  const double seconds = read.succeeded() ? blanking : 0;
  sleep_ms(static_cast<int64_t>(std::ceil(seconds * 1000)) + 1);
  return read;
}

double viewmulti::get_frameperiod() {
  double period = std::max(subview(0).get_frameperiod(), subview(1).get_frameperiod());
  if (mode() == combine_mode::two_streams && trigger_is(propvalue::trigger_source::software) &&
      is_triggermode_start()) {
    double interval = 0;
    if (subview(0).get_frameinterval(interval).succeeded()) period += interval / 2 + 0.0001;
  }
  return period;
}

int32_t viewmulti::get_extraframes() {
  constexpr int32_t k_sharedExtraFrames = 10;
  return has_subviewbuffers() ? k_sharedExtraFrames : 0;
}
bool viewmulti::keeps_frames_indevice() { return m_activeView != nullptr && m_activeView->keeps_frames_indevice(); }
bool viewmulti::supports_userbuffers() { return m_activeView != nullptr && m_activeView->supports_userbuffers(); }
bool viewmulti::is_primarybuffer_mode() {
  return m_activeView != nullptr ? m_activeView->is_primarybuffer_mode() : m_privateFrames != nullptr;
}
bool viewmulti::has_subviewbuffers() { return mode() == combine_mode::shared_frames; }

void viewmulti::queue_framecopy() {
  if (m_activeView != nullptr) m_activeView->queue_framecopy();
}
result viewmulti::process_readyframes(bool& done) {
  if (m_activeView != nullptr) return m_activeView->process_readyframes(done);
  done = false;
  return ZYRA_OK;
}
void viewmulti::flush_framecopy() {
  for (subview_entry& entry : m_views) entry.subview->flush_framecopy();
}

result viewmulti::suspend_acquisition(int32_t step) {
  return last_to_first([step](viewbase& view) { return view.suspend_acquisition(step); });
}
result viewmulti::resume_acquisition(int32_t step) {
  return last_to_first([step](viewbase& view) { return view.resume_acquisition(step); });
}

bool viewmulti::is_frameproc_active(int32_t code) {
  return subview(0).is_frameproc_active(code) && subview(1).is_frameproc_active(code);
}
// One correction for both images, so both cameras must hold the same kernel, level, kind and weights.
result viewmulti::get_frameproc_params(int32_t code, frameproc_params& params) {
  const result first = subview(0).get_frameproc_params(code, params);
  if (first.code() <= 0) return first;
  for (size_t index = 1; index < m_views.size(); ++index) {
    frameproc_params other{};
    if (m_views[index].subview->get_frameproc_params(code, other).code() <= 0 || !same_frameproc(params, other))
      return ZYRAERR_NONE;
  }
  return ZYRA_OK;
}
result viewmulti::set_readoutspeed(int32_t speed) {
  return last_failure([speed](viewbase& view) { return view.set_readoutspeed(speed); });
}

}  // namespace zyra
