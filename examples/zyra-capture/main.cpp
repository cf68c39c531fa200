// zyra-capture: a small host of the module. It loads the module from its own folder, as a host
// application does, and prints what the module answers; a failure prints the module's error text,
// with what to try next where a first mistake is likely, and ends with a non-zero exit code.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "examples/zyra-capture/camera_properties.h"
#include "examples/zyra-capture/command_line.h"
#include "examples/zyra-capture/grab.h"
#include "examples/zyra-capture/host_system.h"
#include "examples/zyra-capture/module_start.h"
#include "sim/bridge/brgsim.h"
#include "sim/host/zyra_host.h"

namespace {

using namespace zyra::capture;
using zyra::sim::zyra_host;

// The models the simulated bridge beside us can offer, one a line.
int list_models() {
  const std::optional<loaded_library> bridge = loaded_library::load(program_folder(), "brgsim");
  auto describe = bridge ? reinterpret_cast<brgsim_models_fn>(bridge->entry(BRGSIM_MODELS_ENTRY)) : nullptr;
  if (describe == nullptr) {
    std::fprintf(stderr, "zyra-capture: the simulated bridge is not beside this program\n");
    return k_exitFailure;
  }
  std::vector<char> text(static_cast<std::size_t>(describe(nullptr, 0)));
  describe(text.data(), static_cast<int32_t>(text.size()));
  std::fputs(text.data(), stdout);
  return 0;
}

int list_cameras(const zyra_host& host) {
  if (!start_module(host)) return k_exitFailure;
  const int32_t count = host.camera_count();
  for (int32_t index = 0; index < count; ++index) {
    void* camera = nullptr;
    if (host.open_camera(index, camera) < 0) return fail_with_module_error(host, "open");
    std::printf("%d: %s %s (%s) %s\n", index, host.camera_text(camera, ZYRASTR_VENDOR).c_str(),
                host.camera_text(camera, ZYRASTR_MODEL).c_str(), host.camera_text(camera, ZYRASTR_CAMERAID).c_str(),
                host.camera_text(camera, ZYRASTR_CAMERAVERSION).c_str());
  }
  host.uninitialize();
  return 0;
}

int list_properties(const zyra_host& host, int32_t index) {
  void* camera = open_for_host(host, index);
  if (camera == nullptr) return k_exitFailure;
  const camera_properties properties(host, camera);
  for (int32_t id = properties.next_id(0); id != 0; id = properties.next_id(id)) properties.print(id);
  close_for_host(host, camera);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parse_command_line(argc, argv);
  if (const usage_error* wrong = std::get_if<usage_error>(&parsed)) {
    std::fprintf(stderr, "zyra-capture: %s\n", wrong->text.c_str());
    print_usage(stderr);
    return k_exitUsage;
  }
  const request& asked = std::get<request>(parsed);
  if (asked.what == verb::help) {
    print_usage(stdout);
    return 0;
  }
  if (asked.what == verb::models) return list_models();
  std::optional<zyra_host> host = load_module();
  if (!host) return k_exitFailure;
  switch (asked.what) {
    case verb::list:
      return list_cameras(*host);
    case verb::props:
      return list_properties(*host, asked.camera);
    default:
      return grab(*host, asked);
  }
}
