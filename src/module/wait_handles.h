// Wait handles: an auto-reset event tied to one camera object, made by ZYRAFN_WAIT_OPEN and used by
// the record and wait object's wait calls. The handle a host holds is the holder's address; the
// process-wide registry tells a live handle from any other pointer, and its lock is shared by
// creation, lookup, close and the camera's own close and deletion.
#pragma once

#include <memory>

#include "base/result.h"
#include "base/sync_objects.h"

namespace zyra {

class zyrabase;

class eventholder {
 public:
  explicit eventholder(zyrabase* camera) : m_camera(camera) {}

  // The camera it waits for; null once that camera has been deleted.
  zyrabase* camera() const;
  syncEvent& event() { return m_event; }
  bool signal() { return m_event.set(); }
  void reset() { m_event.reset(); }

 private:
  friend eventholder* eventholder_create(zyrabase* camera);
  friend void eventholder_forget_camera(const zyrabase* camera);
  friend void eventholder_signal_camera(const zyrabase* camera);

  zyrabase* m_camera;  // guarded by the registry lock
  syncEvent m_event;
};

// A registered holder for `camera`; null when its event cannot be made.
eventholder* eventholder_create(zyrabase* camera);
// Builds the registry before the first handle. The library's process objects build it while they
// are made, so that it outlives them: their camera objects forget their handles there as they go,
// also when a host ends or lets the library go without uninitialising.
void eventholder_registry_prepare();
bool eventholder_is_registered(const void* handle);
// The holder of `handle`, kept alive while the caller waits on it even if another thread closes it.
// Null for a handle that is not registered.
std::shared_ptr<eventholder> eventholder_find(const void* handle);
// The holder and its live camera; ZYRAERR_INVALIDWAITHANDLE for an unknown handle or one whose
// camera is gone.
result eventholder_lookup(const void* handle, std::shared_ptr<eventholder>& holder, zyrabase*& camera);
// Unregisters and closes; ZYRAERR_INVALIDWAITHANDLE for an unknown handle.
result eventholder_delete(const void* handle);
// A camera that is being deleted: its holders keep their events but lose their camera.
void eventholder_forget_camera(const zyrabase* camera);
// Wakes every holder of `camera`, so that a wait on one of them notices the camera closing.
void eventholder_signal_camera(const zyrabase* camera);
// Closes every holder (the library unloads).
void eventholder_delete_all();

}  // namespace zyra
