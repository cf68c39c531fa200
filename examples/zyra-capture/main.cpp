// zyra-capture: a small host of the module. It loads the module from its own folder, as a host
// application does, and prints what the module answers; a failure prints the module's error text
// and ends with a non-zero exit code.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "sim/bridge/brgsim.h"
#include "sim/host/zyra_host.h"
#include "zyra/propattr.h"

namespace {

using zyra::sim::zyra_host;

constexpr int k_exitFailure = 1;
constexpr int k_exitUsage = 2;
// The module key of a standard installation, unless ZYRA_REGPATH names another.
constexpr const char* k_standardRegistryPath = ZYRA_REGISTRY_STANDARD_PATH;

std::string beside_me(std::string_view file) {
  return zyra::platform::join_path(zyra::platform::path_folder(zyra::platform::own_module_path()), file);
}

int usage() {
  std::fprintf(stderr,
               "usage: zyra-capture models\n"
               "       zyra-capture list\n"
               "       zyra-capture props N\n");
  return k_exitUsage;
}

int fail_with_module_error(const zyra_host& host, const char* what) {
  const zyra_host::last_error error = host.get_last_error();
  std::fprintf(stderr, "zyra-capture: %s: %s\n", what, error.text.c_str());
  return k_exitFailure;
}

// The models the simulated bridge beside us can offer, one a line.
int list_models() {
  zyra::platform::os_library bridge = zyra::platform::load_library(beside_me("brgsim.dll").c_str());
  auto describe = bridge != nullptr
                      ? reinterpret_cast<brgsim_models_fn>(zyra::platform::find_entry(bridge, BRGSIM_MODELS_ENTRY))
                      : nullptr;
  if (describe == nullptr) {
    std::fprintf(stderr, "zyra-capture: the simulated bridge is not beside this program\n");
    if (bridge != nullptr) zyra::platform::free_library(bridge);
    return k_exitFailure;
  }
  std::vector<char> text(static_cast<std::size_t>(describe(nullptr, 0)));
  describe(text.data(), static_cast<int32_t>(text.size()));
  std::fputs(text.data(), stdout);
  zyra::platform::free_library(bridge);
  return 0;
}

std::optional<zyra_host> load_module() {
  std::optional<zyra_host> host = zyra_host::load(beside_me("zyradig.dll").c_str());
  if (!host) std::fprintf(stderr, "zyra-capture: the module does not load from %s\n", beside_me("").c_str());
  return host;
}

// Initialises the module and finds the cameras; false after it has said why not.
bool start_module(const zyra_host& host) {
  const std::string path = zyra::platform::get_environment("ZYRA_REGPATH").value_or(k_standardRegistryPath);
  const std::string options = "regpath=" + path;
  if (host.initialize(options.c_str()) < 0) return fail_with_module_error(host, "initialisation") == 0;
  if (host.enumerate() < 0) return fail_with_module_error(host, "enumeration") == 0;
  return true;
}

int list_cameras(const zyra_host& host) {
  if (!start_module(host)) return k_exitFailure;
  const int32_t count = host.camera_count();
  for (int32_t index = 0; index < count; ++index) {
    void* camera = nullptr;
    if (host.open_camera(index, camera) < 0) return fail_with_module_error(host, "open");
    std::printf("%d: %s %s (%s) %s\n", index, host.camera_text(camera, 0x04000103).c_str(),
                host.camera_text(camera, 0x04000104).c_str(), host.camera_text(camera, 0x04000102).c_str(),
                host.camera_text(camera, 0x04000105).c_str());
  }
  host.uninitialize();
  return 0;
}

std::optional<int32_t> camera_index(const char* text) {
  int32_t index = 0;
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || index < 0) return std::nullopt;
  return index;
}

// Opens camera `index` for the host; null after it has said why not.
void* open_for_host(const zyra_host& host, int32_t index) {
  if (!start_module(host)) return nullptr;
  void* camera = nullptr;
  if (host.open_camera(index, camera) < 0 || host.call(camera, ZYRAFN_DEV_OPEN) < 0) {
    fail_with_module_error(host, "open");
    return nullptr;
  }
  return camera;
}

void close_for_host(const zyra_host& host, void* camera) {
  host.call(camera, ZYRAFN_DEV_CLOSE);
  host.uninitialize();
}

std::string property_name(const zyra_host& host, void* camera, int32_t id) {
  char text[64] = {};
  zyraprop_name block{id, 0, text, sizeof text, 0};
  if (host.call(camera, ZYRAFN_PROP_GETNAME, 0, &block, sizeof block) < 0) return "?";
  return text;
}

std::string value_text(const zyra_host& host, void* camera, int32_t id, double value) {
  char text[64] = {};
  zyraprop_valuetext block{id, 0, &value, 0, 0, text, sizeof text, 0};
  if (host.call(camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block) < 0) return {};
  return text;
}

// A property with few values shows the text of each of them.
constexpr double k_mostValueTexts = 32;

void print_property(const zyra_host& host, void* camera, int32_t id) {
  zyra_propattr attr{};
  attr.size = sizeof attr;
  attr.id = id;
  const bool haveAttr = host.call(camera, ZYRAFN_PROP_GETATTR, 0, &attr, sizeof attr) >= 0;
  int32_t failure = 0;
  const std::optional<double> value = host.get_property(camera, id, &failure);
  std::printf("0x%08X %-32s", static_cast<uint32_t>(id), property_name(host, camera, id).c_str());
  if (value) std::printf(" = %g", *value);
  if (haveAttr) std::printf("  [%g .. %g step %g]", attr.min, attr.max, attr.step);
  if (haveAttr && attr.max - attr.min <= k_mostValueTexts) {
    for (double each = attr.min; each <= attr.max; each += attr.step > 0 ? attr.step : 1) {
      const std::string text = value_text(host, camera, id, each);
      if (!text.empty()) std::printf(" %g:\"%s\"", each, text.c_str());
    }
  }
  std::printf("\n");
}

int list_properties(const zyra_host& host, int32_t index) {
  void* camera = open_for_host(host, index);
  if (camera == nullptr) return k_exitFailure;
  int32_t id = 0;
  while (host.call(camera, ZYRAFN_PROP_GETNEXTID, id, &id, sizeof id) >= 0 && id != 0) {
    print_property(host, camera, id);
  }
  close_for_host(host, camera);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view verb = argv[1];
  if (verb == "models") return list_models();
  std::optional<zyra_host> host = load_module();
  if (!host) return k_exitFailure;
  if (verb == "list") return list_cameras(*host);
  const std::optional<int32_t> index = argc >= 3 ? camera_index(argv[2]) : std::nullopt;
  if (verb == "props" && index) return list_properties(*host, *index);
  return usage();
}
