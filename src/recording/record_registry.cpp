#include "recording/record_registry.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace zyra {

namespace {

struct registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<recfile>> files;
};

registry& live_files() {
  static registry files;
  return files;
}

auto find_locked(registry& r, const void* handle) {
  return std::find_if(r.files.begin(), r.files.end(),
                      [handle](const std::shared_ptr<recfile>& file) { return file.get() == handle; });
}

}  // namespace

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

}  // namespace zyra
