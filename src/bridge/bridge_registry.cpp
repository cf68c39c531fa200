// Reading the interface subkeys of the module key.
#include <array>
#include <string>

#include "base/path_macros.h"
#include "bridge/bridge_chain.h"

namespace zyra {

namespace {

// Registry texts of a path, with their terminator.
constexpr std::size_t k_pathTextBytes = 261;
// Subkey names are at most 255 characters.
constexpr std::size_t k_keyNameBytes = 256;

// The text of a value; none when it is missing or too long for a path.
std::optional<std::string> read_text(qRegistry& modules, const char* subkey, const char* name) {
  std::array<char, k_pathTextBytes> text{};
  int32_t length = 0;
  if (!modules.get_string(length, subkey, name, text)) return std::nullopt;
  return std::string(text.data());
}

// The registry text with its macros expanded; empty when it does not fit a path.
std::string expanded(const std::string& text) { return expand_path_macros(text).value_or(std::string{}); }

// The property level of an interface: its own "enable.property2", else the module's API level,
// unless the module key's "disable.property2" turns an interface's explicit 0 into a refusal.
int32_t interface_property_level(qRegistry& modules, const char* subkey, int32_t apiLevel) {
  const int32_t level = modules.get_dword(subkey, "enable.property2", apiLevel);
  if (level != 0) return level;
  return modules.get_dword(nullptr, "disable.property2", 0) == 0 ? apiLevel : 0;
}

}  // namespace

std::optional<bridge_interface> read_bridge_interface(qRegistry& modules, const char* name, int32_t apiLevel) {
  if (!modules.has_key(name)) return std::nullopt;
  bridge_interface interface { .name = name };
  interface.disabled = modules.get_dword(name, "disable", 0) != 0;
  interface.path = expanded(read_text(modules, name, "path").value_or(std::string{}));
  if (const std::optional<std::string> loadAt = read_text(modules, name, "load.at")) {
    interface.loadAt = expanded(*loadAt);
  }
  interface.propertyLevel = interface_property_level(modules, name, apiLevel);
  return interface;
}

std::vector<bridge_interface> read_bridge_interfaces(qRegistry& modules, int32_t apiLevel) {
  std::vector<std::string> names;
  std::array<char, k_keyNameBytes> name{};
  for (bool found = modules.enum_first(nullptr, name, registry_enum_mode::subkeys); found;
       found = modules.enum_next(name)) {
    names.emplace_back(name.data());
  }
  modules.enum_end();
  std::vector<bridge_interface> interfaces;
  for (const std::string& subkey : names) {
    if (std::optional<bridge_interface> interface = read_bridge_interface(modules, subkey.c_str(), apiLevel)) {
      interfaces.push_back(std::move(*interface));
    }
  }
  return interfaces;
}

}  // namespace zyra
