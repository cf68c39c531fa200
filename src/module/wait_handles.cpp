// The process-wide registry of wait handles.
#include "module/wait_handles.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zyra {
namespace {

// Holders are found by comparing addresses in a plain list. The shared pointers let a holder
// outlive its removal from the list for as long as a waiter still has it.
struct holder_registry {
  std::mutex lock;
  std::vector<std::shared_ptr<eventholder>> holders;
};

// Built at the first call, which the language makes safe against several threads arriving
// together.
holder_registry& registry() {
  static holder_registry instance;
  return instance;
}

// The entry of `handle`; the caller holds the registry lock.
std::vector<std::shared_ptr<eventholder>>::iterator find_locked(holder_registry& r, const void* handle) {
  return std::find_if(r.holders.begin(), r.holders.end(),
                      [handle](const std::shared_ptr<eventholder>& h) { return h.get() == handle; });
}

}  // namespace

// Takes the registry lock itself, so code that already holds it must read m_camera directly, as
// the forget and signal loops do.
zyrabase* eventholder::camera() const {
  std::lock_guard guard(registry().lock);
  return m_camera;
}

eventholder* eventholder_create(zyrabase* camera) {
  auto holder = std::make_shared<eventholder>(camera);
  // Auto-reset: one signal releases one wait.
  holder->m_event.set_manualreset(false);
  // Made before the holder is listed, so a failure leaves nothing to undo and lookups see only
  // holders that have an event.
  if (!holder->m_event.create()) return nullptr;
  holder_registry& r = registry();
  std::lock_guard guard(r.lock);
  r.holders.push_back(holder);
  return holder.get();
}

void eventholder_registry_prepare() { registry(); }

bool eventholder_is_registered(const void* handle) { return eventholder_find(handle) != nullptr; }

// The handle is only compared, never dereferenced, so a stale or arbitrary pointer simply yields
// null.
std::shared_ptr<eventholder> eventholder_find(const void* handle) {
  if (handle == nullptr) return nullptr;
  holder_registry& r = registry();
  std::lock_guard guard(r.lock);
  auto it = find_locked(r, handle);
  return it == r.holders.end() ? nullptr : *it;
}

// A holder whose camera is gone is still handed back in `holder`, although the result is an error.
result eventholder_lookup(const void* handle, std::shared_ptr<eventholder>& holder, zyrabase*& camera) {
  holder = eventholder_find(handle);
  camera = holder ? holder->camera() : nullptr;
  return camera != nullptr ? result{ZYRA_OK} : result{ZYRAERR_INVALIDWAITHANDLE};
}

result eventholder_delete(const void* handle) {
  std::shared_ptr<eventholder> holder;
  {
    holder_registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = find_locked(r, handle);
    if (it == r.holders.end()) return ZYRAERR_INVALIDWAITHANDLE;
    // Kept outside the block, so that signalling and a possible destruction happen after the lock
    // is released. The last entry fills the gap, so the list has no lasting order.
    holder = std::move(*it);
    *it = std::move(r.holders.back());
    r.holders.pop_back();
  }
  // A waiter that still holds it wakes and finds the handle gone; the event closes with the last owner.
  holder->signal();
  return ZYRA_OK;
}

void eventholder_forget_camera(const zyrabase* camera) {
  holder_registry& r = registry();
  std::lock_guard guard(r.lock);
  for (const auto& holder : r.holders) {
    if (holder->m_camera != camera) continue;
    // Cleared before the event is set: a waiter that wakes and asks for its camera gets null.
    holder->m_camera = nullptr;
    holder->m_event.set();
  }
}

void eventholder_signal_camera(const zyrabase* camera) {
  holder_registry& r = registry();
  std::lock_guard guard(r.lock);
  for (const auto& holder : r.holders)
    if (holder->m_camera == camera) holder->m_event.set();
}

void eventholder_delete_all() {
  std::vector<std::shared_ptr<eventholder>> closing;
  {
    holder_registry& r = registry();
    std::lock_guard guard(r.lock);
    // Emptied in one step, so no lookup finds a holder that is about to be signalled.
    closing.swap(r.holders);
  }
  for (const auto& holder : closing) holder->signal();
}

}  // namespace zyra
