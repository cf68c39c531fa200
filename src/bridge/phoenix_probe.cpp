/*
 * Finds the cameras on the machine's boards and keeps their open ports and model texts in the
 * caller's phoenix_ports. Registry values decide first whether probing takes place; only then is
 * the library loaded and board after board opened and asked for its model. The work runs once
 * until release_phoenix_ports resets the record. A result of ZYRA_OK does not mean that a camera
 * was found.
 */
#include "bridge/phoenix_probe.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/registry.h"
#include "bridge/model_probe.h"
#include "bridge/phoenix_port.h"
#include "platform/text.h"

namespace zyra {
namespace {

constexpr const char* k_modulesKey = "HKLM\\SOFTWARE\\Vantrel\\ZYRA\\Modules";
constexpr const char* k_phoenixSubkey = "Phoenix";
constexpr const char* k_ownSubkey = "zyradig";
constexpr const char* k_tavixSlowRate = "use.tavix.9600bps.as.Z6116_12";
constexpr const char* k_configFile = "Vantrel_ZYRA.pcf";
constexpr std::string_view k_ownDevicePrefix = "Vantrel ";
constexpr std::string_view k_vexaDevice = "Vantrel VEXA";
constexpr size_t k_commPortListBytes = 512;
constexpr int32_t k_shortTextBytes = 64;
constexpr int32_t k_pathBytes = 260;
constexpr std::string_view k_lineSensorPrefixes[] = {"Z6129", "Z50103", "Z50108", "Z50109", "Z50123", "Z50128"};

std::string read_string(qRegistry& key, const char* subkey, const char* name, int32_t bytes) {
  std::string text(static_cast<size_t>(bytes), '\0');
  key.get_string_default(subkey, name, text, "");
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Two boards that name the same COM port would fight over one camera.
result check_comm_ports(qRegistry& modules, int32_t boards, grabber_mode mode) {
  char claimed[k_commPortListBytes] = {};
  for (int32_t board = 1; board <= boards; ++board) {
    char subkey[32];
    std::snprintf(subkey, sizeof subkey, "%s\\%02d", k_phoenixSubkey, board);
    std::string ports = read_string(modules, subkey, "comm.port", k_shortTextBytes);
    if (ports.empty()) continue;
    // Outside selector mode only the first port of a list such as "COM3,COM4" counts; in selector
    // mode each one must be unique across the boards.
    if (mode != grabber_mode::selector) ports = ports.substr(0, ports.find(','));
    if (textlist_merge(claimed, ',', ports) > 0) return ZYRAERR_CONFLICTCOMMPORT;
  }
  return ZYRA_OK;
}

// The boards carry another maker's cameras, or the host drives them directly.
bool boards_are_probed(qRegistry& modules, grabber_mode mode) {
  if (mode == grabber_mode::direct) return false;
  const std::string device = read_string(modules, k_phoenixSubkey, "device.type", k_shortTextBytes);
  // An empty or foreign device type is probed. Of the types with the own prefix, only k_vexaDevice
  // is.
  return !platform::starts_with_nocase(device, k_ownDevicePrefix) || platform::equal_nocase(device, k_vexaDevice);
}

std::string config_file_path(qRegistry& modules) {
  std::string folder = read_string(modules, k_phoenixSubkey, "load.at", k_pathBytes);
  // Without a folder the bare file name is passed to the library.
  if (!folder.empty()) folder += '\\';
  return folder + k_configFile;
}

bool is_line_sensor(std::string_view model) {
  for (std::string_view prefix : k_lineSensorPrefixes)
    if (model.starts_with(prefix)) return true;
  return false;
}

void probe_ports(phoenix_ports& found, qRegistry& modules, int32_t boards, flags<probe_flag> probe) {
  const int32_t slowRateFlag = modules.get_dword(k_ownSubkey, k_tavixSlowRate, 0);
  // A single board is asked at 9600 baud only.
  if (boards == 1) probe.clear(probe_flag::baud_38400);
  const std::string config = config_file_path(modules);
  for (int32_t board = 0; board < boards; ++board) {
    int32_t boardFlags = 0;
    std::unique_ptr<portphx> port = open_phoenix_port(board, config.c_str(), boardFlags);
    // A board that cannot be opened ends the search, so later boards are not tried; one without an
    // accepted model is merely skipped.
    if (port == nullptr) break;
    std::optional<std::string> model = probe_serial_model(*port, probe, slowRateFlag);
    if (!model.has_value()) continue;  // the port closes with its object
    // Both lists grow together, so a model and its port share one index.
    found.models.push_back(*model);
    found.ports.push_back(std::move(port));
  }
  // Starts false for an empty list, which the loop below would otherwise leave as true.
  found.allLineSensors = !found.models.empty();
  for (const std::string& model : found.models) found.allLineSensors = found.allLineSensors && is_line_sensor(model);
}

}  // namespace

result probe_phoenix_boards(phoenix_ports& found, grabber_mode mode) {
  if (found.probed) return ZYRA_OK;
  // Set before any check, so a disabled or conflicting setup is not examined again on the next
  // call, which answers ZYRA_OK.
  found.probed = true;
  found.allLineSensors = false;
  const int32_t boards = count_phoenix_boards();
  qRegistry modules(k_modulesKey);
  if (!modules.has_key(k_phoenixSubkey) || modules.get_dword(k_phoenixSubkey, "disable", 0) != 0) return ZYRA_OK;
  // Runs before the mode is looked at, so a port conflict is reported in direct mode too.
  ZYRA_TRY(check_comm_ports(modules, boards, mode));
  if (!boards_are_probed(modules, mode) || boards < 1) return ZYRA_OK;
  const flags<probe_flag> probe = read_serial_probe_flags(modules, k_phoenixSubkey);
  // With any_model set the boards are not probed and the library is not loaded.
  if (probe.has(probe_flag::any_model) || !load_phoenix_library()) return ZYRA_OK;
  probe_ports(found, modules, boards, probe);
  return ZYRA_OK;
}

void release_phoenix_ports(phoenix_ports& found) {
  // Closing needs the library's release entry, so it comes before the unload.
  for (std::unique_ptr<portbase3>& port : found.ports) port->close().ignore();  // deleted next
  found = {};
  unload_phoenix_library();
}

}  // namespace zyra
