#include "viewcore/grab_view.h"

#include <algorithm>
#include <cstring>

#include "base/api_trace.h"
#include "base/wire_block.h"
#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "frames/image_format.h"
#include "imageops/correction_pipeline.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/grab_events.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// Events the view offers every host: frame transferred, frame ready, capture end, capture stopped.
constexpr flags<host_event> k_baseEvents =
    host_event::frame_transferred | host_event::frame_ready | host_event::capture_end | host_event::capture_stopped;
// The further events of hosts at API level 400 and above.
constexpr flags<host_event> k_currentApiEvents = flags<host_event>::from_word(0x3700);
constexpr int32_t k_currentApiLevel = 400;

// Channel flag bits of the grabber.
constexpr int32_t k_channelExposureEnd = 0x2;
constexpr int32_t k_channelEvent10000 = 0x10000;
constexpr int32_t k_channelEvent20000 = 0x20000;

// Bit 0 of grabber item 0x4200A013.
constexpr int32_t k_item4200a013Bit = 0x1;
// Flag bits of the device pixel format that travel to the grabber.
constexpr uint32_t k_pixelFormatSentFlags = imageformat_copied_flags;

// A view sleeps this long at close when no other view uses its channel, so that the bridge lets go.
constexpr uint32_t k_closeSettleMs = 100;

// Readable, writable and written to a ready device: the array properties of line sensors.
constexpr flags<prop_attr> k_lineArrayAccess = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
// What each family of line arrays offers.
struct line_array_family {
  size_t count_index;
  size_t position_index;
  size_t size_index;
  int32_t elements;  // elements in the table
};
constexpr line_array_family k_multiLines{.count_index = prop_index::number_of_multiline,
                                         .position_index = prop_index::multiline_vpos,
                                         .size_index = prop_index::multiline_vsize,
                                         .elements = 512};
constexpr line_array_family k_selectedLines{.count_index = prop_index::number_of_selected_lines,
                                            .position_index = prop_index::selected_lines_vpos,
                                            .size_index = prop_index::selected_lines_vsize,
                                            .elements = 256};
constexpr int32_t k_selectedLinesCount = 16;
constexpr int32_t k_selectedLinesHeight = 256;

// The groups an output orientation changes: the image format, the output data and the subarray.
constexpr flags<prop_group> k_orientationGroups =
    prop_group::image_format | prop_group::output_data | prop_group::subarray;

// The text of the image-processing object's defect data, and how the object is asked for it.
constexpr int32_t k_defectPathText = 0x0400012D;
constexpr int32_t k_defectPathKind = 3;
constexpr int32_t k_currentDefectFile = 0;

// The private text request without a time-out of its own waits this long.
constexpr int32_t k_leastSerialTimeoutMs = 1;

// Offsets of the host's text queue block.
constexpr size_t k_queueText = 0;
constexpr size_t k_queueLength = 8;
constexpr int32_t k_queueBlockBytes = 12;

// The extended-parameter codes a driver may register, as single codes and ranges.
struct code_range {
  uint32_t first;
  uint32_t last;
};
constexpr code_range k_extendedCodes[] = {
    {.first = 0xC00181E1, .last = 0xC00181E2}, {.first = 0xC00181E5, .last = 0xC00181E5},
    {.first = 0xC00181E7, .last = 0xC00181EC}, {.first = 0xC00181EE, .last = 0xC00181EF},
    {.first = 0xC00281E3, .last = 0xC00281E3}, {.first = 0xC00281E5, .last = 0xC00281E7},
    {.first = 0xC00281EA, .last = 0xC00281EA}, {.first = 0xC00281ED, .last = 0xC00281ED},
    {.first = 0xC00381EB, .last = 0xC00381EB}, {.first = 0xC00001E5, .last = 0xC00001E5},
    {.first = 0x800001A5, .last = 0x800001A5},
};

bool is_extended_code(int32_t code) {
  const auto word = static_cast<uint32_t>(code);
  return std::any_of(std::begin(k_extendedCodes), std::end(k_extendedCodes),
                     [word](const code_range& range) { return word >= range.first && word <= range.last; });
}

void insert_sorted(std::vector<int32_t>& codes, int32_t code) {
  auto at = std::lower_bound(codes.begin(), codes.end(), code);
  if (at != codes.end() && *at == code) return;
  codes.insert(at, code);
}

// Stops a worker and says so in the trace when it had to be given up.
template <typename Worker>
void end_worker_thread(const std::unique_ptr<Worker>& worker, bool force, const char* label) {
  if (!worker) return;
  bool forced = false;
  worker->stop(&forced, force);
  if (forced) apitrace_printf(0, "%s @ viewgrab is forced to terminate.", label);
}

template <typename Worker>
void stop_worker(std::unique_ptr<Worker>& worker, bool force, const char* label) {
  end_worker_thread(worker, force, label);
  worker.reset();
}

void offer_line_array(property_table& table, const line_array_family& family, int32_t lines, int32_t height) {
  lines = std::clamp(lines, 0, family.elements);
  if (zyra_property* count = table.device(family.count_index)) {
    count->add_attribute(k_lineArrayAccess);
    count->change_attribute2(prop_attr2::array_count, {});
    count->set_range(1, lines, 1);
    count->set_value(1);
    count->set_default(1);
  }
  for (int32_t i = 0; i < lines; ++i) {
    const flags<prop_attr2> place = i == 0 ? prop_attr2::array_first : prop_attr2::array_further;
    const auto element = static_cast<size_t>(i);
    if (zyra_property* position = table.device(family.position_index + element)) {
      position->add_attribute(k_lineArrayAccess);
      position->change_attribute2(place, {});
      position->set_range(0, height - 1, 1);
    }
    if (zyra_property* size = table.device(family.size_index + element)) {
      size->add_attribute(k_lineArrayAccess);
      size->change_attribute2(place, {});
      size->set_range(1, height, 1);
      const int32_t initial = i == 0 ? height : 1;
      size->set_value(initial);
      size->set_default(initial);
    }
  }
}

int32_t whole_value(const zyra_property* property) {
  return property != nullptr ? truncated_int(property->get_elementvalue(0)) : 0;
}

}  // namespace

viewgrab::viewgrab() {
  m_opening = true;
  m_owner = nullptr;
  m_frameEventKind = frame_event_kind::plain;
  for (grab_event_context& context : m_eventContexts) context.view = this;
  m_sendthread = std::make_unique<qThreadSend>([this] { return m_grabber; }, m_replyListeners);
  // The record worker lives as long as the view: a host's status check asks it whether a recording
  // runs while another request sets up a capture.
  thread.BufRecord = std::make_unique<qThreadBufRecord>(*this);
}

viewgrab::~viewgrab() { stop_workers(false); }

void viewgrab::stop_workers(bool force) {
  stop_capture_workers(force);
  stop_send_thread(force);
}

void viewgrab::stop_send_thread(bool force) {
  bool forced = false;
  if (m_sendthread) m_sendthread->stop(&forced, force);
  if (forced) apitrace_printf(0, "%s", "m_sendthread @ viewgrab is forced to terminate.");
}

void viewgrab::stop_capture_workers(bool force) {
  stop_worker(thread.CopyFrame, force, "thread.CopyFrame");
  end_worker_thread(thread.BufRecord, force, "thread.BufRecord");
  stop_worker(thread.CopyData, force, "thread.CopyData");
  // A delayed calibration step is never cut short.
  stop_worker(thread.MakeDelay, false, "thread.MakeDelay");
}

// ---- Open and close ----

result viewgrab::begin_channels() {
  const result grabber = m_grabber->begin_channel();
  result port = ZYRA_OK;
  if (m_grabberMode == 0 && m_port != nullptr && m_port != m_grabber) port = m_port->begin_channel();
  if (grabber.failed()) return grabber;
  return port;
}

void viewgrab::abandon_channel() {
  m_grabber->prepare_close(prepare_close_extended).ignore();  // the open already failed
  m_grabber->end_channel(true).ignore();
}

void viewgrab::collect_event_caps() {
  const int32_t channel = m_grabber->get_channel_flags();
  if ((channel & k_channelExposureEnd) != 0 || m_exposureEndWithFrame) m_eventCaps |= host_event::exposure_end;
  if ((channel & k_channelEvent10000) != 0) m_eventCaps |= host_event::event_10000;
  if ((channel & k_channelEvent20000) != 0) m_eventCaps |= host_event::event_20000;
  if (m_apiLevel < k_currentApiLevel) return;
  m_eventCaps |= k_currentApiEvents;
  if (uses_auxdatabuffer()) m_eventCaps |= host_event::record_frame;
}

result viewgrab::open(callback_fromview* owner) {
  if (m_grabber == nullptr) return ZYRAERR_NOTREADY;
  m_opening = true;
  m_eventCaps = k_baseEvents;
  if (result begun = begin_channels(); begun.failed()) {
    m_eventCaps = {};
    abandon_channel();
    return begun;
  }
  collect_event_caps();
  if (m_viewFlags.has(grab_view_flag::callback_at_open)) {
    m_grabber->set_event_callback(grabber_event_entry, &m_eventContexts[0])
        .ignore();  // a bridge without events still captures
  }
  const result opened = viewbase::open(owner);
  if (opened.failed()) {
    abandon_channel();
    return opened;
  }
  m_sendthread->start();
  if (m_viewFlags.has(grab_view_flag::set_item_10011b1)) {
    m_grabber->set_item10011b1(1).ignore();  // an option the bridge may not know
  }
  m_captureSetUp = false;
  send_acquisitioncommand(1).ignore();  // drivers without acquisition commands answer nothing useful
  return opened;
}

result viewgrab::close(bool force) {
  stop_send_thread(force);
  if (m_grabber != nullptr) {
    m_grabber->end_channel(force).ignore();  // the view closes whatever the bridge answers
    if (!is_usedbyother(0)) platform::sleep_ms(k_closeSettleMs);
  }
  stop_capture_workers(force);
  return viewbase::close(force);
}

// ---- Private requests ----

result viewgrab::queue_serial_text(std::span<uint8_t> block) {
  if (block.size() < static_cast<size_t>(k_queueBlockBytes)) return ZYRAERR_INVALIDPARAM;
  const wire_block host(block);
  const auto* text = host.get<const char*>(k_queueText);
  const auto length = host.get<int32_t>(k_queueLength);
  if (text == nullptr) return ZYRAERR_INVALIDPARAM;
  m_sendthread->queue_text(text, static_cast<uint32_t>(length));
  return ZYRA_OK;
}

bool viewgrab::is_serial_blocked() {
  return m_viewFlags.has(grab_view_flag::check_serial_blocked) && m_grabber != nullptr &&
         m_grabber->get_serial_blocked() != 0;
}

result viewgrab::handle_privatemessage(const zyraparam& request) {
  const auto size = static_cast<size_t>(std::max(request.bufsize, 0));
  auto* bytes = static_cast<uint8_t*>(request.buf);
  const std::span<uint8_t> block = bytes != nullptr ? std::span<uint8_t>{bytes, size} : std::span<uint8_t>{};
  switch (request.code) {
    case ZYRAFN_VIEW_QUEUESERIALTEXT:
      return bytes == nullptr ? result{ZYRAERR_INVALIDPARAM} : queue_serial_text(block);
    case ZYRAFN_VIEW_ADDLISTENERS:
      if (bytes == nullptr || request.bufsize < listener_entry_bytes) return ZYRAERR_INVALIDPARAM;
      return add_listeners(parse_listener_entries(block));
    case ZYRAFN_VIEW_REMOVELISTENERS:
      if (bytes == nullptr || request.bufsize < listener_entry_bytes) return ZYRAERR_INVALIDPARAM;
      return remove_listeners(parse_listener_entries(block));
    case ZYRAFN_VIEW_SERIALBINARY:
      if (bytes == nullptr || request.bufsize < serial_binary_block_bytes) return ZYRAERR_INVALIDPARAM;
      if (is_serial_blocked()) return ZYRAERR_NOTSUPPORT;
      if (m_port == nullptr) return ZYRAERR_NOTREADY;
      return serial_binary_request(*m_port, block);
    case ZYRAFN_VIEW_COMMITPROPERTIES: {
      // Committed values are a new setup: the next capture sets up again.
      const result passed = viewbase::handle_privatemessage(request);
      m_captureSetUp = false;
      return passed;
    }
    case ZYRAFN_VIEW_SERIALTEXT: {
      if (bytes == nullptr || request.bufsize < 1) return ZYRAERR_INVALIDPARAM;
      if (is_serial_blocked()) return ZYRAERR_NOTSUPPORT;
      if (m_port == nullptr) return ZYRAERR_NOTREADY;
      const int32_t timeout = m_serialTimeout > 0 ? m_serialTimeout : k_leastSerialTimeoutMs;
      return serial_text_request(*m_port, timeout, {reinterpret_cast<char*>(bytes), size});
    }
    default:
      return viewbase::handle_privatemessage(request);
  }
}

result viewgrab::add_listeners(std::span<const reply_listener> listeners) { return m_replyListeners.add(listeners); }

result viewgrab::remove_listeners(std::span<const reply_listener> listeners) {
  return m_replyListeners.remove(listeners);
}

void viewgrab::deliver_reply(const char* reply, int32_t length) { m_replyListeners.deliver(reply, length); }

// ---- Capture setup, start and stop ----

void viewgrab::create_workers() {
  if (!thread.CopyFrame) {
    thread.CopyFrame = std::make_unique<qThreadCopyFrame>(*this);
    thread.CopyFrame->start();
  }
  if (!thread.CopyData && readable_value(m_properties, prop_index::aux_data_buffer_count) &&
      readable_value(m_properties, prop_index::aux_data_buffer_size)) {
    thread.CopyData = std::make_unique<qThreadCopyData>(*this);
    thread.CopyData->start();
  }
  if (!thread.MakeDelay) {
    thread.MakeDelay = std::make_unique<qThreadMakeDelay>(*this);
    thread.MakeDelay->start();
  }
}

result viewgrab::setup_capture(int32_t kind, int32_t frames) {
  // A setter checks the capture state that this changes, under the view mutex.
  sync_lock lock(m_viewMutex);
  m_captureSetUp = true;
  m_sequence = kind;
  imageformat format{};
  ZYRA_TRY(get_device_pixelformat(format));
  format.flags &= k_pixelFormatSentFlags;
  if (needs_unpack12bit()) format.flags |= imageformat_packed12;
  m_grabber->set_pixel_format(&format).ignore();  // the grabber keeps its own format when it refuses
  if (frames > 0) m_grabber->set_capture_framecount(frames).ignore();  // the start names the count again
  subarraylimits limits{};
  frameregion full{};
  frameregion region{};
  if (get_binned_subarraylimits(limits, 0, 0).failed() || !calc_binned_regions(limits, full, region)) {
    return ZYRAERR_INVALIDSUBARRAY;
  }
  create_workers();
  int32_t option = 0;
  if (m_grabber->get_item4200a013(&option).succeeded()) {
    m_viewFlags.set(grab_view_flag::grabber_item_4200a013, (option & k_item4200a013Bit) != 0);
  }
  return ZYRA_OK;
}

result viewgrab::start_capture(int32_t frames) {
  m_directReady = readable_value(m_properties, prop_index::capture_mode).value_or(1) ==
                  propvalue::capture_mode::back_focus_calibration;
  if (!m_viewFlags.has(grab_view_flag::callback_at_open)) register_capture_events();
  // The copy worker runs before the grabber starts, so that a frame event that comes at once is
  // copied, and a one-frame snap ends.
  const int32_t previousFrames = m_captureFrameCount;
  const bool wasRunning = thread.CopyFrame && thread.CopyFrame->is_running();
  m_captureFrameCount = frames >= 1 ? frames : m_bufferCount;
  if (thread.CopyFrame) thread.CopyFrame->set_running(true);
  if (m_frameEventKind == frame_event_kind::counter && m_frameTracking.has(frame_tracking::counters_in_frames)) {
    const std::lock_guard held(m_frameEntryLock);
    const size_t entries = std::min(m_frameEntries.size(), static_cast<size_t>(std::max(m_bufferCount, 0)));
    if (entries > 0) std::memset(m_frameEntries.data(), 0xFF, entries * sizeof(frame_entry));
  }
  const bool deferred = m_softTrigger != 0 && m_softTriggerTarget != 0;
  if (deferred) {
    m_softTriggerArmed = 1;
    m_softTriggerDone = 0;
    m_softTriggerCount = frames;
  } else if (result started = m_grabber->start_capture(frames); started.failed()) {
    m_captureFrameCount = previousFrames;
    if (thread.CopyFrame) thread.CopyFrame->set_running(wasRunning);
    return started;
  }
  return ZYRA_OK;
}

result viewgrab::stop_capture() {
  if (thread.MakeDelay) thread.MakeDelay->wait_idle(delayed_event_wait_ms);
  if (thread.BufRecord) thread.BufRecord->request_stop();
  const bool busy = is_capturing();
  const result stopped = m_grabber->stop_capture();
  if (busy) m_captureFlags.set(capture_flag::viewevent10_pending);
  // A grabber that refused to stop goes on capturing: its frames are still copied and published,
  // and the host, told of the failure, stops again.
  if (stopped.failed()) return stopped;
  close_framecopy();
  {
    // Waits for a frame event that the stop overtook.
    std::lock_guard pass(m_readyFramesLock);
    m_readyFramesOpen = false;
  }
  if (m_softTrigger != 0) {
    m_softTriggerArmed = 0;
    m_softTriggerDone = 0;
  }
  return stopped;
}

result viewgrab::stop_capture_hook(int32_t) {
  m_moduleOptions.clear(module_option::draining);
  m_captureFrameCount = 0;
  return ZYRA_OK;
}

result viewgrab::fire_trigger(int32_t, int32_t argument) {
  if (argument < 0) return ZYRA_OK;
  if (argument > 0) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_grabber->fire_trigger(0));
  return ZYRA_OK;
}

result viewgrab::set_frameeventmode(int32_t mode) {
  m_grabber->set_frameeventmode(mode).ignore();  // the view keeps the mode it was asked for
  m_viewFlags.set(grab_view_flag::frame_event_mode, mode != 0);
  return ZYRA_OK;
}

// ---- Small overrides ----

result viewgrab::get_devicestring(int32_t id, char* buffer, int32_t size) {
  if (id != k_defectPathText) return viewbase::get_devicestring(id, buffer, size);
  if (m_imageProc == nullptr || !m_imageProc->make_defect_path(buffer, size, k_defectPathKind, k_currentDefectFile)) {
    return ZYRAERR_UNKNOWNSTRID;
  }
  return ZYRA_OK;
}

bool viewgrab::is_primarybuffer_mode() {
  if (m_frameTracking.has(frame_tracking::embedded_stamp)) return true;
  return readable_equals(m_properties, prop_index::primary_buffer_mode, propvalue::primary_buffer_mode::direct);
}

result viewgrab::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property != nullptr && property->get_attribute().has(prop_attr::needs_device)) {
    // Not quiet: a camera that is gone must show as such, not as a grabber that is merely busy.
    const result ready = check_ready(false);
    if (ready.code() == ZYRAERR_NOCONNECTION) return ready;
    if (ready.code() == ZYRAERR_NOTREADY) m_captureSetUp = false;
  }
  return viewbase::set_propertyvalue(property, element, value);
}

result viewgrab::read_device_register(uint32_t address, uint32_t& value) {
  return m_grabber->read_register_block(address, &value, sizeof value, 0, 1);
}

result viewgrab::write_device_register(uint32_t address, uint32_t value) {
  return m_grabber->write_register_block(address, &value, sizeof value, 0, 1);
}

void viewgrab::register_supported_codes(int32_t first, std::span<const int32_t> further) {
  insert_sorted(m_extCodes, first);
  for (int32_t code : further) {
    if (code == 0 || !is_extended_code(code)) return;
    insert_sorted(m_extCodes, code);
  }
}

result viewgrab::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == nullptr || !property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const uint32_t id = property->get_id();
  if (id != prop_id::output_data_orientation && id != prop_id::output_data_rotation) return ZYRAERR_NOTSUPPORT;
  const result checked = apply_subarray();
  if (checked.failed()) return checked;
  property->set_value(value);
  m_changes.raise(k_orientationGroups);
  m_update.m_keepHostImage = true;
  return checked;
}

// ---- Array properties of multi-line and selected-lines sensors ----

void viewgrab::setup_multiline_properties(int32_t lines, int32_t height) {
  offer_line_array(m_properties, k_multiLines, lines, height);
}

void viewgrab::setup_selectedlines_properties() {
  offer_line_array(m_properties, k_selectedLines, k_selectedLinesCount, k_selectedLinesHeight);
}

void viewgrab::update_multiline_effective() {
  const std::optional<int32_t> mode = m_opening ? std::nullopt : readable_int(m_properties, prop_index::sensor_mode);
  const bool multiLine = mode.value_or(m_driverWord) == propvalue::sensor_mode::multi_line;
  zyra_property* count = m_properties.device(k_multiLines.count_index);
  if (count == nullptr) return;
  count->set_effective(multiLine);
  const int32_t used = multiLine ? whole_value(count) : 0;
  const int32_t lines = std::clamp(truncated_int(count->get_max()), 0, k_multiLines.elements);
  for (int32_t i = 0; i < lines; ++i) {
    const auto element = static_cast<size_t>(i);
    for (size_t first : {k_multiLines.position_index, k_multiLines.size_index}) {
      if (zyra_property* line = m_properties.device(first + element)) line->set_effective(i < used);
    }
  }
}

result viewgrab::subarray_to_device(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  const int32_t hp = whole_value(m_properties.host(prop_index::subarray_hpos));
  const int32_t hs = whole_value(m_properties.host(prop_index::subarray_hsize));
  const int32_t vp = whole_value(m_properties.host(prop_index::subarray_vpos));
  const int32_t vs = whole_value(m_properties.host(prop_index::subarray_vsize));
  const zyra_property* hsize = m_properties.host(prop_index::subarray_hsize);
  const zyra_property* vsize = m_properties.host(prop_index::subarray_vsize);
  const int32_t hm = hsize != nullptr ? truncated_int(hsize->get_max()) : 0;
  const int32_t vm = vsize != nullptr ? truncated_int(vsize->get_max()) : 0;
  // The window from the right and from the bottom of the host image.
  const int32_t fromRight = hm - hs - hp;
  const int32_t fromBottom = vm - vs - vp;
  struct window {
    int32_t x, y, width, height;
  };
  // By the orientation the device delivers: the inverse of `subarray_to_host`.
  const int32_t code = orientation_code();
  if (code < 0 || code >= orientation_count) return ZYRA_OK;
  window device{};
  switch (static_cast<orientation>(code)) {
    case orientation::normal:
      device = {hp, vp, hs, vs};
      break;
    case orientation::mirror:
      device = {fromRight, vp, hs, vs};
      break;
    case orientation::flip:
      device = {hp, fromBottom, hs, vs};
      break;
    case orientation::half_turn:
      device = {fromRight, fromBottom, hs, vs};
      break;
    case orientation::turn_right:
      device = {vp, fromRight, vs, hs};
      break;
    case orientation::turn_right_flip:
      device = {fromBottom, fromRight, vs, hs};
      break;
    case orientation::turn_left:
      device = {fromBottom, hp, vs, hs};
      break;
    case orientation::transpose:
      device = {vp, hp, vs, hs};
      break;
  }
  x = device.x;
  y = device.y;
  width = device.width;
  height = device.height;
  return ZYRA_OK;
}

// Device data reduction: the base has none.
bool viewgrab::get_datareduction_support(uint32_t&) { return false; }
bool viewgrab::is_extraction_usable() { return false; }
bool viewgrab::allows_extraction_with_compression() { return false; }
int32_t viewgrab::get_reduction_blocksize() { return 0; }
int32_t viewgrab::get_extraction_mode() { return 0; }
result viewgrab::set_extraction_mode(int32_t) { return ZYRAERR_UNREACH; }
int32_t viewgrab::get_compression_mode() { return 0; }
result viewgrab::set_compression_mode(int32_t) { return ZYRAERR_UNREACH; }

// ---- Work handed to the capture workers ----

void viewgrab::queue_framecopy() {
  if (thread.CopyFrame) thread.CopyFrame->queue_framecopy(*this);
}

bool viewgrab::queue_calibframe(uint8_t* destination, const uint8_t* source) {
  return thread.CopyFrame && thread.CopyFrame->queue_calibframe(*this, destination, source);
}

void viewgrab::queue_parentcopy() {
  if (thread.CopyFrame) thread.CopyFrame->queue_parentcopy(*this);
}

void viewgrab::flush_framecopy() {
  if (thread.CopyFrame) thread.CopyFrame->flush();
}

// The grabber may still be reporting a frame that it readied before the stop. What was queued is
// copied first; then the worker takes no more frames of this capture, and a copy that a late event
// began is waited for, so that nothing writes into the buffers once the stop has returned.
void viewgrab::close_framecopy() {
  if (!thread.CopyFrame) return;
  thread.CopyFrame->flush();
  thread.CopyFrame->set_running(false);
  thread.CopyFrame->flush();
}

void viewgrab::queue_datacopy(uint32_t, double) {
  if (thread.CopyData) thread.CopyData->signal(0);
}

void viewgrab::post_delayedevent(uint32_t code, int32_t delay_ms, int32_t argument) {
  if (thread.MakeDelay) thread.MakeDelay->post(code, delay_ms, argument);
}

}  // namespace zyra
