#include "recording/record_registry.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/library.h"

namespace zyra {

namespace {

struct registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<recfile>> files;
};

// The files still open go when the library is unloaded. When the whole process ends they are left
// to the system: on Windows their writers have been ended by then, and closing a file would wait
// for its writer.
struct registry_lifetime {
  std::unique_ptr<registry> files = std::make_unique<registry>();
  ~registry_lifetime() {
    if (!platform::process_is_ending()) return;
    [[maybe_unused]] registry* left = files.release();  // the system takes them back
  }
};

registry& live_files() {
  static registry_lifetime lifetime;
  return *lifetime.files;
}

auto find_locked(registry& r, const void* handle) {
  return std::find_if(r.files.begin(), r.files.end(),
                      [handle](const std::shared_ptr<recfile>& file) { return file.get() == handle; });
}

}  // namespace

void record_registry_prepare() { live_files(); }

void record_registry_add(const std::shared_ptr<recfile>& record) {
  registry& r = live_files();
  std::lock_guard guard(r.mutex);
  r.files.push_back(record);
}

std::shared_ptr<recfile> record_registry_find(const void* handle) {
  if (handle == nullptr) return nullptr;
  registry& r = live_files();
  std::lock_guard guard(r.mutex);
  auto found = find_locked(r, handle);
  return found == r.files.end() ? nullptr : *found;
}

bool record_registry_contains(const void* handle) { return record_registry_find(handle) != nullptr; }

void record_registry_remove(const void* handle) {
  std::shared_ptr<recfile> leaving;  // destroyed outside the lock: its close may take a while
  registry& r = live_files();
  {
    std::lock_guard guard(r.mutex);
    auto found = find_locked(r, handle);
    if (found == r.files.end()) return;
    leaving = std::move(*found);
    if (found != std::prev(r.files.end())) *found = std::move(r.files.back());
    r.files.pop_back();
  }
}

void record_registry_close_all() {
  std::vector<std::shared_ptr<recfile>> open_files;
  registry& r = live_files();
  {
    std::lock_guard guard(r.mutex);
    open_files = r.files;
  }
  // A close that fails (a full disk) leaves the file as its last complete session left it.
  for (const std::shared_ptr<recfile>& file : open_files) file->recfile_close().ignore();
}

}  // namespace zyra
