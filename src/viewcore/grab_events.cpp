// The grabber's capture events turned into the camera object's view events, and the status
// questions that the camera object asks around a capture.
#include "viewcore/grab_events.h"

#include <algorithm>
#include <array>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "frames/frame_layout.h"
#include "viewcore/capture_workers.h"
#include "viewcore/grab_view.h"
#include "viewcore/stamp_decoding.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// What the high 16 bits of a reported event word carry.
enum class event_argument { none, argument };

struct event_row {
  uint32_t grabber_event;
  view_event code;
  event_argument high_bits;
};

// The grabber events that reach the camera object one for one. Frame events, device frame events and
// FIFO overflows have rules of their own.
constexpr std::array<event_row, 13> forwarded_events = {{
    {GRABEVENT_0008, view_event::grabber_event5, event_argument::none},
    {GRABEVENT_CAPTUREERROR, view_event::capture_error, event_argument::none},
    {GRABEVENT_FRAMETRANSFERRED, view_event::frame_transferred, event_argument::none},
    {GRABEVENT_TRANSFERERROR, view_event::capture_error_12, event_argument::none},
    {GRABEVENT_0400, view_event::grabber_event16, event_argument::none},
    {GRABEVENT_RELEASEWAITS, view_event::stop_internal, event_argument::none},
    {GRABEVENT_FRAMEREADY, view_event::frames_copied, event_argument::argument},
    {GRABEVENT_DATAREADY, view_event::data_ready, event_argument::none},
    {GRABEVENT_ERROR_4000, view_event::capture_error_29, event_argument::none},
    {GRABEVENT_ERROR_8000, view_event::capture_error_30, event_argument::none},
    {GRABEVENT_10000, view_event::event_10000, event_argument::none},
    {GRABEVENT_20000, view_event::event_20000, event_argument::argument},
    {GRABEVENT_CONNECTIONLOST, view_event::connection_lost, event_argument::none},
}};

uint32_t event_word(view_event code, int32_t argument) {
  return make_view_event(code, static_cast<uint16_t>(argument & 0xFFFF));
}

// The connection states that the grabber reports.
constexpr int32_t connection_lost_state = 1;

bool passes_connection_fault(result code) {
  return code == ZYRAERR_TEMPERATURETROUBLE || code == ZYRAERR_CONNECTIONFAULT || code == ZYRAERR_NOCONNECTION;
}

// Capture status words of `get_capturestatus`.
constexpr int32_t status_busy = 1;
constexpr int32_t status_ready = 2;
constexpr int32_t status_not_ready = 3;
constexpr int32_t status_not_set_up = 4;

}  // namespace

int32_t grabber_event_entry(void* context, int32_t event, int32_t argument, double value) {
  const auto* registered = static_cast<const grab_event_context*>(context);
  if (registered == nullptr || registered->view == nullptr) return 0;
  const auto kind = static_cast<uint32_t>(event);
  viewgrab& view = *registered->view;
  if (view.accepts_grabber_event(kind, registered->capture.load(std::memory_order_acquire)))
    view.on_grabber_event(kind, argument, value);
  return 0;
}

// ---- Which capture an event belongs to ----

void* viewgrab::current_event_context() {
  const uint32_t capture = m_eventCapture.load(std::memory_order_acquire);
  if (capture == 0) return &m_eventContexts[0];
  return &m_eventContexts[1 + capture % (event_context_count - 1)];
}

// The new capture's number goes into its context, and becomes the one whose frame events publish,
// before its setup restarts the frame index ring: a stopped capture's frame event that the grabber
// brings while the next one is set up lands in no ring of the new capture.
void viewgrab::begin_capture_events() {
  uint32_t capture = m_eventCapture.load(std::memory_order_acquire) + 1;
  if (capture == 0) capture = 1;  // 0 stays the open registration's
  m_eventContexts[1 + capture % (event_context_count - 1)].capture.store(capture, std::memory_order_release);
  m_eventCapture.store(capture, std::memory_order_release);
}

// The grabber has the context before it starts: the capture's first frame may come at once. A
// start that no setup began numbers its capture here.
void viewgrab::register_capture_events() {
  if (m_eventCapture.load(std::memory_order_acquire) == m_registeredCapture) begin_capture_events();
  m_registeredCapture = m_eventCapture.load(std::memory_order_acquire);
  m_grabber->set_event_callback(grabber_event_entry, current_event_context())
      .ignore();  // a bridge without events still captures
}

// A frame's own events (its exposure end, its transfer, the frame itself and its arrival in the
// host's memory) are the capture's that raised them; the others, errors and the connection among
// them, concern the camera as it is now.
bool viewgrab::accepts_grabber_event(uint32_t kind, uint32_t capture) const {
  const bool frame_event = kind == GRABEVENT_FRAME || kind == GRABEVENT_EXPOSUREEND ||
                           kind == GRABEVENT_FRAMETRANSFERRED || kind == GRABEVENT_FRAMEREADY;
  return !frame_event || capture == 0 || capture == m_eventCapture.load(std::memory_order_acquire);
}

void viewgrab::on_grabber_event(uint32_t event, int32_t argument, double value) {
  if (m_owner == nullptr) return;
  switch (event) {
    case GRABEVENT_FRAME:
      return report_frame_event(argument, value);
    case GRABEVENT_EXPOSUREEND:
      if (m_viewFlags.has(grab_view_flag::device_frame_events)) return on_device_frame_event(argument);
      return m_owner->on_view_event(event_word(view_event::exposure_end, argument), value);
    case GRABEVENT_FIFO_OVERFLOW:
      m_owner->on_view_event(event_word(view_event::grabber_event4, 0), value);
      if (m_event4IsError) m_owner->on_view_event(event_word(view_event::capture_error, 0), value);
      return;
    default:
      break;
  }
  const auto row = std::find_if(forwarded_events.begin(), forwarded_events.end(),
                                [event](const event_row& r) { return r.grabber_event == event; });
  if (row == forwarded_events.end()) return;
  m_owner->on_view_event(event_word(row->code, row->high_bits == event_argument::argument ? argument : 0), value);
}

void viewgrab::report_frame_event(int32_t argument, double value) {
  if (m_frameEventKind == frame_event_kind::plain)
    return m_owner->on_view_event(event_word(view_event::frames_captured, argument), value);
  if (m_frameEventKind != frame_event_kind::counter) return;
  m_owner->on_view_event(event_word(view_event::frame_counter, track_frame_counter(argument)), value);
}

// Fills the entry of the next ready frame; answers what the event reports in its high bits. A
// release or an attach may resize the entries meanwhile: the buffer count and the entry are taken
// under their lock, where the entry is written.
int32_t viewgrab::track_frame_counter(int32_t argument) {
  int32_t frame = 0;
  int32_t buffer = 0;
  const bool tracking = m_frameTracking.has(frame_tracking::counters_in_frames);
  if (!get_nextgrabberframe(frame, buffer) || buffer < 0) return tracking ? 0 : argument;
  {
    const std::lock_guard held(m_frameEntryLock);
    if (m_bufferCount < 1) return tracking ? 0 : argument;
  }
  if (!tracking) {
    if (m_parentView != nullptr) store_frame_index(buffer, buffer);
    return argument;
  }
  if (m_stampMode == static_cast<int32_t>(stamp_byte_order::big_endian)) {
    const uint8_t* data = get_device_frame(buffer);
    const std::span<const uint8_t> block =
        data != nullptr ? std::span<const uint8_t>(data, stamp_block_bytes) : std::span<const uint8_t>{};
    const decoded_stamp stamp =
        parse_embedded_framestamp(block, 0, stamp_byte_order::big_endian).value_or(decoded_stamp{});
    const std::lock_guard held(m_frameEntryLock);
    if (frame_entry* entry = locked_frame_entry(buffer); entry != nullptr)
      *entry = {.buffer = buffer,
                .first_value = stamp.value_a,
                .stamp = static_cast<int32_t>(stamp.counter),
                .value_b = stamp.value_b,
                .taken = 0};
    return 0;
  }
  const int32_t counter = decode_buffer_counter(buffer);
  {
    const std::lock_guard held(m_frameEntryLock);
    if (frame_entry* entry = locked_frame_entry(buffer); entry != nullptr) {
      entry->buffer = buffer;
      entry->first_value = counter;
      entry->taken = 0;
    }
  }
  if (m_parentView != nullptr) store_frame_index(buffer, counter);
  return counter;
}

void viewgrab::store_frame_index(int32_t buffer, int32_t value) {
  if (m_frameIndexRingSize < 1) return;
  const size_t slot = static_cast<size_t>(buffer % m_frameIndexRingSize);
  put_frameindex(slot, value);
}

// ---- Driver hooks of the device frame path: a grabber without a device frame ring has nothing to do ----

void viewgrab::on_device_frame_event(int32_t) {}
void viewgrab::parse_frame_metadata(int32_t) {}
void viewgrab::read_frame_devicestamp(int32_t, const uint8_t*) {}
void viewgrab::parse_device_description(const char*) {}
void viewgrab::update_exposure_limits() {}
bool viewgrab::has_device_frame_ring() { return false; }
uint8_t* viewgrab::get_device_frame(int32_t) { return nullptr; }
void viewgrab::catch_up_devicestamps(int64_t) {}
void viewgrab::set_devicebuffer_framecount(int32_t) {}
result viewgrab::prepare_device_stamps() { return ZYRA_OK; }

// ---- Readiness and status ----

result viewgrab::check_ready(bool quiet) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  int32_t state = 0;
  const result asked = m_grabber->get_connection_state(&state);
  if (!quiet) {
    if (asked.failed() && passes_connection_fault(asked)) return asked;
    if (asked.succeeded() && state == connection_lost_state) return ZYRAERR_NOCONNECTION;
  }
  return m_grabber->check_ready();
}

result viewgrab::get_capturestatus(int32_t& status, bool quiet) {
  if (is_capturing()) {
    if (!m_optionBits.has(view_option_bit::no_connection_check) && !quiet && m_grabber != nullptr) {
      int32_t state = 0;
      const result asked = m_grabber->get_connection_state(&state);
      if (asked == ZYRAERR_NOCONNECTION || asked == ZYRAERR_TEMPERATURETROUBLE) return asked;
      if (asked.succeeded() && state == connection_lost_state) return ZYRAERR_NOCONNECTION;
    }
    status = status_busy;
    return ZYRA_OK;
  }
  const result ready = check_ready(quiet);
  if (ready.succeeded()) {
    status = status_ready;
    return ZYRA_OK;
  }
  if (ready != ZYRAERR_NOTREADY && !quiet) return ready;
  status = m_captureSetUp ? status_not_ready : status_not_set_up;
  return ZYRA_OK;
}

result viewgrab::wait_capturestop(int32_t timeout_ms) {
  (void)timeout_ms;  // the grabber waits as long as it needs
  if (m_grabber == nullptr) return ZYRA_OK;
  ZYRA_TRY(m_grabber->wait_capturestop());
  return m_grabber->get_capture_busy() != 0 ? ZYRAERR_BUSY : ZYRA_OK;
}

bool viewgrab::is_bufferrecord_running() const {
  return thread.BufRecord != nullptr && thread.BufRecord->is_recording();
}

bool viewgrab::is_capturing() {
  if (is_bufferrecord_running()) return true;
  if (m_softTrigger != 0 && m_softTriggerTarget != 0 && m_softTriggerArmed != 0 && m_softTriggerDone == 0) return true;
  return m_grabber != nullptr && m_grabber->get_capture_busy() != 0;
}

bool viewgrab::is_usedbyother(int32_t key) {
  (void)key;  // the grabber tells users apart by their view
  return m_grabber != nullptr && m_grabber->is_usedbyother(reinterpret_cast<uint64_t>(this)) != 0;
}

bool viewgrab::has_missingframe_trouble() { return m_grabber != nullptr && m_grabber->has_missingframe_trouble() != 0; }

int32_t viewgrab::query_grabberstate() { return m_grabber != nullptr ? m_grabber->query_grabberstate() : 0; }

result viewgrab::get_bufferframecount(int32_t& count) {
  if (m_bufferCount < 1) return ZYRAERR_NOTREADY;
  count = m_bufferCount;
  return ZYRA_OK;
}

result viewgrab::verify_device() { return ZYRA_OK; }

int32_t viewgrab::get_frameeventmode() {
  int32_t mode = 0;
  if (m_grabber == nullptr || m_grabber->get_frameeventmode(&mode).failed()) return 0;
  return mode;
}

bool viewgrab::has_pendingframes() { return m_frameBuffers != nullptr && m_frameBuffers->has_delayed(); }

bool viewgrab::needs_releaseonstop() {
  if (m_grabber != nullptr && m_grabber->needs_release() != 0) return false;
  return has_pendingframes() || m_releaseOnStop;
}

result viewgrab::set_captureflag(bool on) {
  m_captureStateFlags.set(capture_state_flag::interframe_always, on);
  return ZYRA_OK;
}

// Acquisition commands of the grabber: two have requests of their own.
result viewgrab::send_acquisitioncommand(int32_t code) {
  constexpr int32_t acquisition_256 = 256;
  constexpr int32_t acquisition_512 = 512;
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  if (code == acquisition_256) return m_grabber->send_acquisition_256();
  if (code == acquisition_512) return m_grabber->send_acquisition_512();
  return m_grabber->set_acquisition_command(code);
}

// ---- Forwarded to the grab object ----

result viewgrab::prepare_close(bool final) {
  if (m_grabber != nullptr) (void)m_grabber->prepare_close(final ? prepare_close_extended : 0);
  return ZYRA_OK;
}

result viewgrab::lock_framerange(int64_t first, int64_t count) {
  return m_grabber != nullptr ? m_grabber->lock_framerange(first, count) : result{ZYRAERR_UNREACH};
}

result viewgrab::unlock_framerange(int64_t first, int64_t count) {
  return m_grabber != nullptr ? m_grabber->unlock_framerange(first, count) : result{ZYRAERR_UNREACH};
}

result viewgrab::suspend_acquisition(int32_t step) {
  return m_grabber != nullptr ? m_grabber->suspend_acquisition(step) : result{ZYRAERR_UNREACH};
}

result viewgrab::resume_acquisition(int32_t step) {
  (void)step;  // the grabber resumes whatever was suspended
  return m_grabber != nullptr ? m_grabber->resume_acquisition() : result{ZYRAERR_UNREACH};
}

result viewgrab::lock_data(uint8_t*& frame, int32_t* row_bytes, int32_t index) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  void* pointer = nullptr;
  const result locked = m_grabber->lock_data(index, &pointer, row_bytes);
  frame = static_cast<uint8_t*>(pointer);
  return locked;
}

result viewgrab::lock_bits(uint8_t*& frame, int32_t* row_bytes, int32_t index) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  void* pointer = nullptr;
  const result locked = m_grabber->lock_bits(index, &pointer, row_bytes);
  frame = static_cast<uint8_t*>(pointer);
  return locked;
}

result viewgrab::unlock_data() { return m_grabber != nullptr ? m_grabber->unlock_data() : result{ZYRAERR_UNREACH}; }

result viewgrab::unlock_bits() { return m_grabber != nullptr ? m_grabber->unlock_bits() : result{ZYRAERR_UNREACH}; }

// ---- The grabber's per-frame information ----

namespace {

// Grabber libraries deliver per-frame information from this build on (the fourth number of the
// driver version).
constexpr int32_t first_frameinfo_build = 5106;

// The numbers of a version text: each non-digit moves on to the next number.
std::array<int32_t, 4> version_numbers(const char* text) {
  std::array<int32_t, 4> numbers{};
  size_t at = 0;
  for (const char* c = text; c != nullptr && *c != '\0' && at < numbers.size(); ++c) {
    if (*c >= '0' && *c <= '9')
      numbers[at] = std::min(numbers[at], 100'000'000) * 10 + (*c - '0');
    else
      ++at;
  }
  return numbers;
}

}  // namespace

bool viewgrab::has_grabber_frameinfo() {
  if (version_numbers(m_textDriverVersion)[3] < first_frameinfo_build) return false;
  return m_grabber != nullptr && m_grabber->has_frameinfo() != 0;
}

bool viewgrab::is_grabber_frameinfo_extended() {
  return m_grabber != nullptr && m_grabber->is_frameinfo_extended() != 0;
}

stamp_kind viewgrab::get_frameinfo_kind() { return stamp_kind::host_counter; }

bool viewgrab::delay_frameevent(uint32_t event_word, double value, int32_t argument) {
  (void)event_word;
  (void)value;
  if (m_frameEventDelay == 0) return false;
  post_delayedevent(delayed_frame_event, m_frameEventDelay, argument);
  return true;
}

}  // namespace zyra
