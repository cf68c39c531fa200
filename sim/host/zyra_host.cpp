#include "sim/host/zyra_host.h"

#include <cstring>
#include <utility>

#include "platform/library.h"

namespace zyra::sim {
namespace {

constexpr std::size_t k_lastErrorBytes = 256;
constexpr std::size_t k_cameraTextBytes = 256;

}  // namespace

std::optional<zyra_host> zyra_host::load(const char* libraryPath) {
  platform::os_library library = platform::load_library(libraryPath);
  if (library == nullptr) return std::nullopt;
  auto entry = reinterpret_cast<zyraproc_function>(platform::find_entry(library, "zyraproc"));
  if (entry == nullptr) {
    platform::free_library(library);
    return std::nullopt;
  }
  return zyra_host(library, entry);
}

zyra_host::zyra_host(zyra_host&& other) noexcept
    : m_library(std::exchange(other.m_library, nullptr)), m_entry(std::exchange(other.m_entry, nullptr)) {}

zyra_host::~zyra_host() {
  if (m_library != nullptr) platform::free_library(static_cast<platform::os_library>(m_library));
}

int32_t zyra_host::call(void* handle, int32_t code, int32_t arg, void* buf, int32_t bufsize, void* buf2) const {
  zyraparam param{code, arg, buf, bufsize, buf2};
  return m_entry(handle, &param);
}

int32_t zyra_host::interface_version() const { return m_entry(nullptr, nullptr); }

int32_t zyra_host::initialize(const char* optionText) const {
  return call(nullptr, ZYRAFN_MOD_INIT, 0, const_cast<char*>(optionText));
}

int32_t zyra_host::initialize(const zyrainit_record& record) const {
  return call(nullptr, ZYRAFN_MOD_INITEX, 0, const_cast<zyrainit_record*>(&record), sizeof record);
}

int32_t zyra_host::enumerate(const char* optionText) const {
  return call(nullptr, ZYRAFN_MOD_ENUMERATE, 0, const_cast<char*>(optionText));
}

int32_t zyra_host::enumerate_ex(const void* block) const {
  return call(nullptr, ZYRAFN_MOD_ENUMERATEEX, 0, const_cast<void*>(block));
}

int32_t zyra_host::uninitialize() const { return call(nullptr, ZYRAFN_MOD_UNINIT); }

int32_t zyra_host::set_trace_object(zyratrace_object* object, int32_t flagWord) const {
  return call(nullptr, ZYRAFN_MOD_SETTRACESINKS, flagWord, object);
}

int32_t zyra_host::camera_count() const {
  int32_t count = 0;
  const int32_t answer = call(nullptr, ZYRAFN_PROP_GETVALUE, ZYRA_MODVALUE_CAMERACOUNT, &count, sizeof count);
  return answer < 0 ? answer : count;
}

int32_t zyra_host::open_camera(int32_t index, void*& handle) const {
  handle = nullptr;
  return call(nullptr, ZYRAFN_MOD_OPENCAMERA, index, &handle, sizeof handle);
}

zyra_host::last_error zyra_host::get_last_error() const {
  char text[k_lastErrorBytes] = {};
  const int32_t code = call(nullptr, ZYRAFN_GETLASTERROR, 0, text, sizeof text);
  return {code, text};
}

void* zyra_host::get_proxy() const {
  void* proxy = nullptr;
  call(nullptr, ZYRAFN_MOD_GETPROXY, 0, &proxy, sizeof proxy);
  return proxy;
}

int32_t zyra_host::call_object(void* object, zyraparam& param) {
  // A camera object's first virtual operation takes the block; its table is the object's first word.
  const auto* table = *static_cast<const zyraobject_functions* const*>(object);
  return table->dispatch(object, &param);
}

std::string zyra_host::camera_text(void* camera, int32_t id) const {
  char text[k_cameraTextBytes] = {};
  if (call(camera, ZYRAFN_PROP_GETVALUE, id, text, sizeof text) < 0) return {};
  return std::string(text, strnlen(text, sizeof text));
}

std::optional<double> zyra_host::get_property(void* camera, int32_t id, int32_t* failure) const {
  double value = 0;
  const int32_t answer = call(camera, ZYRAFN_PROP_GETVALUE, id, &value, sizeof value);
  if (failure != nullptr) *failure = answer < 0 ? answer : 0;
  if (answer < 0) return std::nullopt;
  return value;
}

int32_t zyra_host::set_property(void* camera, int32_t id, double value) const {
  return call(camera, ZYRAFN_PROP_SETVALUE, id, &value, sizeof value);
}

}  // namespace zyra::sim
