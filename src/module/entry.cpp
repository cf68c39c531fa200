// The library's one export, and the objects that live as long as the library is loaded.
#include <exception>
#include <memory>
#include <new>

#include "module/module_object.h"
#include "module/wait_handles.h"
#include "platform/handle.h"
#include "platform/library.h"
#include "recording/record_registry.h"

// ZYRA_EXPORT comes from the build: how the system marks the one exported entry.

namespace zyra {
namespace {

// Other processes see this while a module of this kind is loaded.
constexpr const char* k_loadMutexName = "Vantrel:ZYRA:Digital:Load";

// Built in this order when the library is loaded, destroyed in reverse order when it is unloaded.
// The cameras are closed first of all, since they may still use every other object here, the live
// record files among them.
struct process_objects {
  platform::unique_handle loadMutex{platform::create_named_mutex(k_loadMutexName)};
  module_zyradig module;

  process_objects() {
    record_registry_prepare();  // made within these objects, so destroyed after them
    eventholder_registry_prepare();
    platform::set_library_notifications({.attach = attach, .detach = detach});
  }
  ~process_objects() {
    // Unloading a bridge from here must not take this library along.
    platform::hold_own_library();
    auto guard = module.lock();
    module.uninitialize(true).ignore();  // the library is going; nobody hears the answer
  }

  static void attach();
  static void detach();
};

// The process objects go when the library is unloaded, and stay when the whole process ends: on
// Windows the system has ended every other thread then, and closing the cameras would wait for
// threads that never answer. A host that lets the library go while its cameras still run keeps it
// loaded on Windows until their threads have ended, since each holds the library.
struct process_lifetime {
  std::unique_ptr<process_objects> objects = std::make_unique<process_objects>();
  ~process_lifetime() {
    if (!platform::process_is_ending()) return;
    [[maybe_unused]] process_objects* left = objects.release();  // the system takes them back
  }
};

process_lifetime g_process;

// The module may attach while its process objects are still being built.
void process_objects::attach() {
  if (module_zyra* module = module_zyra::current()) module->on_attach();
}
void process_objects::detach() { module_zyradig::on_detach(); }

}  // namespace
}  // namespace zyra

// Every host request enters here. Exceptions stop at this boundary: a failed allocation becomes
// ZYRAERR_NOMEMORY for the host.
ZYRA_EXPORT int32_t zyraproc(void* handle, zyraparam* param) {
  if (param == nullptr) return ZYRA_INTERFACE_VERSION;
  zyra::module_zyra* module = zyra::module_zyra::current();
  if (module == nullptr) return ZYRAERR_INVALIDHANDLE;
  try {
    return module->dispatch(handle, *param);
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  } catch (...) {
    return ZYRAERR_UNREACH;
  }
}
