// What the simulated bridge's log shows of an IIDC2 camera's registers: the lines of a request, the
// value last written to a register, and the property checks the IIDC2 system tests share.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/bridge.h"
#include "zyra/propattr.h"

namespace zyra::iidc2_log {

// Registers of the simulated camera, as its directory lays them out: group g at 0x100000 +
// 0x10000 g, a feature at its offset in the group, its value 28 bytes into an enumerated or
// numeric feature, 16 into a bit field, a string's data 16 bytes in.
constexpr uint64_t group_base(uint64_t group) { return 0x100000 + 0x10000 * group; }

// The bridge's log lines that hold every one of `parts`.
inline std::vector<std::string> log_lines_with(const std::string& log, std::initializer_list<std::string> parts) {
  std::ifstream file(log);
  std::vector<std::string> found;
  for (std::string line; std::getline(file, line);) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) found.push_back(line);
  }
  return found;
}

// A block set's line names its request code.
inline std::string block_set() {
  char text[16];
  std::snprintf(text, sizeof text, " %X ", static_cast<uint32_t>(GRABREQ_SETBLOCK));
  return text;
}

inline std::string address_text(uint64_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "address=0x%llX", static_cast<unsigned long long>(address));
  return text;
}

inline std::string words_text(uint32_t word) {
  char text[32];
  std::snprintf(text, sizeof text, "words=0x%X", word);
  return text;
}

// The value last written to the register at `address`, as the log shows it; none when none was.
inline std::optional<uint32_t> last_written(const std::string& log, uint64_t address) {
  const std::vector<std::string> writes = log_lines_with(log, {block_set(), address_text(address) + " "});
  if (writes.empty()) return std::nullopt;
  const std::string& line = writes.back();
  const size_t at = line.find("words=0x");
  if (at == std::string::npos) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(line.substr(at + 8), nullptr, 16));
}

// Whether the register at `address` was last written with `expected`.
inline std::string expect_written(const std::string& log, const char* what, uint64_t address, uint32_t expected) {
  const std::optional<uint32_t> got = last_written(log, address);
  if (got == expected) return {};
  return std::string(what) + " was set to " + (got ? std::to_string(*got) : "nothing") + ", not " +
         std::to_string(expected) + "; ";
}

inline std::string expect_value(const sim::zyra_host& host, void* camera, const char* what, uint32_t id,
                                double expected) {
  int32_t code = 0;
  const std::optional<double> value = host.get_property(camera, id, &code);
  if (!value.has_value()) return std::string(what) + " answered " + simulated::hex(code) + "; ";
  if (std::fabs(*value - expected) > 1e-9 * std::max(1.0, std::fabs(expected)))
    return std::string(what) + " is " + std::to_string(*value) + ", not " + std::to_string(expected) + "; ";
  return {};
}

inline std::string set_or_fail(const sim::zyra_host& host, void* camera, const char* what, uint32_t id, double value) {
  return expect_answer(what, host.set_property(camera, id, value), ZYRA_OK);
}

// A camera opened with registers that hold the given values (ADDRESS=V;...) as it opens; null
// when it is not found.
inline void* open_with_registers(const sim::zyra_host& host, const char* model, const char* registers,
                                 std::string& failure) {
  platform::set_environment("ZYRA_SIM_REGISTER_VALUES", registers);
  void* camera = simulated::open_only_camera(host, model, failure);
  platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "");
  return camera;
}

struct named_property {
  const char* name;
  uint32_t id;
};

// The attribute bit of a property that counts as the camera's other settings stand.
constexpr uint32_t k_effective = 0x200;

// Whether each property is in effect, or with `inEffect` false is not, as the host reads its
// attributes; a property whose attributes cannot be read fails either way.
inline std::string expect_effect(const sim::zyra_host& host, void* camera,
                                 std::initializer_list<named_property> properties, bool inEffect) {
  std::string failure;
  for (const named_property& each : properties) {
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(each.id)};
    const int32_t read =
        analog::request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(each.id), &attr, sizeof attr);
    if (read < 0) {
      failure += std::string(each.name) + " has no attributes; ";
    } else if (((attr.attribute & k_effective) != 0) != inEffect) {
      failure += std::string(each.name) + (inEffect ? " is not in effect; " : " is in effect; ");
    }
  }
  return failure;
}

inline std::string expect_in_effect(const sim::zyra_host& host, void* camera,
                                    std::initializer_list<named_property> properties) {
  return expect_effect(host, camera, properties, true);
}

inline std::string expect_not_in_effect(const sim::zyra_host& host, void* camera,
                                        std::initializer_list<named_property> properties) {
  return expect_effect(host, camera, properties, false);
}

// The register of APPLY IMAGE FORMAT's value, written once for each image format the camera commits.
constexpr uint64_t k_applyFormatValue = group_base(2) + 0x40 + 28;

// The image formats a camera commits as `open` opens and sets it up (answering the camera, or null
// with the failure noted), counted in a module of its own on a camera without faults. That module
// may run in a process started anew, with an id of its own: the count comes back through a file
// beside the build, by the `name` of the case. The file stays: where each module runs in a process
// of its own, that process runs the test's lines before its module again and reads the count too.
template <typename Open>
size_t commits_on_open(const std::string& name, Open open) {
  const std::string counted = k_binDir + "/iidc2_commits_" + name;
  in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open(host, failure);
    if (camera == nullptr) return failure;
    std::ofstream(counted) << log_lines_with(log, {block_set(), address_text(k_applyFormatValue) + " "}).size();
    return failure + simulated::close_camera(host, camera);
  });
  size_t commits = 0;
  std::ifstream(counted) >> commits;
  return commits;
}

// The host's device-memory block: size, data kind 4, where (1 an offset into the camera's area, 2
// an absolute address), the address, the data and its bytes.
inline std::array<uint8_t, 48> device_memory_block(uint32_t where, uint64_t address, void* data, int32_t bytes) {
  std::array<uint8_t, 48> block{};
  const auto put = [&block](size_t at, const auto& value) { std::memcpy(block.data() + at, &value, sizeof value); };
  put(0, static_cast<uint32_t>(block.size()));
  put(4, int32_t{4});
  put(16, where);
  put(24, static_cast<uint32_t>(address >> 32));
  put(28, static_cast<uint32_t>(address));
  put(32, data);
  put(40, bytes);
  return block;
}

}  // namespace zyra::iidc2_log
