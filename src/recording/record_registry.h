// The live record files. A record handle that a host holds is the address of a record file; every
// handle is looked up here before it is used, and a look-up keeps the file alive for the call, so
// that a close on another thread cannot delete it underneath.
#pragma once

#include <memory>

#include "recording/record_file.h"

namespace zyra {

// Makes the list now. Objects made before it are destroyed after it; the module makes it before
// its cameras' owner, so that at unload the cameras are closed while their files still stand.
void record_registry_prepare();
void record_registry_add(const std::shared_ptr<recfile>& record);
// The file of `handle`, or null when the address is not a live record file; the address itself
// is never followed.
std::shared_ptr<recfile> record_registry_find(const void* handle);
bool record_registry_contains(const void* handle);
void record_registry_remove(const void* handle);
// Closes every live file and leaves it listed, so that its host's own close later finds it closed.
void record_registry_close_all();

}  // namespace zyra
