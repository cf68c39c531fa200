// The camera object around one camera view: open and close with the companion link, the request
// gate that close waits at, the property requests with their host-side commit, and the older calls
// and capabilities that the view answers.
#include "module/camera_object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "base/api_trace.h"
#include "module/camera_data_blocks.h"
#include "module/camera_record_source.h"
#include "module/emulation_thread.h"
#include "module/legacy_features.h"
#include "module/request_dispatch.h"
#include "module/view_events.h"
#include "module/wait_handles.h"
#include "module/wait_set.h"
#include "platform/handle.h"
#include "viewcore/pipe_server.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

constexpr int32_t id_of(uint32_t id) { return static_cast<int32_t>(id); }

// The camera object whose request the calling thread is running, so that a close inside a request
// does not wait for itself.
thread_local const zyraview* t_dispatching = nullptr;

// Counts a request of the camera object for as long as it runs; close waits for the count.
class request_scope {
 public:
  explicit request_scope(const zyraview& camera, request_count& in_flight)
      : m_inFlight(in_flight), m_previous(t_dispatching) {
    m_inFlight.enter();
    t_dispatching = &camera;
  }
  request_scope(const request_scope&) = delete;
  request_scope& operator=(const request_scope&) = delete;
  ~request_scope() {
    t_dispatching = m_previous;
    m_inFlight.leave();  // the last thing done with the camera: it may be deleted right after
  }

 private:
  request_count& m_inFlight;
  const zyraview* m_previous;
};

bool is_value_read(const zyraparam* request) {
  return request != nullptr && (request->code == ZYRAFN_PROP_GETVALUE || request->code == ZYRAFN_PROP_GETVALUE_ALT);
}

// Where a host data block names its kind.
constexpr size_t k_blockKindOffset = 4;

// The string ids of the older calls: the device texts.
constexpr uint32_t k_deviceStringFamily = 0x0400;

// Output rotations that swap width and height.
bool is_quarter_turn(double rotation) { return rotation == 90 || rotation == 270; }

}  // namespace

// ---- The object ----

// The mutexes and the idle gate get their system objects at the first open and keep them; the
// display buffer and the conversion pool have theirs from here on.
zyraview::zyraview(std::unique_ptr<viewbase> view)
    : m_waitSet(std::make_unique<waitset>(this)),
      m_view(std::move(view)),
      m_viewCallback(std::make_unique<callback_fromview_zyraview>(*this, *m_view)),
      m_recordCallback(std::make_unique<callback_fromrec_zyrarec>(*this)),
      m_recordSource(std::make_unique<camera_record_source>(*this)) {
  m_display.mutex.create();
  m_legacyInquiryUnsupported = m_view->m_state.has(view_state::legacy_inquiry_unsupported);
  // The pipe stays from here until the view goes, and answers while the camera is closed.
  const bool announced = pipezyra_find_registry_pipe();
  m_view->open_pipelink(static_cast<int32_t>(announced ? pipelink_kind::text_command : pipelink_kind::none))
      .ignore();  // a camera without its remote-control pipe works all the same
}

zyraview::~zyraview() {
  // Wait handles lose this camera first, so that no wait reaches it while it goes.
  eventholder_forget_camera(this);
  stop_emulation_thread(false);
  release_record();
  // No remote-control request may reach the view while its derived parts are destroyed.
  m_view->stop_pipelink();
  // The view's workers report through the callbacks and the wait set until they have stopped,
  // so the view goes while those still exist.
  m_view.reset();
}

// ---- Requests ----

int32_t zyraview::dispatch(zyraparam* request) noexcept {
  request_scope scope(*this, m_requestsInFlight);
  // A camera being closed takes no new request; its waiters have been told so already.
  if (m_closing.load(std::memory_order_acquire)) return ZYRAERR_ABORT;
  // Every request but a value read may change what the properties read.
  std::optional<counted_change> change;
  if (!is_value_read(request)) change.emplace(*m_view);
  const int32_t answer = zyrabase::dispatch(request);
  if (answer != ZYRAERR_UNKNOWNMSGID || request == nullptr) return answer;
  if (request->code == ZYRAFN_VIEW_COMMITPROPERTIES) m_precapture = false;
  // Private requests of the drivers; their answers are not kept as the last error.
  try {
    return m_view->handle_privatemessage(*request).code();
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  } catch (...) {
    return ZYRAERR_UNREACH;
  }
}

// ---- Open and close ----

result zyraview::open_view(void* option, bool host) {
  if (m_companion != nullptr && m_view->is_open(false, option) && host && m_preOpened) {
    // The host takes over a view that its companion had opened.
    m_preOpened = false;
    return ZYRA_OK;
  }
  ZYRA_TRY(m_view->check_camerastate());
  ZYRA_TRY(m_view->check_requiredversion());
  m_preOpened = !host;
  ZYRA_TRY(m_view->open(view_callback()));  // a refused open leaves the view closed
  m_precapture = false;
  m_view->finish_open().ignore();  // a driver's late step; the camera is open either way

  ZYRA_TRY(create_waitset(m_view->uses_triggeremulation()));
  create_sync_objects();
  take_view_words();
  if (m_companion != nullptr && !m_companion->is_open(false, nullptr))
    m_companion->open_view(option, false).ignore();  // the companion opens for itself later if this fails
  return ZYRA_OK;
}

void zyraview::create_sync_objects() {
  // Made at the first open and kept until the object goes: a request racing a close may still
  // hold or wait for any of them.
  m_captureMutex.create();
  m_bufferMutex.create();
  m_triggerMutex.create();
  m_frameAccessMutex.create();
  if (!m_idleGate.get_handle()) {
    m_idleGate.set_manualreset(true);
    m_idleGate.create();
  }
  m_idleGate.set();
  m_objectsLive.store(true, std::memory_order_release);
}

void zyraview::take_view_words() {
  if (const int32_t cooler = m_view->get_coolerpropid(); cooler != 0) m_feature15ModeId = cooler;
  if (const int32_t control = m_view->get_exposurecontrolpropid(); control != 0) m_feature14ModeId = control;
  m_partialBin = m_view->rounds_up_partialbin();
  m_sizeFromDefault = m_view->uses_defaultsize();
  if (const int32_t count = m_view->get_driver_setting(); count > 0) m_conversionCount = count;
}

result zyraview::close_view(bool final, bool host) {
  std::lock_guard one_closer(m_closeLock);  // the second closer finds the view closed
  if (m_view->is_open(false, nullptr)) {
    if (!final && host && m_companion != nullptr && m_companion->is_open(true, nullptr)) {
      // The companion still needs the view: keep it open on its behalf.
      m_preOpened = true;
    } else {
      close_open_view(final);
    }
  }
  m_precapture = false;
  return ZYRA_OK;
}

void zyraview::close_open_view(bool final) {
  m_closing.store(true, std::memory_order_release);
  abort_waits(ZYRAERR_ABORT);
  eventholder_signal_camera(this);
  wait_for_requests();

  // The capture stops before the record goes: its copy worker hands frames to the record file
  // until the stop has flushed it, and the stop itself lets the file go.
  if (!m_view->is_usedbyother(0)) stop_and_release();
  release_record();

  {
    capture_hold capture(*this, true);  // a stop left for this hold has nothing left to stop
    if (stop_emulation_thread(final))
      apitrace_printf(0, "%s", "m_threadInternalEmulation @ zyraview is forced to terminate.");
    m_view->prepare_close(final).ignore();  // closing goes on whatever the driver answers
    m_view->close(final).ignore();
    // A view held by another user was neither stopped nor released above; the priority class and
    // the timer period that this camera's start raised go back with the camera all the same.
    restore_capture_state();
    destroy_waitset();
  }
  m_objectsLive.store(false, std::memory_order_release);
  m_closing.store(false, std::memory_order_release);
  if (!final && m_companion != nullptr) m_companion->close_view(false, false).ignore();  // closes it completely
}

void zyraview::wait_for_requests() {
  // A close that runs inside a request of this camera counts itself.
  m_requestsInFlight.wait_until_at_most(t_dispatching == this ? 1 : 0);
}

void zyraview::stop_and_release() {
  int32_t status = 0;
  const bool known = get_status(status, 0).succeeded();
  if (known && status == static_cast<int32_t>(capture_status::busy)) {
    stop_capture_internal(true).ignore();  // the status read next tells what is left
    if (get_status(status, 0).failed()) status = 0;
  }
  if (known && status != static_cast<int32_t>(capture_status::ready)) return;
  // An unplugged camera answers no status: what this object raised and holds goes back anyway.
  if (!known) stop_capture_internal(true).ignore();
  if (m_bufferMode == buffer_mode::host_copy || m_bufferMode == buffer_mode::host_direct) {
    release_userbuffers().ignore();
  } else {
    free_frames().ignore();
  }
}

bool zyraview::is_open(bool strict, const void* option) {
  return m_view->is_open(strict, option) && !(strict && m_preOpened);
}

void zyraview::set_overridexml(const qXml* document) { m_view->set_overridexml(document); }
viewbase* zyraview::get_view() { return m_view.get(); }
void zyraview::set_companion(zyrabase* companion) { m_companion = companion; }
result zyraview::apply_settingsnapshot(const video_mode_record& record) { return m_view->set_videomode(record); }

// ---- Status ----

// Only a stop opens the gate, and it waits for the capture mutex (or is left to its holder): a
// holder that waited here would wait for itself, so it reads the view's status as it stands.
bool zyraview::wait_until_idle() {
  if (!m_objectsLive.load(std::memory_order_acquire)) return false;
  if (m_captureExclusion.held_by_caller()) return true;
  return m_idleGate.wait(platform::wait_infinite) == sync_wait::done;
}

bool zyraview::is_capturing() { return wait_until_idle() && m_view->is_capturing(); }

result zyraview::get_status(int32_t& status, int32_t) {
  if (!wait_until_idle()) return ZYRAERR_UNREACH;
  return m_view->get_capturestatus(status, false);
}

result zyraview::lock_framerange(bool lock, int32_t first, int32_t last) {
  const int64_t count = static_cast<int64_t>(last) - first + 1;
  return lock ? m_view->lock_framerange(first, count) : m_view->unlock_framerange(first, count);
}

result zyraview::get_framecount(int32_t& count) {
  if (m_reconfigured) {
    count = m_savedFrameCount;
    return ZYRA_OK;
  }
  if (m_frameCount < 1) return ZYRAERR_NOTREADY;
  count = m_frameCount;
  return ZYRA_OK;
}

result zyraview::get_framebytes(int32_t& bytes) { return m_view->get_dataframebytes(bytes); }

// Under the frame access mutex, as the locks are: a free or an allocation changes the buffer mode.
result zyraview::unlock_data() {
  sync_lock access(m_frameAccessMutex);
  return m_bufferMode == buffer_mode::in_device ? m_view->unlock_data() : result{ZYRA_OK};
}
result zyraview::unlock_bits() {
  sync_lock access(m_frameAccessMutex);
  return m_bufferMode == buffer_mode::in_device ? m_view->unlock_bits() : result{ZYRA_OK};
}

// The file lets go on the host's thread, maybe while this camera closes on another and stops its
// recording: the link changes under the latest-frame mutex, as the stop changes it.
result zyraview::detach_record() {
  {
    sync_lock lock(m_view->m_latestFrameMutex);
    m_view->m_recordFile = nullptr;
  }
  m_view->update_capabilities().ignore();  // the record is gone either way
  return ZYRA_OK;
}

// ---- Properties ----

// A host's value that the view kept exactly becomes the committed value; a rounded one does not.
void zyraview::commit_if_kept(int32_t id, double requested, int32_t option) {
  double stored = 0;
  if (m_view->prop_getvalue(id, stored, option, true).succeeded() && stored == requested)
    m_view->prop_commit(id, true).ignore();  // the set itself has succeeded
}

result zyraview::query_propertyvalue(bool internal, int32_t id, double& value, int32_t option) {
  return m_view->prop_queryvalue(id, value, option, internal);
}

result zyraview::set_propertyvalue(bool internal, int32_t id, double value, int32_t option) {
  const result answer = m_view->prop_setvalue(id, value, option, internal);
  if (answer.failed()) return answer;
  if (!internal) commit_if_kept(id, value, option);
  finish_propertyset(id);
  return answer;
}

result zyraview::setget_propertyvalue(bool internal, int32_t id, double& value, int32_t option) {
  const result answer = m_view->prop_setgetvalue(id, value, option, internal);
  if (answer.failed()) return answer;
  if (!internal) commit_if_kept(id, value, option);
  finish_propertyset(id);
  return answer;
}

void zyraview::finish_propertyset(int32_t id) {
  // The set has been answered; what its groups and the line rate make of it follows.
  update_properties().ignore();
  m_view->refresh_linerategroup(id).ignore();
}

result zyraview::get_propertyvalue(bool internal, int32_t id, double& value, int32_t option) {
  // The read and the host's commit after it run under one take of the view mutex.
  sync_lock settings(m_view->m_viewMutex);
  // Only the host's own read skips an update that would change nothing, and commits.
  return internal ? m_view->prop_getvalue(id, value, option, true) : m_view->prop_gethostvalue(id, value, option);
}

result zyraview::get_propertyattr(bool internal, std::span<uint8_t> block) {
  const result answer = m_view->prop_getattr(block, internal);
  if (answer.succeeded() && !internal) {
    const wire_block record(block);
    m_view->prop_commit(record.get<int32_t>(4), true).ignore();  // the attributes have been read
  }
  return answer;
}

result zyraview::get_propertyvaluetext(bool internal, std::span<uint8_t> block) {
  return m_view->prop_getvaluetext(block, internal);
}
result zyraview::get_propertyname(bool internal, std::span<uint8_t> block) {
  return m_view->prop_getname(block, internal);
}
result zyraview::get_nextpropertyid(bool internal, int32_t id, int32_t& next, int32_t option) {
  uint32_t found = 0;
  const result answer = m_view->prop_getnextid(static_cast<uint32_t>(id), found, option, internal);
  next = static_cast<int32_t>(found);
  return answer;
}
result zyraview::get_propertyarray(int32_t id, int32_t& kind, void*& pointer, int32_t& count) {
  return m_view->get_propertyarray(id, kind, pointer, count);
}
result zyraview::reload_backfocuspos() { return m_view->apply_backfocus_banks(); }
result zyraview::update_properties() { return m_view->update_properties(); }

result zyraview::access_extparam(std::span<uint8_t> block, int32_t request) {
  const result base = access_extparam_base(block, request);
  if (base.code() != ZYRAERR_UNKNOWNPARAMID) return base;
  const result answer = m_view->access_extparam(block, request);
  if (asks_set(request)) update_properties().ignore();  // the view's answer counts
  return answer;
}

result zyraview::get_extparam_count(int32_t& count) {
  m_view->count_supported_codes(count);
  return ZYRA_OK;
}
result zyraview::get_extparam_ids(std::span<int32_t> ids) { return m_view->copy_supported_codes(ids); }

// ---- Older calls ----

result zyraview::get_string(int32_t id, char* buffer, int32_t size) {
  m_view->count_change();  // a text read shares its request code with the value read
  const bool device_text = (static_cast<uint32_t>(id) >> 16) == k_deviceStringFamily;
  if (!device_text && id >= 0) return ZYRAERR_UNKNOWNSTRID;
  if (buffer == nullptr || size < 1) return ZYRAERR_INVALIDPARAM;
  return id < 0 ? m_view->get_errortext(id, buffer, size) : m_view->get_devicestring(id, buffer, size);
}

result zyraview::get_functioncaps(uint32_t& caps) {
  caps = m_view->get_legacyfunctioncaps();
  return ZYRA_OK;
}
result zyraview::get_datatypecaps(uint32_t& caps) {
  caps = m_view->get_datatypecaps();
  return ZYRA_OK;
}
result zyraview::get_bitstypecaps(uint32_t& caps) {
  caps = m_view->get_bitstypecaps();
  return ZYRA_OK;
}
result zyraview::get_eventcaps(uint32_t& caps) {
  caps = m_view->get_eventcaps();
  return ZYRA_OK;
}

// Applies pending property changes after a successful older set.
result zyraview::updated(result answer) {
  if (answer.succeeded()) update_properties().ignore();  // the set's own answer counts
  return answer;
}

result zyraview::set_bitstype(uint32_t type) { return updated(m_view->set_bitstype(type)); }
result zyraview::set_datatype(uint32_t type) { return updated(m_view->set_datatype(type)); }
result zyraview::get_bitstype(uint32_t& type) { return m_view->get_bitstype(type); }
result zyraview::get_datatype(uint32_t& type) { return m_view->get_datatype(type, false); }
result zyraview::take_changeflags(uint32_t& changes, uint32_t) { return m_view->fetch_changeflags(changes); }

result zyraview::set_binning(int32_t binning) {
  ZYRA_TRY(m_view->set_binning(static_cast<uint32_t>(binning)));
  return m_view->finish_setbinning(binning);
}

result zyraview::set_triggermode(int32_t code) { return updated(m_view->set_triggermode(code)); }
result zyraview::get_triggermode(int32_t& code) { return m_view->get_triggermode(code); }
result zyraview::set_bitsinputrange(int32_t maximum, int32_t minimum) {
  return updated(m_view->set_bitsinputrange(maximum, minimum));
}
result zyraview::set_bitsoutputrange(uint8_t maximum, uint8_t minimum) {
  return updated(m_view->set_bitsoutputrange(maximum, minimum));
}

result zyraview::get_readouttime(double& seconds) {
  result answer = get_propertyvalue(true, id_of(prop_id::timing_readout_time), seconds, 0);
  if (answer.failed() || !m_view->m_state.has(view_state::readout_adds_invalid_exposure)) return answer;
  double invalid = 0;
  answer = get_propertyvalue(true, id_of(prop_id::timing_invalid_exposure_period), invalid, 0);
  if (answer.succeeded()) seconds += invalid;
  return answer;
}

result zyraview::get_readoutspeed(int32_t& speed) { return m_view->get_readoutspeed(speed); }
result zyraview::set_readoutspeed(int32_t speed) { return updated(m_view->set_readoutspeed(speed)); }
result zyraview::get_readoutspeed_max(int32_t& speed) { return m_view->get_readoutspeed_max(speed); }

result zyraview::get_areageometry(int32_t horizontal, int32_t vertical, std::span<int32_t, 6> geometry) {
  subarraylimits limits{};
  const result answer = m_view->get_subarray_limits(limits, horizontal, vertical);
  if (answer.failed()) return answer;
  // The view names the binning it used; a binning it leaves at 0 is none.
  const int32_t h = std::max(horizontal, 1);
  const int32_t v = std::max(vertical, 1);
  std::array<int32_t, 6> values = {limits.h_position.step / h, limits.v_position.step / v, limits.h_size.step / h,
                                   limits.v_size.step / v,     limits.h_size.max / h,      limits.v_size.max / v};
  double rotation = 0;
  if (m_view->is_table_split() &&
      get_propertyvalue(true, id_of(prop_id::output_data_rotation), rotation, 0).succeeded() &&
      is_quarter_turn(rotation)) {
    // The host sees the image turned: its horizontal limits are the sensor's vertical ones.
    values = {limits.v_position.step / v, limits.h_position.step / h, limits.v_size.step / v,
              limits.h_size.step / h,     limits.v_size.max / v,      limits.h_size.max / h};
  }
  std::copy(values.begin(), values.end(), geometry.begin());
  return answer;
}

result zyraview::get_triggerinfo_modes(uint32_t& modes) { return m_view->get_supportedtriggermodes(modes); }
result zyraview::get_triggerinfo(int32_t mode, std::span<uint8_t> detail) {
  return m_view->get_triggermodeinfo(mode, detail);
}
result zyraview::set_triggeroptions(trigger_params_record& record) { return m_view->set_triggerparams(record); }
result zyraview::get_triggeroptions(trigger_params_record& record) { return m_view->get_triggerparams(record); }
result zyraview::set_grabberparams(std::span<uint8_t> block) { return m_view->set_grabberblock(block); }
result zyraview::get_grabberparams(std::span<uint8_t> block) { return m_view->get_grabberblock(block); }

// ---- Host data the view handles itself ----

result zyraview::set_regiondata(std::span<uint8_t> block) { return m_view->set_regiondata(block); }
result zyraview::set_lutdata(std::span<uint8_t> block) { return m_view->set_lutdata(block); }
result zyraview::send_serialdata(std::span<uint8_t> block) { return m_view->send_serialdata(block); }
result zyraview::write_devicememory(std::span<uint8_t> block) { return m_view->write_devicememory(block); }
result zyraview::read_devicememory(std::span<uint8_t> block) { return m_view->read_devicememory(block); }
result zyraview::read_usermemory(std::span<uint8_t> block) { return m_view->read_usermemory(block); }
result zyraview::get_grabberdata(std::span<uint8_t> block) { return m_view->get_grabberdata(block); }
result zyraview::set_grabberdata(std::span<uint8_t> block) { return m_view->set_grabberdata(block); }
result zyraview::get_devicefeature(std::span<uint8_t> block) { return m_view->get_devicefeature(block); }
result zyraview::set_devicefeature(std::span<uint8_t> block) { return m_view->set_devicefeature(block); }

// ---- Host data requests the camera object sorts or converts ----

namespace {

// Capability domains of ZYRAFN_DEV_GETCAPABILITY.
enum class capability_domain : int32_t { functions = 0, data_kind = 1, frame_options = 2 };
constexpr size_t k_domainOffset = 4;
constexpr size_t k_capabilityOffset = 8;
constexpr size_t k_dataKindOffset = 12;
constexpr size_t k_extra1 = 16;
constexpr size_t k_extra2 = 20;
constexpr size_t k_extra3 = 24;

result data_kind_capability(viewbase& view, const wire_block& block) {
  const bool extras = block.fits<int32_t>(k_extra1);
  uint32_t caps = 0;
  switch (static_cast<data_kind>(block.get<int32_t>(k_dataKindOffset))) {
    case data_kind::region: {
      caps = view.get_regiondatacaps();
      int32_t horizontal = 0;
      int32_t vertical = 0;
      if (extras) {
        if (!view.get_regiondataunits(horizontal, vertical)) return ZYRAERR_NOTSUPPORT;
        block.put(k_extra1, horizontal);
        block.put(k_extra2, vertical);
      }
      break;
    }
    case data_kind::lut:
      caps = view.get_lutdatacaps();
      if (extras) block.put(k_extra1, view.get_lutpointcount());
      break;
    case data_kind::device_memory: {
      caps = view.get_devicememorycaps();
      if (caps == 0) return ZYRAERR_NOTSUPPORT;
      int64_t start = 0;
      int64_t size = 0;
      int32_t unit = 0;
      if (extras) {
        if (!view.get_devicememoryinfo(start, size, unit)) return ZYRAERR_NOTSUPPORT;
        block.put(k_extra1, static_cast<int32_t>(start));
        block.put(k_extra2, static_cast<int32_t>(size));
        block.put(k_extra3, unit);
      }
      break;
    }
    case data_kind::user_memory:
      caps = view.get_usermemorycaps();
      if (caps == 0) return ZYRAERR_NOTSUPPORT;
      break;
    case data_kind::grabber_data:
      caps = view.get_grabberdatacaps();
      if (caps == 0) return ZYRAERR_NOTSUPPORT;
      break;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
  block.put(k_capabilityOffset, caps);
  return ZYRA_OK;
}

}  // namespace

result zyraview::get_devicecapability(std::span<uint8_t> bytes) {
  const wire_block block(bytes);
  switch (static_cast<capability_domain>(block.get<int32_t>(k_domainOffset))) {
    case capability_domain::functions:
      block.put(k_capabilityOffset, m_view->get_functioncaps(bytes));
      return ZYRA_OK;
    case capability_domain::data_kind:
      return data_kind_capability(*m_view, block);
    case capability_domain::frame_options:
      block.put(k_capabilityOffset, m_view->get_frameoptioncaps());
      if (block.fits<int32_t>(k_extra1)) block.put(k_extra1, m_view->get_frameoption_procs());
      return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

namespace {
// The block as long as it says it is, and never longer than the caller's buffer.
std::span<uint8_t> own_block(std::span<uint8_t> bytes) {
  int32_t size = 0;
  if (!host_block_size(bytes.data(), static_cast<int32_t>(bytes.size()), size)) return {};
  return bytes.first(static_cast<size_t>(size));
}

// Where each kind of host data goes; a kind without an operation is refused.
using data_operation = result (zyraview::*)(std::span<uint8_t>);
struct data_route {
  data_kind kind;
  data_operation set;
  data_operation get;
};
constexpr data_route k_dataRoutes[] = {
    {data_kind::region, &zyraview::set_regiondata, nullptr},
    {data_kind::lut, &zyraview::set_lutdata, nullptr},
    {data_kind::serial, &zyraview::send_serialdata, nullptr},
    {data_kind::device_memory, &zyraview::write_devicememory, &zyraview::read_devicememory},
    {data_kind::user_memory, nullptr, &zyraview::read_usermemory},
    {data_kind::geometry, &zyraview::set_geometryblock, &zyraview::get_geometryblock},
    {data_kind::serial_settings, &zyraview::set_serialsettings, &zyraview::get_serialsettings},
    {data_kind::grabber_data, &zyraview::set_grabberdata, &zyraview::get_grabberdata},
    {data_kind::device_feature, &zyraview::set_devicefeature, &zyraview::get_devicefeature},
};

}  // namespace

result zyraview::route_data(std::span<uint8_t> bytes, bool set) {
  const std::span<uint8_t> block = own_block(bytes);
  if (block.size() < 2 * sizeof(int32_t)) return ZYRAERR_INVALIDPARAM;
  const auto kind = static_cast<data_kind>(wire_block(block).get<int32_t>(k_blockKindOffset));
  for (const data_route& route : k_dataRoutes) {
    const data_operation operation = set ? route.set : route.get;
    if (route.kind != kind || operation == nullptr) continue;
    return updated((this->*operation)(block));
  }
  return ZYRAERR_INVALIDPARAM;
}

result zyraview::set_data(std::span<uint8_t> bytes) { return route_data(bytes, true); }
result zyraview::get_data(std::span<uint8_t> bytes) { return route_data(bytes, false); }

namespace {

result set_private_block(zyrabase& camera, const private_block_form& form, std::span<uint8_t> bytes) {
  const wire_block host(bytes);
  ZYRA_TRY(check_host_block(form, host));
  std::array<uint8_t, 64> private_block{};
  ZYRA_TRY(host_to_private(form, host, private_block));
  ZYRA_TRY(camera.access_extparam(std::span(private_block).first(static_cast<size_t>(form.bytes)),
                                  static_cast<int32_t>(ext_request::set)));
  return ZYRA_OK;
}

result get_private_block(zyrabase& camera, const private_block_form& form, std::span<uint8_t> bytes) {
  const wire_block host(bytes);
  ZYRA_TRY(check_host_block(form, host));
  std::array<uint8_t, 64> private_block{};
  private_get_header(form, private_block);
  ZYRA_TRY(camera.access_extparam(std::span(private_block).first(static_cast<size_t>(form.bytes)),
                                  static_cast<int32_t>(ext_request::get)));
  ZYRA_TRY(private_to_host(form, private_block, host));
  return ZYRA_OK;
}

}  // namespace

result zyraview::set_geometryblock(std::span<uint8_t> block) {
  return set_private_block(*this, geometry_block_form, block);
}
result zyraview::get_geometryblock(std::span<uint8_t> block) {
  return get_private_block(*this, geometry_block_form, block);
}
result zyraview::set_serialsettings(std::span<uint8_t> block) {
  return set_private_block(*this, serial_settings_form, block);
}
result zyraview::get_serialsettings(std::span<uint8_t> block) {
  return get_private_block(*this, serial_settings_form, block);
}

}  // namespace zyra
