#include "module/module_object.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "base/api_trace.h"
#include "base/module_context.h"
#include "base/text_parse.h"
#include "discovery/driver_table.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "recording/record_registry.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

std::atomic<module_zyra*> g_module{nullptr};

// The module's own file name, as it appears in every error text.
constexpr const char* k_moduleFileName = "zyradig.dll";
constexpr std::size_t k_lastErrorTextBytes = 256;
constexpr int32_t k_handleBytes = sizeof(void*);

int32_t low_word(void* buf2) {
  uint64_t word = 0;
  std::memcpy(&word, &buf2, sizeof buf2);
  return static_cast<int32_t>(static_cast<uint32_t>(word));
}

void write_pointer(void* buf, const void* pointer) { std::memcpy(buf, &pointer, sizeof pointer); }

result set_trace_sinks(module_zyra&, zyraparam& param) {
  return register_trace_sinks(static_cast<zyratrace_object*>(param.buf), param.arg);
}

result enumerate(module_zyra& module, zyraparam& param) {
  return module.enumerate_cameras(static_cast<const char*>(param.buf), nullptr, enumeration_form::plain);
}

result enumerate_ex(module_zyra& module, zyraparam& param) {
  return module.enumerate_cameras(nullptr, param.buf, enumeration_form::extended);
}

result uninitialize(module_zyra& module, zyraparam&) { return module.uninitialize(false); }

result open_camera(module_zyra& module, zyraparam& param) {
  if (param.buf == nullptr || static_cast<uint32_t>(param.bufsize) < k_handleBytes) return ZYRAERR_INVALIDPARAM;
  int32_t error = ZYRAERR_NONE;
  zyrabase* camera = module.open_camera(param.arg, error);
  if (camera == nullptr) return error;
  write_pointer(param.buf, camera);
  return ZYRA_OK;
}

result initialize_from_text(module_zyra& module, zyraparam& param) {
  return module.initialize(static_cast<const char*>(param.buf), nullptr);
}

result initialize_from_record(module_zyra& module, zyraparam& param) {
  return module.initialize(nullptr, static_cast<const zyrainit_record*>(param.buf));
}

result get_value(module_zyra& module, zyraparam& param) {
  return module.get_value(param.arg, param.buf, param.bufsize, low_word(param.buf2));
}

result set_value(module_zyra& module, zyraparam& param) {
  return module.set_value(param.arg, param.buf, param.bufsize, low_word(param.buf2));
}

// The host supplies room for one pointer; without a buffer there is nowhere to write it.
result get_proxy(module_zyra& module, zyraparam& param) {
  if (param.buf == nullptr) return ZYRAERR_INVALIDPARAM;
  write_pointer(param.buf, module.get_proxy());
  return ZYRA_OK;
}

// One module request: whether it runs under the module mutex, whether it needs a buffer before
// anything else, and what it does.
struct module_request {
  int32_t code;
  bool locked;
  bool needsBuffer;
  result (*run)(module_zyra& module, zyraparam& param);
};

// Open, the module value read and the record object only read the camera list and take no lock.
constexpr module_request k_moduleRequests[] = {
    {.code = ZYRAFN_MOD_SETTRACESINKS, .locked = true, .needsBuffer = false, .run = set_trace_sinks},
    {.code = ZYRAFN_MOD_ENUMERATE, .locked = true, .needsBuffer = false, .run = enumerate},
    {.code = ZYRAFN_MOD_ENUMERATEEX, .locked = true, .needsBuffer = false, .run = enumerate_ex},
    {.code = ZYRAFN_MOD_UNINIT, .locked = true, .needsBuffer = false, .run = uninitialize},
    {.code = ZYRAFN_MOD_UNINIT_ALT, .locked = true, .needsBuffer = false, .run = uninitialize},
    {.code = ZYRAFN_MOD_OPENCAMERA, .locked = false, .needsBuffer = false, .run = open_camera},
    {.code = ZYRAFN_MOD_INIT, .locked = true, .needsBuffer = false, .run = initialize_from_text},
    {.code = ZYRAFN_MOD_INITEX, .locked = true, .needsBuffer = false, .run = initialize_from_record},
    {.code = ZYRAFN_PROP_GETVALUE, .locked = false, .needsBuffer = true, .run = get_value},
    {.code = ZYRAFN_PROP_SETVALUE, .locked = true, .needsBuffer = true, .run = set_value},
    {.code = ZYRAFN_MOD_GETPROXY, .locked = false, .needsBuffer = false, .run = get_proxy},
};

// A request that runs out of memory fails like any other, so that its thread's last error says so.
result run_request(const module_request& request, module_zyra& module, zyraparam& param) {
  try {
    return request.run(module, param);
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
}

const module_request* find_request(int32_t code) {
  auto found = std::find_if(std::begin(k_moduleRequests), std::end(k_moduleRequests),
                            [code](const module_request& row) { return row.code == code; });
  return found == std::end(k_moduleRequests) ? nullptr : found;
}

// Camera string ids, and the runtime-version text, that a closed camera still answers.
bool is_closed_camera_text(int32_t id) {
  constexpr int32_t k_firstCameraText = 0x04000101;
  constexpr int32_t k_lastCameraText = 0x0400011F;
  constexpr int32_t k_firstExtraText = 0x0400012C;
  constexpr int32_t k_lastExtraText = 0x0400012D;
  return (id >= k_firstCameraText && id <= k_lastCameraText) || (id >= k_firstExtraText && id <= k_lastExtraText) ||
         id == ZYRAERR_RUNTIMEVERSION;
}

// What a camera that is not open still accepts: open and close in both forms, and its texts.
bool passes_closed_camera(const zyraparam& param) {
  switch (param.code) {
    case ZYRAFN_LEGACY_CLOSE:
    case ZYRAFN_LEGACY_OPEN:
    case ZYRAFN_DEV_OPEN:
    case ZYRAFN_DEV_CLOSE:
      return true;
    case ZYRAFN_PROP_GETVALUE:
      return is_closed_camera_text(param.arg);
    default:
      return false;
  }
}

}  // namespace

module_zyra::module_zyra() { g_module.store(this, std::memory_order_release); }

module_zyra::~module_zyra() {
  module_zyra* self = this;
  g_module.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

module_zyra* module_zyra::current() { return g_module.load(std::memory_order_acquire); }

void module_zyra::retire() {
  module_zyra* self = this;
  g_module.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

result module_zyra::dispatch(void* handle, zyraparam& param) {
  return handle != nullptr ? dispatch_to_camera(handle, param) : dispatch_to_module(param);
}

result module_zyra::dispatch_to_camera(void* handle, zyraparam& param) {
  zyrabase* camera = find_camera(handle);
  if (camera == nullptr || (!camera->is_open(false, nullptr) && !passes_closed_camera(param))) {
    m_threadErrors.set(ZYRAERR_INVALIDHANDLE);
    return ZYRAERR_INVALIDHANDLE;
  }
  const result answer = camera->dispatch(&param);
  // A camera that failed to open refuses to be asked for its last error, so the failure is also
  // kept for the thread, where the host can read it and its text.
  const bool opening = param.code == ZYRAFN_DEV_OPEN || param.code == ZYRAFN_LEGACY_OPEN;
  if (opening && answer < 0) m_threadErrors.set(answer);
  return answer;
}

result module_zyra::dispatch_to_module(zyraparam& param) {
  if (param.code == ZYRAFN_GETLASTERROR) {
    std::lock_guard guard(m_mutex);
    return format_last_error(m_threadErrors.get(), param.buf, param.bufsize);
  }
  const module_request* request = find_request(param.code);
  result answer = ZYRAERR_UNKNOWNMSGID;
  if (request == nullptr) {
    // Nothing to run.
  } else if (request->needsBuffer && param.buf == nullptr) {
    answer = ZYRAERR_INVALIDPARAM;
  } else if (request->locked) {
    std::lock_guard guard(m_mutex);
    answer = run_request(*request, *this, param);
  } else {
    answer = run_request(*request, *this, param);
  }
  m_threadErrors.set(answer);
  return answer;
}

int32_t format_last_error(int32_t storedError, void* buf, int32_t bufsize) {
  const bool haveRoom = buf != nullptr && bufsize >= 1;
  const int32_t reported = haveRoom ? storedError : ZYRAERR_INVALIDPARAM;
  char text[k_lastErrorTextBytes];
  // snprintf cuts a longer text to 255 characters and its terminator.
  std::snprintf(text, sizeof text, "0x%08X: %s: %s", static_cast<uint32_t>(reported), k_moduleFileName,
                error_text(reported));
  if (!haveRoom) return reported;
  const std::size_t length = std::strlen(text) + 1;
  const std::size_t room = static_cast<std::size_t>(bufsize);
  auto* out = static_cast<char*>(buf);
  if (length <= room) {
    std::memcpy(out, text, length);
  } else {
    std::memcpy(out, text, room);
    out[room - 1] = '\0';
  }
  return reported;
}

}  // namespace zyra

namespace zyra {
namespace {

// Set once the user interrupted the process, which then ends from the interrupt's own thread.
std::atomic<bool> g_interrupted{false};
// Held by the interrupt's thread until the process ends. The host's threads carry on meanwhile: one
// whose wait the closing cameras aborted may end the process itself, and waits here rather than
// destroy what the interrupt's thread is still closing.
std::mutex g_interruptRunning;
// The thread that handles the interrupt. When it ends the process through the exit functions itself
// (a host's callback of a closing camera may), it has nothing to wait for: it holds the lock already.
std::atomic<uint32_t> g_interruptThread{0};

// On Windows the library's exit functions run only at its detach from the ending process, once the
// system has ended every other thread: an interrupt's thread ended there never lets go of the lock,
// and there is nothing left to wait for.
void wait_for_interrupt_end() {
  if (platform::process_is_ending() || g_interruptThread.load() == platform::current_thread_id()) return;
  std::lock_guard hold(g_interruptRunning);
}

// The user interrupted the process: every camera is closed, which stops its recording, then every
// record file, before the process ends. The module answers no request from here on; requests
// already running on the host's threads end against closed cameras, whose objects stay until the
// process is gone.
void uninitialize_on_interrupt(int) {
  g_interruptRunning.lock();  // the process ends holding it
  g_interruptThread = platform::current_thread_id();
  std::atexit(wait_for_interrupt_end);
  g_interrupted = true;
  module_zyra* module = g_module.exchange(nullptr, std::memory_order_acq_rel);
  if (module != nullptr) {
    auto guard = module->lock();
    module->uninitialize(true).ignore();  // the process ends next, whatever the cameras answered
    guard.release();                      // no module request starts before the end
  }
  // The host's own close may be under way on another thread: each file is closed once, whoever
  // comes first, and its header counts what it holds.
  record_registry_close_all();
}

constexpr std::string_view k_cameraNamePrefix = "ZYRA:";
// The timer resolution the library keeps while it is attached, in milliseconds.
constexpr uint32_t k_attachedTimerResolution = 1;

std::string version_text(const std::optional<platform::file_version>& version) {
  if (!version.has_value()) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", (*version)[0], (*version)[1], (*version)[2], (*version)[3]);
  return text;
}

}  // namespace

module_zyradig::module_zyradig() { platform::watch_interrupt(uninitialize_on_interrupt); }

module_zyradig::~module_zyradig() {
  // Once the user interrupted the process, the interrupt's thread is closing this object's cameras
  // and the record files, and ends the process: an unload that races it waits for that end here,
  // before anything that thread uses is destroyed. Otherwise the watching thread is stopped and
  // joined first; an interrupt that came meanwhile is handled before it ends.
  if (g_interrupted)
    wait_for_interrupt_end();
  else
    platform::unwatch_interrupt();
  retire();
  auto guard = lock();
  uninitialize(true).ignore();  // nobody is left to hear the answer
}

void module_zyradig::on_attach() {
  module_context& context = module_context::get();
  context.set_module_path(platform::own_module_path());
  context.set_version_text(version_text(platform::read_file_version(context.module_path().c_str())));
  platform::begin_timer_resolution(k_attachedTimerResolution);
}

void module_zyradig::on_detach() { platform::end_timer_resolution(k_attachedTimerResolution); }

result module_zyradig::uninitialize(bool forced) {
  close_cameras();
  if (g_interrupted) {
    // The process ends next and takes the libraries back. Unloading one now would wait for the
    // loader's lock, which a host thread that unloads this library meanwhile holds while it waits
    // for the interrupt's end.
    m_bridges.uninit_all_in_place(forced);
    return ZYRA_OK;
  }
  m_discovery.release_channels();
  release_phoenix_ports(m_phoenix);
  release_bridge_libraries(forced);
  m_overrideXml.reset();
  return ZYRA_OK;
}

// A library hears whether the host asked for the end or the module is being torn down.
void module_zyradig::release_bridge_libraries(bool forced) { m_bridges.unload_all(forced); }

// A library that asked for a firmware update still goes to enumeration, which unloads the chain.
result module_zyradig::enumerate_cameras(const char* enumerationText, const void* enumerationBlock,
                                         enumeration_form form) {
  m_apiValue = form == enumeration_form::extended ? k_apiValueEnumerateEx : k_apiValueEnumerate;
  // The request keeps what the Phoenix probe found; its ports are no longer needed.
  const enumeration_request request = discovery_request(enumerationText, enumerationBlock, form);
  release_phoenix_ports(m_phoenix);
  if (const result loaded = load_bridge_libraries(enumerationText); loaded.code() == ZYRAERR_NOMODULE) return loaded;
  close_cameras();
  enumeration_outcome found = m_discovery.enumerate(request);
  if (found.answer.failed()) return found.answer;
  adopt_cameras(found);
  if (m_cameras.empty()) return ZYRAERR_NOCAMERA;
  create_record_proxy(found.recordAlignment);
  return ZYRA_OK;
}

// The record and wait object for the cameras just found. A host may still hold the object of an
// earlier enumeration, so that one stays and takes the new alignment. Aligned recording also
// changes the block lengths of every camera view that records aligned.
void module_zyradig::create_record_proxy(uint32_t alignment) {
  if (!m_proxy) m_proxy = std::make_unique<zyraproxy>();
  const bool aligned = alignment == k_unbufferedRecordAlignment;
  m_proxy->set_record_alignment(static_cast<int32_t>(aligned ? alignment : k_defaultRecordAlignment));
  if (!aligned) return;
  for (const std::unique_ptr<zyrabase>& camera : m_cameras)
    if (viewbase* view = camera->get_view(); view != nullptr) view->set_record_alignment(alignment);
}

// Handles of an earlier enumeration stop answering: their cameras go before the new list is made.
void module_zyradig::close_cameras() {
  for (std::unique_ptr<zyrabase>& camera : m_cameras) camera->close(true).ignore();  // each is deleted anyway
  // After an interrupt the host's threads may still be inside a request of these cameras until
  // the process ends a moment later: the closed objects stay for them.
  if (!g_interrupted) m_cameras.clear();
}

// One camera object over each view that the enumerator found and its device accepts; a pair that
// the driver table combines becomes one camera. Then the companions.
void module_zyradig::adopt_cameras(enumeration_outcome& found) {
  std::vector<int32_t> cameraOf(found.cameras.size(), -1);
  for (size_t index = 0; index < found.cameras.size(); ++index) {
    std::unique_ptr<viewbase> view = camera_view(found.cameras[index].camera);
    if (view == nullptr) continue;
    view->m_moduleValue = m_apiValue;
    auto camera = std::make_unique<zyraview>(std::move(view));
    camera->set_overridexml(m_overrideXml.get());
    cameraOf[index] = static_cast<int32_t>(m_cameras.size());
    m_cameras.push_back(std::move(camera));
  }
  for (size_t index = 0; index < found.cameras.size(); ++index) {
    const int32_t companion = found.cameras[index].companion;
    if (cameraOf[index] < 0 || companion < 0 || cameraOf[static_cast<size_t>(companion)] < 0) continue;
    m_cameras[static_cast<size_t>(cameraOf[index])]->set_companion(
        m_cameras[static_cast<size_t>(cameraOf[static_cast<size_t>(companion)])].get());
  }
}

// The view a found camera gives: the combined view of a pair, or its own view; either only when
// its devices answer.
std::unique_ptr<viewbase> module_zyradig::camera_view(slot_camera& found) {
  const driver_table& drivers = product_drivers();
  std::unique_ptr<viewbase> view =
      found.partner != nullptr && drivers.can_combine()
          ? drivers.multiview().create(std::move(found.view), std::move(found.partner), found.combineKind)
          : std::move(found.view);
  if (view == nullptr || view->verify_device().failed()) return nullptr;
  return view;
}

result module_zyradig::set_value(int32_t, void*, int32_t, int32_t) { return ZYRAERR_UNKNOWNPARAMID; }

result module_zyradig::get_value(int32_t id, void* buf, int32_t bufsize, int32_t) {
  if (id != ZYRA_MODVALUE_CAMERACOUNT) return ZYRAERR_UNKNOWNPARAMID;
  if (buf == nullptr || bufsize < static_cast<int32_t>(sizeof(int32_t))) return ZYRAERR_INVALIDPARAM;
  const auto count = static_cast<int32_t>(m_cameras.size());
  std::memcpy(buf, &count, sizeof count);
  return ZYRA_OK;
}

zyrabase* module_zyradig::open_camera(int32_t index, int32_t& error) {
  if (m_cameras.empty()) {
    error = ZYRAERR_NOCAMERA;
    return nullptr;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= m_cameras.size()) {
    error = ZYRAERR_INVALIDPARAM;
    return nullptr;
  }
  return m_cameras[static_cast<std::size_t>(index)].get();
}

zyrabase* module_zyradig::open_camera_byname(const char* name, int32_t& error) {
  if (name == nullptr || !platform::starts_with_nocase(name, k_cameraNamePrefix)) return nullptr;
  if (m_cameras.empty()) {
    error = ZYRAERR_NOCAMERA;
    return nullptr;
  }
  return open_camera(parse_leading_int(name + k_cameraNamePrefix.size()), error);
}

zyrabase* module_zyradig::find_camera(const void* handle) {
  auto found = std::find_if(m_cameras.begin(), m_cameras.end(),
                            [handle](const std::unique_ptr<zyrabase>& camera) { return camera.get() == handle; });
  return found == m_cameras.end() ? nullptr : found->get();
}

}  // namespace zyra
