// Capture control of the camera object: the older precapture and capture calls, start in its
// forms, the stop that host, close and view share, software triggers with the lost-frame watchdog,
// buffer recording, and the emulation thread that fires the trigger a view emulates.
//
// A start raises the process priority class (through the counted guard that all cameras share) and
// the timer resolution; every way out of a stop or a failed start gives back exactly what this
// camera took.
#include "base/api_trace.h"
#include "module/camera_object.h"
#include "module/capture_guards.h"
#include "module/emulation_thread.h"
#include "module/wait_set.h"
#include "platform/time.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

constexpr uint32_t timer_resolution_ms = 1;
constexpr int32_t sequence_frames = -1;
constexpr double trigger_timer_margin_s = 0.001;

// Trigger modes handed to the view.
constexpr int32_t host_trigger = 0;
constexpr int32_t internal_trigger = 1;
constexpr int32_t emulated_host_trigger = 5;
// A view's answer that the trigger went out but no frame is to be watched for.
constexpr int32_t trigger_unwatched = 3;

}  // namespace

// ---- The capture mutex ----

zyraview::capture_hold::capture_hold(zyraview& camera, bool is_stop) : m_camera(camera), m_isStop(is_stop) {
  m_camera.m_captureExclusion.enter();
}

zyraview::capture_hold::~capture_hold() {
  if (const std::optional<uint32_t> deferred = m_camera.m_captureExclusion.leave(m_isStop))
    m_camera.stop_capture_internal(true, *deferred).ignore();  // nobody waits for a deferred stop's answer
}

// ---- Emulation thread ----

void zyraview::start_emulation_thread(bool highest) {
  if (!m_view->needs_emulationthread() || m_view->suppresses_emulation() || m_threadInternalEmulation) return;
  auto thread = std::make_unique<qThreadInternalEmulation>(*this);
  if (!thread->start()) return;
  if (highest) thread->set_priority(qthread_priority::time_critical);
  m_threadInternalEmulation = std::move(thread);
}

bool zyraview::stop_emulation_thread(bool force) {
  if (!m_threadInternalEmulation) return false;
  bool forced = false;
  m_threadInternalEmulation->stop(&forced, force);
  m_threadInternalEmulation.reset();
  return forced;
}

void zyraview::signal_emulation_thread() {
  if (m_threadInternalEmulation) m_threadInternalEmulation->signal(0);
}

// ---- Older calls ----

result zyraview::precapture(int32_t mode) {
  int32_t status = 0;
  ZYRA_TRY(m_view->get_capturestatus(status, false));
  if (status == static_cast<int32_t>(capture_status::busy) || status == static_cast<int32_t>(capture_status::ready))
    return ZYRAERR_NOTSTABLE;
  ZYRA_TRY(m_view->setup_capture(mode, -1));
  m_precapture = true;
  m_precaptureMode = mode;
  return ZYRA_OK;
}

result zyraview::capture() { return start_capture_checked(m_precaptureMode != 0 ? sequence_frames : m_frameCount); }

result zyraview::start_capture_checked(int32_t frames) {
  if (m_view->needs_prepare_eachstart()) {
    capture_hold hold(*this, false);
    ZYRA_TRY(save_buffer_setup(m_sequence ? 1 : 0));
  }
  return start_capture(frames);
}

// The buffers are made again for the new mode under the capture mutex, after the status check
// that waits at the idle gate; the start then checks again under the mutex.
result zyraview::start_capture_mode(bool sequence) {
  if (m_view->needs_prepare_eachstart() || m_sequence != sequence) {
    ZYRA_TRY(check_ready_to_start());
    capture_hold hold(*this, false);
    ZYRA_TRY(check_still_ready());
    if (m_view->needs_prepare_eachstart() || m_sequence != sequence) ZYRA_TRY(save_buffer_setup(sequence ? 1 : 0));
  }
  return start_capture(sequence ? sequence_frames : m_frameCount);
}

// ---- Buffer setup across a change of capture mode ----

void zyraview::remember_buffer_setup() {
  m_savedBufferMode = m_bufferMode;
  m_savedSequence = m_sequence;
  m_savedFrameCount = m_frameCount;
  m_savedUserBuffers.clear();
  if (m_bufferMode == buffer_mode::host_copy || m_bufferMode == buffer_mode::host_direct)
    m_savedUserBuffers = m_userBuffers;
}

result zyraview::bring_back_buffers() {
  if (m_savedBufferMode == buffer_mode::host_copy || m_savedBufferMode == buffer_mode::host_direct) {
    const auto bytes = static_cast<int32_t>(m_savedUserBuffers.size() * sizeof(uint8_t*));
    return attach_buffers(m_savedUserBuffers.data(), bytes, 0);
  }
  return alloc_frames(m_savedFrameCount);
}

bool zyraview::is_copy_mode() const {
  return m_bufferMode == buffer_mode::host_copy || m_bufferMode == buffer_mode::module_copy;
}

// A camera that records prepares again at every start. The frames it brings back are mostly of
// the layout it released, and they take the same memory again: fresh memory would cost the whole
// ring's page faults at every start of a recording.
result zyraview::save_buffer_setup(int32_t mode) {
  keep_buffer_memory(true);
  const result rebuilt = rebuild_buffers(mode);
  keep_buffer_memory(false);
  return rebuilt;
}

result zyraview::rebuild_buffers(int32_t mode) {
  // As before a capture in the view's own layout: the host's buffers are the ones remembered.
  if (m_reconfigured && restore_buffer_setup().code() != ZYRA_OK) return ZYRAERR_NOTREADY;
  remember_buffer_setup();
  ZYRA_TRY(release_buffers(0));
  ZYRA_TRY(precapture(mode));
  ZYRA_TRY(bring_back_buffers());
  if (m_view->is_record_alive()) ZYRA_TRY(m_view->start_recording(is_copy_mode()));
  return ZYRA_OK;
}

void zyraview::keep_buffer_memory(bool keep) {
  m_destFrames.keep_blocks(keep);
  m_conversionPool.keep_block(keep);
}

result zyraview::restore_buffer_setup() {
  if (!m_reconfigured) return ZYRA_OK;
  m_reconfigured = false;
  free_frames().ignore();  // the capture's single frame; the host's buffers come back below
  if (!m_view->undo_capturereconfig().succeeded()) return ZYRAERR_NONE;
  return bring_back_buffers().succeeded() ? result{ZYRA_OK} : result{ZYRAERR_NONE};
}

// A view that captures in another layout gets a single module frame; the host's buffers wait.
result zyraview::reconfigure_for_capture() {
  if (!m_view->needs_capturereconfig()) {
    restore_buffer_setup().ignore();  // without the reconfiguration the host's buffers are as they were
    return ZYRA_OK;
  }
  // The capture before may have left its own reconfiguration: the host's buffers come back first, so
  // that they, not that capture's single frame, are set aside again.
  if (m_reconfigured && restore_buffer_setup().code() != ZYRA_OK) return ZYRAERR_NOTREADY;
  remember_buffer_setup();
  const bool host_buffers = m_bufferMode == buffer_mode::host_copy || m_bufferMode == buffer_mode::host_direct;
  ZYRA_TRY(host_buffers ? release_userbuffers() : free_frames());
  if (!m_view->apply_capturereconfig().succeeded()) {
    bring_back_buffers().ignore();  // the refusal is the answer
    return ZYRAERR_NOTREADY;
  }
  m_reconfigured = true;
  if (const result single = alloc_frames(1); single.failed()) {
    restore_buffer_setup().ignore();  // the allocation's failure is the answer
    return single;
  }
  return ZYRA_OK;
}

// ---- Start ----

// A capture starts from ready: buffers exist and nothing runs.
result zyraview::check_ready_to_start() {
  int32_t status = 0;
  ZYRA_TRY(get_status(status, 0));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status != static_cast<int32_t>(capture_status::ready)) return ZYRAERR_NOTREADY;
  return ZYRA_OK;
}

// Under the capture mutex, without waiting at the idle gate: buffers exist and nothing runs.
result zyraview::check_still_ready() {
  if (m_bufferMode == buffer_mode::none) return ZYRAERR_NOTREADY;
  int32_t status = 0;
  ZYRA_TRY(m_view->get_capturestatus(status, false));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  return ZYRA_OK;
}

void zyraview::raise_capture_state() {
  if (platform::begin_timer_resolution(timer_resolution_ms)) m_timerPeriods.fetch_add(1, std::memory_order_acq_rel);
  if (!m_view->is_keeppriority() && !m_tookPriority.load(std::memory_order_acquire))
    m_tookPriority.store(capture_priority::raise(), std::memory_order_release);
}

// A host stop that finds another stop running restores as well; each raise goes back once.
void zyraview::restore_capture_state() {
  if (m_tookPriority.exchange(false, std::memory_order_acq_rel)) capture_priority::give_back();
  for (int32_t periods = m_timerPeriods.load(std::memory_order_acquire); periods > 0;) {
    if (m_timerPeriods.compare_exchange_weak(periods, periods - 1, std::memory_order_acq_rel)) {
      platform::end_timer_resolution(timer_resolution_ms);
      break;
    }
  }
}

// Every capture transition takes the capture mutex before the blocking-call guard, so that a
// start and a host's stop never hold one each while they wait for the other.
result zyraview::start_capture(int32_t frames) {
  ZYRA_TRY(check_ready_to_start());

  // The status check above waits at the idle gate, so it runs before the capture mutex. Under the
  // mutex the view's own state is asked again: another start, or a free, may have come between.
  capture_hold hold(*this, false);
  apiblock_scope guard(m_apiBlock);
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  ZYRA_TRY(check_still_ready());
  // An ended capture is wound up before its buffers are set aside for this one.
  wind_up_ended_capture();
  ZYRA_TRY(reconfigure_for_capture());

  double interval = 0;
  m_view->get_emulationinterval(interval).ignore();  // no interval: frames are not emulated
  reset_waits(interval);
  m_view->reset_latestframe();
  m_view->reset_latestdataframe();
  m_destFrames.clear_shared_entries();  // no part of the capture before is published in this one
  ZYRA_TRY(m_view->setup_captureformat(frames));

  raise_capture_state();
  m_sequence = frames < 1;
  m_captureNumber.fetch_add(1, std::memory_order_acq_rel);
  result started = m_view->start_capture(frames);
  if (started.succeeded()) {
    started = m_view->start_capture_hook(frames);
    if (started.failed()) {
      m_view->stop_capture().ignore();  // the hook's failure is the answer
      m_view->stop_capture_hook(0).ignore();
      m_view->wait_capturestop(-1).ignore();
    }
  }
  if (started.failed()) {
    restore_capture_state();
    m_stoppedCapture.store(m_captureNumber.load(std::memory_order_acquire), std::memory_order_release);
    return started;
  }
  if (m_view->is_internaltrigger_emulated() && !m_view->suppresses_emulation()) {
    m_view->update_frametiming();
    arm_watchdog(m_view->get_frameperiod());
  }
  return ZYRA_OK;
}

// ---- Stop ----

result zyraview::stop_capture() { return stop_capture_internal(false); }

result zyraview::stop_capture_internal(bool internal, uint32_t capture) {
  if (internal) {
    const uint32_t tag = capture != 0 ? capture : m_captureNumber.load(std::memory_order_acquire);
    if (!m_captureExclusion.try_enter_internal_stop(tag)) return ZYRA_OK;
  } else {
    m_view->prepare_stopcapture().ignore();  // a stop goes on whatever the view prepares
    // A host's stop waits for the holder (a buffer operation, or a snap's own stop on the copy
    // worker), so that one stop at a time winds a capture up and none meets workers being made.
    m_captureExclusion.enter();
  }
  // A start counts its capture under the capture mutex, so the capture that runs is known here. A
  // stop for a capture that has been wound up already (a start ran it, then failed) is done.
  if (internal && capture != 0 && is_wound_up(capture)) {
    settle_ended_stop();
    if (const std::optional<uint32_t> deferred = m_captureExclusion.leave(false))
      stop_capture_internal(true, *deferred).ignore();  // nobody waits for a deferred stop's answer
    return ZYRA_OK;
  }
  result answer = ZYRA_OK;
  {
    apiblock_scope guard(m_apiBlock);
    answer = stop_under_guard(internal);
    // This is a stop: whatever stop was left for the holder has just been done.
    m_captureExclusion.leave(true).reset();
  }
  return answer;
}

// The capture this stop was for has been followed by another, and every start first runs the
// stop of the capture it follows (see `wind_up_ended_capture`): the view, its workers, the
// priority class and the timer period are wound up already. Only the idle gate may have been
// closed again by that capture's late end; it opens, unless the capture running now has closed it
// for a stop of its own.
void zyraview::settle_ended_stop() {
  const uint32_t running = m_captureNumber.load(std::memory_order_acquire);
  if (m_gateClosedBy.load(std::memory_order_acquire) != running || is_wound_up(running)) m_idleGate.set();
}

bool zyraview::is_wound_up(uint32_t capture) const {
  return capture != m_captureNumber.load(std::memory_order_acquire) ||
         capture == m_stoppedCapture.load(std::memory_order_acquire);
}

// Under the capture mutex and the blocking-call guard. The view has ended the capture before (it
// is not busy), but the stop that follows its end has not run: it comes from the view's threads,
// which cannot take the mutex while the start holds it. The start runs that stop before its own
// capture exists, so that it cannot reach the new capture, and what the ended one raised goes
// back before the start raises it again.
void zyraview::wind_up_ended_capture() {
  if (m_captureNumber.load(std::memory_order_acquire) == m_stoppedCapture.load(std::memory_order_acquire)) return;
  stop_under_guard(true).ignore();  // the ended capture's stop answers nobody
}

result zyraview::stop_under_guard(bool internal) {
  if (m_view->is_usedbyother(0)) {
    m_idleGate.set();
    return ZYRAERR_ALREADYUSED;
  }
  m_idleGate.reset();
  result answer = m_view->stop_capture();
  if (const result hook = m_view->stop_capture_hook(internal ? 1 : 0); hook.failed() && answer.succeeded())
    answer = hook;
  m_view->flush_framecopy();
  if (!internal || m_view->needs_releaseonstop()) {
    if (const result stopped = m_view->wait_capturestop(-1); stopped.failed() && answer.succeeded()) answer = stopped;
  }
  finish_stopped_capture();
  m_stoppedCapture.store(m_captureNumber.load(std::memory_order_acquire), std::memory_order_release);
  m_idleGate.set();
  restore_capture_state();
  return answer;
}

void zyraview::finish_stopped_capture() {
  if (m_view->has_pendingframes()) {
    // The view hands over its last frames; status queries may look in meanwhile.
    m_idleGate.set();
    m_view->finish_capture().ignore();  // what was delivered stays delivered
    m_idleGate.reset();
  } else {
    m_view->finish_capture().ignore();
  }
  m_view->cleanup_capture().ignore();      // nothing more to undo for this capture
  m_view->stop_recording(false).ignore();  // the record file is closed by its own writer
  m_bufferRecording = false;
}

// ---- Software trigger ----

bool zyraview::accepts_software_trigger(bool internal) {
  return m_view->is_triggersource_software() || (internal && m_view->is_internaltrigger_emulated()) ||
         m_view->is_grabbertrigger() || m_view->is_masterpulse_software() || m_view->uses_firetrigger_emulation();
}

result zyraview::fire_trigger(bool internal, int32_t argument) {
  if (!is_capturing()) return ZYRAERR_NOTBUSY;
  if (!accepts_software_trigger(internal)) return ZYRAERR_NOTSUPPORT;
  if (m_view->is_firetrigger_busy() || !m_triggerMutex.try_lock()) return ZYRAERR_BUSY;
  const counted_change trigger(*m_view);  // the emulation thread fires outside any request
  const result answer = fire_trigger_locked(internal, argument);
  m_triggerMutex.unlock();
  return answer;
}

result zyraview::fire_trigger_locked(bool internal, int32_t argument) {
  if (m_view->prepare_firetrigger().succeeded() && m_view->is_capturing())
    apitrace_event(this, m_view->m_triggerTraceCode);
  m_view->update_frametiming();
  double period = m_view->get_frameperiod();
  std::optional<watchdog_indices> remembered;
  if (m_view->needs_triggertimer()) {
    if (period > 0) {
      period += trigger_timer_margin_s;
      remembered = remember_watchdog();
    }
    arm_watchdog(period);
  }
  const int32_t mode =
      internal ? internal_trigger : (m_view->uses_firetrigger_emulation() ? emulated_host_trigger : host_trigger);
  const result answer = m_view->fire_trigger(mode, argument);
  if (answer.code() == trigger_unwatched || answer.code() < ZYRA_OK) {
    if (remembered) restore_watchdog(*remembered);
    return answer.code() == trigger_unwatched ? result{ZYRA_OK} : answer;
  }
  if (!m_view->is_grabbertrigger() && !m_view->is_masterpulse_software() && !m_view->needs_triggertimer())
    arm_watchdog(period);
  return answer;
}

// ---- Buffer recording ----

// A buffer recording is a capture of its own: it is counted like a start's, so that its worker's
// stop is told from a later capture's and a start winds it up when that stop has not run.
result zyraview::resume_capture() {
  if (m_view->get_latestframe(false) < 0) return ZYRAERR_NOFRAMETORECORD;
  if (m_view->is_record_alive()) ZYRA_TRY(m_view->start_recording(is_copy_mode()));
  ZYRA_TRY(check_ready_to_start());

  capture_hold hold(*this, false);
  apiblock_scope guard(m_apiBlock);
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  ZYRA_TRY(check_still_ready());
  // As for a start: the capture that ended before is wound up before the recording counts its own,
  // or that capture's stop, left to this hold, would find a later capture and do nothing.
  wind_up_ended_capture();
  reset_waits(0);
  m_captureNumber.fetch_add(1, std::memory_order_acq_rel);
  result running = m_view->start_bufferrecord();
  // Raised before the worker runs: the file may report its first frame at once.
  if (running.succeeded()) {
    m_bufferRecording = true;
    running = m_view->run_bufferrecord();
  }
  if (running.failed()) {
    m_bufferRecording = false;
    m_stoppedCapture.store(m_captureNumber.load(std::memory_order_acquire), std::memory_order_release);
  }
  return running;
}

}  // namespace zyra
