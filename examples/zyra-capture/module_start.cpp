#include "examples/zyra-capture/module_start.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "examples/zyra-capture/host_system.h"
#include "zyra/errors.h"

namespace zyra::capture {
namespace {

// The module key of a standard installation, unless ZYRA_REGPATH names another.
constexpr const char* k_standardRegistryPath = ZYRA_REGISTRY_STANDARD_PATH;

std::string module_key_path() { return environment("ZYRA_REGPATH").value_or(k_standardRegistryPath); }

// The key whose subkeys name the bridge libraries: the module key's parent.
std::string bridges_key_path() {
  const std::string moduleKey = module_key_path();
  const std::size_t last = moduleKey.find_last_of('\\');
  return last == std::string::npos ? moduleKey : moduleKey.substr(0, last);
}

// Enumeration found no bridge library to ask for cameras: nothing is registered, or nothing that
// loads, which on a fresh machine means the registry is not the one the user thinks.
void explain_missing_bridge() {
  std::fprintf(stderr,
               "zyra-capture: no bridge library is registered: no subkey of %s names a library that loads\n"
               "zyra-capture: on Windows that is the system registry; elsewhere the REGEDIT4 file that "
               "ZYRA_REGISTRY names (unset: zyra.reg beside the module)\n"
               "zyra-capture: scripts/demo.sh registers the simulated bridge; docs/configuration.md tells how\n",
               bridges_key_path().c_str());
}

// Camera `index` is not among those found: say how many there are.
void explain_camera_number(int32_t index, int32_t count) {
  if (count == 1) {
    std::fprintf(stderr, "zyra-capture: there is no camera %d: the module found 1 camera, number 0", index);
  } else {
    std::fprintf(stderr, "zyra-capture: there is no camera %d: the module found %d cameras, numbers 0 to %d", index,
                 count, count - 1);
  }
  std::fprintf(stderr, "; zyra-capture list shows them by number\n");
}

}  // namespace

int fail_with_module_error(const sim::zyra_host& host, const char* what) {
  const sim::zyra_host::last_error error = host.get_last_error();
  std::fprintf(stderr, "zyra-capture: %s: %s\n", what, error.text.c_str());
  return k_exitFailure;
}

std::string error_text(const sim::zyra_host& host, void* camera, int32_t code) {
  // A camera gives the text of a result code as the text of that code's id.
  if (camera != nullptr) {
    if (std::string text = host.camera_text(camera, code); !text.empty()) return text;
  }
  // The module keeps the text of its own requests' last failure.
  const sim::zyra_host::last_error error = host.get_last_error();
  const std::string_view prefix = "0x00000000: zyradig.dll: ";
  if (error.code == code && error.text.size() > prefix.size()) return error.text.substr(prefix.size());
  return {};
}

int fail_with_camera_error(const sim::zyra_host& host, void* camera, int32_t code, const char* what) {
  const std::string text = error_text(host, camera, code);
  std::fprintf(stderr, "zyra-capture: %s: 0x%08X%s%s\n", what, static_cast<uint32_t>(code), text.empty() ? "" : ": ",
               text.c_str());
  return k_exitFailure;
}

std::optional<sim::zyra_host> load_module() {
  std::optional<sim::zyra_host> host = sim::zyra_host::load(beside_program("zyradig.dll").c_str());
  if (!host) std::fprintf(stderr, "zyra-capture: the module does not load from %s\n", program_folder().c_str());
  return host;
}

bool start_module(const sim::zyra_host& host) {
  const std::string path = module_key_path();
  const zyrainit_hostblock noOptions{};
  const zyrainit_record record{sizeof record, 0, &noOptions, path.c_str()};
  if (host.initialize(record) < 0) {
    fail_with_module_error(host, "initialisation");
    return false;
  }
  if (const int32_t found = host.enumerate_ex(&record); found < 0) {
    fail_with_module_error(host, "enumeration");
    if (found == ZYRAERR_NOMODULE) explain_missing_bridge();
    return false;
  }
  return true;
}

void* open_for_host(const sim::zyra_host& host, int32_t index) {
  if (!start_module(host)) return nullptr;
  if (const int32_t count = host.camera_count(); count >= 0 && index >= count) {
    explain_camera_number(index, count);
    host.uninitialize();
    return nullptr;
  }
  void* camera = nullptr;
  if (host.open_camera(index, camera) < 0 || host.call(camera, ZYRAFN_DEV_OPEN) < 0) {
    fail_with_module_error(host, "open");
    return nullptr;
  }
  return camera;
}

void close_for_host(const sim::zyra_host& host, void* camera) {
  host.call(camera, ZYRAFN_DEV_CLOSE);
  host.uninitialize();
}

}  // namespace zyra::capture
