// zyra-capture: a small host of the module. It loads the module from its own folder, as a host
// application does, and prints what the module answers; a failure prints the module's error text,
// with what to try next where a first mistake is likely, and ends with a non-zero exit code.
#include <algorithm>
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
#include "examples/zyra-capture/record_info.h"
#include "sim/bridge/brgsim.h"
#include "sim/host/zyra_host.h"

namespace {

using namespace zyra::capture;
using zyra::sim::zyra_host;

// A text the simulated bridge answers through one of its entries; none when it is not beside us.
std::optional<std::string> bridge_text(const char* entry) {
  const std::optional<loaded_library> bridge = loaded_library::load(program_folder(), "brgsim");
  auto answer = bridge ? reinterpret_cast<brgsim_models_fn>(bridge->entry(entry)) : nullptr;
  if (answer == nullptr) return std::nullopt;
  std::vector<char> text(static_cast<std::size_t>(std::max(answer(nullptr, 0), 1)));
  answer(text.data(), static_cast<int32_t>(text.size()));
  return std::string(text.data());
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (end > 0) lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Why a model gives no camera when its channel is alone, by its name; empty for one that does.
std::string no_camera_note(std::string_view notes, std::string_view model) {
  for (const std::string_view line : lines_of(notes)) {
    const std::size_t blank = line.find(' ');
    if (line.substr(0, blank) == model) return std::string(line.substr(blank + 1));
  }
  return {};
}

bool holds(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

// The family of a model, by its name and its description. Later rules take the place of earlier
// ones: a USB camera on the IIDC bus is an IIDC camera.
std::string_view family_of(std::string_view line) {
  const std::string_view name = line.substr(0, line.find(' '));
  const std::string_view description = line.substr(std::min(name.size() + 1, line.size()));
  const std::string_view first = description.substr(0, description.find(' '));
  std::string_view family;
  if (first == "VEXA") family = "VEXA serial-command cameras";
  if (first != "VEXA" && holds(line, "GenICam")) family = "GenICam line cameras";
  if (holds(line, "USB camera")) family = "USB feature cameras";
  if (holds(line, "flat panel")) family = "flat panels";
  if (holds(line, "sensor that its bridge describes")) family = "sensors their bridge describes";
  if (holds(line, "second-generation line sensor")) family = "command-set line sensors";
  if (holds(line, "first-generation")) family = "first-generation line sensors";
  if (holds(line, "IEEE 1394")) family = "IIDC cameras on IEEE 1394";
  if (holds(line, "IIDC camera on USB 2")) family = "IIDC cameras on USB 2";
  if (holds(line, "features in the bridge")) family = "cameras with their features in the bridge";
  if (first == "IIDC2") family = "IIDC2 register cameras";
  for (const std::string_view kind : {"text-command", "sensor-command", "register-protocol", "register dictionary"}) {
    if (holds(line, kind)) family = "special-purpose serial cameras";
  }
  if (name.rfind("direct", 0) == 0) family = "direct grabber cameras";
  if (holds(line, "combined pair of two")) family = "combined camera pairs";
  return family.empty() ? std::string_view("other simulated cameras") : family;
}

// The models the simulated bridge beside us can offer, a line each, under a heading for each
// family in the order the families first come; a model that gives no camera alone says why.
int list_models() {
  const std::optional<std::string> models = bridge_text(BRGSIM_MODELS_ENTRY);
  if (!models) {
    std::fprintf(stderr, "zyra-capture: the simulated bridge is not beside this program\n");
    return k_exitFailure;
  }
  const std::string notes = bridge_text(BRGSIM_MODEL_NOTES_ENTRY).value_or(std::string());
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> families;
  for (const std::string_view line : lines_of(*models)) {
    const std::string_view family = family_of(line);
    auto found = std::find_if(families.begin(), families.end(), [&](const auto& each) { return each.first == family; });
    if (found == families.end()) found = families.insert(families.end(), {family, {}});
    found->second.push_back(line);
  }
  for (const auto& [family, lines] : families) {
    std::printf("# %.*s (%d)\n", static_cast<int>(family.size()), family.data(), static_cast<int>(lines.size()));
    for (const std::string_view line : lines) {
      const std::string note = no_camera_note(notes, line.substr(0, line.find(' ')));
      std::printf("%.*s%s%s%s\n", static_cast<int>(line.size()), line.data(),
                  note.empty() ? "" : " (no camera alone: ", note.c_str(), note.empty() ? "" : ")");
    }
  }
  return 0;
}

// The channels of ZYRA_SIM_CAMERAS whose models give no camera alone, with why, when the module
// found fewer cameras than there are channels; `lead` begins each line.
void name_channels_without_camera(int32_t found, std::FILE* to, const char* lead) {
  const std::optional<std::string> cameras = environment("ZYRA_SIM_CAMERAS");
  if (!cameras) return;
  std::vector<std::string> channels;
  for (std::size_t from = 0; from <= cameras->size();) {
    const std::size_t comma = std::min(cameras->find(',', from), cameras->size());
    channels.push_back(cameras->substr(from, comma - from));
    from = comma + 1;
  }
  if (found >= static_cast<int32_t>(channels.size())) return;
  const std::string notes = bridge_text(BRGSIM_MODEL_NOTES_ENTRY).value_or(std::string());
  int32_t named = 0;
  for (std::size_t at = 0; at < channels.size(); ++at) {
    // A model may carry its firmware after an "@".
    const std::string model = channels[at].substr(0, channels[at].find('@'));
    if (const std::string note = no_camera_note(notes, model); !note.empty()) {
      std::fprintf(to, "%schannel %d (%s) gave no camera: %s\n", lead, static_cast<int>(at), channels[at].c_str(),
                   note.c_str());
      ++named;
    }
  }
  if (named > 0 && found == 0) {
    std::fprintf(to, "%szyra-capture models marks the models that give no camera alone; name others\n", lead);
  }
}

int list_cameras(const zyra_host& host) {
  if (!start_module(host)) {
    name_channels_without_camera(0, stderr, "zyra-capture: ");
    return k_exitFailure;
  }
  const int32_t count = host.camera_count();
  for (int32_t index = 0; index < count; ++index) {
    void* camera = nullptr;
    if (host.open_camera(index, camera) < 0) return fail_with_module_error(host, "open");
    std::printf("%d: %s %s (%s) %s\n", index, host.camera_text(camera, ZYRASTR_VENDOR).c_str(),
                host.camera_text(camera, ZYRASTR_MODEL).c_str(), host.camera_text(camera, ZYRASTR_CAMERAID).c_str(),
                host.camera_text(camera, ZYRASTR_CAMERAVERSION).c_str());
  }
  name_channels_without_camera(count, stdout, "");
  host.uninitialize();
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
  if (asked.what == verb::info) return show_record(asked);
  std::optional<zyra_host> host = load_module();
  if (!host) return k_exitFailure;
  switch (asked.what) {
    case verb::list:
      return list_cameras(*host);
    case verb::props:
      return show_properties(*host, asked);
    default:
      return grab(*host, asked);
  }
}
