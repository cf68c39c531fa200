// A thin typed wrapper over `zyraproc`, for programs that load the module as a host does: the
// tests, the benchmarks and the example host. It adds no behaviour of its own; every answer is the
// module's. Its header includes only the public headers; how it loads the library stays in its
// source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zyra/host.h"

namespace zyra::sim {

class zyra_host {
 public:
  // Loads the module library and finds its entry; nothing when either fails.
  static std::optional<zyra_host> load(const char* libraryPath);

  zyra_host(zyra_host&& other) noexcept;
  zyra_host& operator=(zyra_host&&) = delete;
  ~zyra_host();

  // The raw request.
  int32_t call(void* handle, int32_t code, int32_t arg = 0, void* buf = nullptr, int32_t bufsize = 0,
               void* buf2 = nullptr) const;
  // The answer to a null parameter block: the interface version.
  int32_t interface_version() const;

  int32_t initialize(const char* optionText) const;
  int32_t initialize(const zyrainit_record& record) const;
  int32_t enumerate(const char* optionText = nullptr) const;
  int32_t enumerate_ex(const void* block = nullptr) const;
  int32_t uninitialize() const;
  int32_t set_trace_object(zyratrace_object* object, int32_t flagWord) const;

  // The number of cameras found, or the failure code.
  int32_t camera_count() const;
  // The handle of camera `index`, or the failure code.
  int32_t open_camera(int32_t index, void*& handle) const;

  // The calling thread's last error and its text, as the module formats it.
  struct last_error {
    int32_t code;
    std::string text;
  };
  last_error get_last_error() const;

  // The record and wait object, and a request to it through its own first operation.
  void* get_proxy() const;
  static int32_t call_object(void* object, zyraparam& param);

  // The camera's text of a string id, empty when it has none.
  std::string camera_text(void* camera, int32_t id) const;
  // A camera property value, or the failure code in `failure`.
  std::optional<double> get_property(void* camera, int32_t id, int32_t* failure = nullptr) const;
  int32_t set_property(void* camera, int32_t id, double value) const;

 private:
  zyra_host(void* library, zyraproc_function entry) : m_library(library), m_entry(entry) {}

  void* m_library;  // the loaded module, as the platform layer's handle
  zyraproc_function m_entry;
};

}  // namespace zyra::sim
