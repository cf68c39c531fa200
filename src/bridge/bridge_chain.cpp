#include "bridge/bridge_chain.h"

#include <charconv>
#include <optional>

#include "base/directory_scope.h"
#include "base/key_value_list.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace zyra {

namespace {

// Every bridge library's file name begins with this, whatever the registry writes.
constexpr std::string_view k_bridgePrefix = "brg";
constexpr std::size_t k_maxPathChars = 259;
constexpr std::size_t k_maxKeyTextChars = 255;

constexpr std::string_view k_fileBridge = "brgfiles.dll";
constexpr std::string_view k_joiningBridge = "brgmulti.dll";
constexpr std::string_view k_joiningBridgeFile = "BRGMULTI.DLL";
constexpr int32_t k_joiningBridgeLevel = 310;

constexpr std::string_view k_heldInterface = "1394OHCI";
constexpr std::string_view k_lastInterface = "gige2";
// The module's own key: a library under that name would be the module itself.
constexpr std::string_view k_moduleOwnKey = "HKLM\\Software\\Vantrel\\ZYRA\\Modules\\DIGITAL";

constexpr char k_entrySeparator = '@';

// "file.dll@2" names entry ordinal 2; an at sign before anything else names an entry that no
// library has, so the library is dropped.
struct interface_path {
  std::string filePart;
  bridge_entry_name entry;
};

interface_path split_interface_path(std::string_view path) {
  const std::size_t at = path.find(k_entrySeparator);
  if (at == std::string_view::npos) return {.filePart = std::string(path)};
  interface_path split{.filePart = std::string(path.substr(0, at)), .entry = {.name = {}}};
  const std::string_view suffix = path.substr(at + 1);
  uint32_t ordinal = 0;
  const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), ordinal);
  if (error == std::errc{} && end != suffix.data() && ordinal <= UINT16_MAX) {
    split.entry.ordinal = static_cast<uint16_t>(ordinal);
  }
  return split;
}

std::string interface_key_text(std::string_view moduleKeyText, std::string_view subkey) {
  std::string text(moduleKeyText);
  if (text.empty() || text.back() != '\\') text += '\\';
  text += subkey;
  if (text.size() > k_maxKeyTextChars) text.resize(k_maxKeyTextChars);
  return text;
}

// The value of this library's item in the option list: "name=value" gives the value, a bare
// name an empty text; none without an item.
std::optional<std::string> library_option(const char* optionList, std::string_view fileName) {
  if (optionList == nullptr) return std::nullopt;
  keyvaluelist list;
  list.parse(optionList);
  const std::optional<std::string_view> value = list.find(fileName);
  if (!value) return std::nullopt;
  return std::string(*value);
}

}  // namespace

std::optional<std::string> compose_bridge_path(std::string_view modulePath, std::string_view fileName) {
  std::string name(platform::path_file_name(fileName));
  if (name.size() < k_bridgePrefix.size()) return std::nullopt;
  name.replace(0, k_bridgePrefix.size(), k_bridgePrefix);
  std::string path = std::string(platform::path_folder(modulePath)) + name;
  if (path.size() > k_maxPathChars) return std::nullopt;
  return path;
}

bridge_chain::~bridge_chain() = default;

bridge_library* bridge_chain::find_in_chain(std::string_view path) const {
  for (const std::unique_ptr<bridge_library>& library : m_chain) {
    if (!library->get_short_path().empty() && platform::equal_nocase(library->get_short_path(), path)) {
      return library.get();
    }
  }
  return nullptr;
}

bridge_library* bridge_chain::append(std::unique_ptr<bridge_library> library) {
  m_chain.push_back(std::move(library));
  return m_chain.back().get();
}

bridge_library* bridge_chain::open_bridge_library(std::string_view fileName, const bridge_entry_name& entry,
                                                  const char* keyText, const bridge_load_options& options,
                                                  const bridge_site& site, std::unique_ptr<bridge_library>& loaded) {
  if (m_loadResult.code() != ZYRA_OK) return nullptr;
  const std::optional<std::string> path = compose_bridge_path(site.modulePath, fileName);
  if (!path) return nullptr;
  if (bridge_library* present = find_in_chain(*path)) return present;

  auto library = std::make_unique<bridge_library>(*path);
  if (!library->load_bridge(entry)) return nullptr;
  const std::optional<std::string> optionValue = library_option(options.optionList, platform::path_file_name(*path));
  const result answer = library->init_bridge(keyText, options, optionValue ? optionValue->c_str() : nullptr);
  if (answer.failed()) {
    library->shutdown_bridge(false);
    if (answer.code() == ZYRAERR_GRABBERFIRMWARE) m_loadResult = answer;
    return nullptr;
  }
  // The file that was loaded decides, whatever name the registry wrote for it.
  if (platform::equal_nocase(platform::path_file_name(*path), k_joiningBridge)) library->mark_joins_channels();
  loaded = std::move(library);
  return loaded.get();
}

bridge_library* bridge_chain::load_into(const bridge_interface& interface, bridge_load_options options,
                                        const bridge_site& site, std::unique_ptr<bridge_library>& loaded) {
  if (interface.disabled || interface.path.empty()) return nullptr;
  const interface_path split = split_interface_path(interface.path);
  const std::string_view fileName = platform::path_file_name(split.filePart);
  // The permission looks at the name as the registry writes it, before the prefix is forced on.
  if (!options.allowFileBridge && platform::equal_nocase(fileName, k_fileBridge)) return nullptr;
  const std::string keyText = interface_key_text(site.moduleKeyText, interface.name);
  if (platform::equal_nocase(keyText, k_moduleOwnKey)) return nullptr;

  // A library may load further files relative to "load.at", which is the current folder unless the
  // interface names one.
  const directory_scope folder(interface.loadAt.value_or(std::string{}));
  options.propertyLevel = interface.propertyLevel;
  return open_bridge_library(fileName, split.entry, keyText.c_str(), options, site, loaded);
}

bridge_library* bridge_chain::load_interface(const bridge_interface& interface, bridge_load_options options,
                                             const bridge_site& site) {
  std::unique_ptr<bridge_library> loaded;
  bridge_library* library = load_into(interface, options, site, loaded);
  return loaded ? append(std::move(loaded)) : library;
}

bridge_library* bridge_chain::hold_interface(const bridge_interface& interface, bridge_load_options options,
                                             const bridge_site& site) {
  if (m_held) return m_held.get();
  std::unique_ptr<bridge_library> loaded;
  bridge_library* library = load_into(interface, options, site, loaded);
  if (!loaded) return library;
  m_held = std::move(loaded);
  return m_held.get();
}

void bridge_chain::load_interfaces(std::span<const bridge_interface> interfaces, const bridge_load_options& options,
                                   const bridge_site& site) {
  const bridge_interface* lastInterface = nullptr;
  for (const bridge_interface& interface : interfaces) {
    if (platform::equal_nocase(interface.name, k_heldInterface)) {
      if (m_held) append(std::move(m_held));
    } else if (platform::equal_nocase(interface.name, k_lastInterface)) {
      lastInterface = &interface;
    } else {
      load_interface(interface, options, site);
    }
  }
  if (lastInterface != nullptr) load_interface(*lastInterface, options, site);
}

bridge_library* bridge_chain::joining_library(const bridge_site& site) {
  for (const std::unique_ptr<bridge_library>& library : m_chain) {
    if (library->can_join_channels()) return library.get();
  }
  const bridge_load_options options{.propertyLevel = k_joiningBridgeLevel};
  std::unique_ptr<bridge_library> loaded;
  bridge_library* library =
      open_bridge_library(k_joiningBridgeFile, bridge_entry_name{}, nullptr, options, site, loaded);
  return loaded ? append(std::move(loaded)) : library;
}

std::unique_ptr<grabbridge> bridge_chain::open_multi_bridge(const grabbase3* first, const grabbase3* second,
                                                            int32_t kind, const bridge_site& site) {
  bridge_library* library = joining_library(site);
  if (library == nullptr || !grabbridge::is_live(first) || !grabbridge::is_live(second)) return nullptr;
  // Live grab objects are bridges: the list holds nothing else.
  const auto& one = static_cast<const grabbridge&>(*first);
  const auto& other = static_cast<const grabbridge&>(*second);
  const result paired = kind != 0 ? library->pair_channels_ex(one, other, kind) : library->pair_channels(one, other);
  if (paired.failed()) return nullptr;
  const int32_t count = library->get_channel_count();
  if (count < 1) return nullptr;
  return library->open_channel(count - 1);
}

void bridge_chain::unload_all(bool forced) {
  for (const std::unique_ptr<bridge_library>& library : m_chain) library->shutdown_bridge(forced);
  m_chain.clear();
}

void bridge_chain::uninit_all_in_place(bool forced) const {
  for (const std::unique_ptr<bridge_library>& library : m_chain) library->send_uninit(forced);
}

}  // namespace zyra
