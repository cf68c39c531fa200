// Reading the interface subkeys of the module key.
#include <string>

#include "base/path_macros.h"
#include "bridge/bridge_chain.h"

namespace zyra {

namespace {

constexpr std::size_t k_maxPathChars = 259;

std::optional<uint32_t> read_dword(const platform::registry_key& key, const char* name) {
  const std::optional<platform::registry_value> value = key.query(name);
  if (!value || value->type != platform::registry_type::dword || value->data.size() < sizeof(uint32_t)) {
    return std::nullopt;
  }
  return uint32_t{value->data[0]} | uint32_t{value->data[1]} << 8 | uint32_t{value->data[2]} << 16 |
         uint32_t{value->data[3]} << 24;
}

std::optional<std::string> read_string(const platform::registry_key& key, const char* name) {
  const std::optional<platform::registry_value> value = key.query(name);
  if (!value ||
      (value->type != platform::registry_type::string && value->type != platform::registry_type::expand_string)) {
    return std::nullopt;
  }
  std::string text(value->data.begin(), value->data.end());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

// The registry text with its macros expanded; empty when it does not fit a path.
std::string expanded(const std::string& text) { return expand_path_macros(text).value_or(std::string{}); }

// The property level of an interface: its own "enable.property2", else the module's API level,
// unless the module key's "disable.property2" turns an interface's explicit 0 into a refusal.
int32_t interface_property_level(const platform::registry_key& moduleKey, const platform::registry_key& subkey,
                                 int32_t apiLevel) {
  const auto level = static_cast<int32_t>(read_dword(subkey, "enable.property2").value_or(apiLevel));
  if (level != 0) return level;
  return read_dword(moduleKey, "disable.property2").value_or(0) == 0 ? apiLevel : 0;
}

}  // namespace

std::optional<bridge_interface> read_bridge_interface(const platform::registry_key& moduleKey, std::string_view name,
                                                      int32_t apiLevel) {
  const platform::registry_key subkey = moduleKey.open_subkey(name, platform::registry_access::read);
  if (!subkey.is_open()) return std::nullopt;
  bridge_interface interface { .name = std::string(name) };
  interface.disabled = read_dword(subkey, "disable").value_or(0) != 0;
  interface.path = expanded(read_string(subkey, "path").value_or(std::string{}));
  if (std::optional<std::string> loadAt = read_string(subkey, "load.at")) {
    if (loadAt->size() > k_maxPathChars) loadAt->resize(k_maxPathChars);
    interface.loadAt = expanded(*loadAt);
  }
  interface.propertyLevel = interface_property_level(moduleKey, subkey, apiLevel);
  return interface;
}

std::vector<bridge_interface> read_bridge_interfaces(const platform::registry_key& moduleKey, int32_t apiLevel) {
  std::vector<bridge_interface> interfaces;
  for (uint32_t index = 0;; ++index) {
    const std::optional<std::string> name = moduleKey.subkey_name(index);
    if (!name) break;
    if (std::optional<bridge_interface> interface = read_bridge_interface(moduleKey, *name, apiLevel)) {
      interfaces.push_back(std::move(*interface));
    }
  }
  return interfaces;
}

}  // namespace zyra
