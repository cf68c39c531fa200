// Initialisation of the module: the host's init options, the API level, the module registry key,
// the XML override file, the executable search path and the early "1394OHCI" bridge library.
#include <cstring>

#include "base/module_context.h"
#include "base/path_macros.h"
#include "base/registry.h"
#include "base/xml_document.h"
#include "bridge/bridge_chain.h"
#include "module/init_options.h"
#include "module/module_object.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace zyra {
namespace {

// A standard installation names this module's own key; its bridge interfaces are the subkeys of
// the key above it.
constexpr std::string_view k_standardModuleKey = ZYRA_REGISTRY_STANDARD_PATH;
constexpr std::string_view k_standardInterfacesKey = "HKLM\\Software\\Vantrel\\ZYRA\\Modules";
// The early interface is always looked for in the standard place.
constexpr const char* k_earlyInterfacesKey = "HKLM\\SOFTWARE\\Vantrel\\ZYRA\\Modules";
constexpr const char* k_earlyInterface = "1394OHCI";
constexpr const char* k_overrideXmlValue = "override_xml";
constexpr const char* k_defaultOverrideXml = "Vantrel_ZYRA.xml";
constexpr const char* k_enableMultiview = "enable.multiview";
constexpr const char* k_disableMultiview = "disable.multiview";

// Where the last good executable search path is kept, for a process that starts without one.
constexpr const char* k_userModuleKey = "HKCU\\SOFTWARE\\Vantrel\\ZYRA\\Modules\\digital";
constexpr const char* k_lastGoodPath = "lastgoodpath";
constexpr const char* k_searchPathVariable = "Path";
constexpr std::size_t k_lastGoodPathMax = 32768;

constexpr std::size_t k_pathMax = 260;

// The parents of the per-user key, made one level at a time.
struct key_level {
  const char* parent;
  const char* name;
};
constexpr key_level k_userKeyLevels[] = {
    {"HKCU\\SOFTWARE", "Vantrel"},
    {"HKCU\\SOFTWARE\\Vantrel", "ZYRA"},
    {"HKCU\\SOFTWARE\\Vantrel\\ZYRA", "Modules"},
    {"HKCU\\SOFTWARE\\Vantrel\\ZYRA\\Modules", "DIGITAL"},
};

// Where the module's bridge libraries come from, and at which property level.
bridge_site bridge_site_of(std::string_view moduleKeyText) {
  const module_context& context = module_context::get();
  return {.modulePath = context.module_path(),
          .moduleKeyText = std::string(moduleKeyText),
          .apiLevel = context.api_level()};
}

bridge_load_options early_bridge_options(const char* optionText, bool noThreadLock) {
  const initparams& params = module_context::get().init();
  return {.atModuleInit = true,
          .allowFileBridge = false,
          .selectorMode = module_context::get().get_grabber_mode() == grabber_mode::selector,
          .hostValue = params.hostValue,
          .optionList = optionText,
          .initOptionCodes = &params.optionCodes,
          .lastOptionWord = noThreadLock ? 1 : 0};
}

std::string interfaces_key_of(const std::string& registryPath) {
  if (platform::equal_nocase(registryPath, k_standardModuleKey)) return std::string(k_standardInterfacesKey);
  return registryPath;
}

// A bare file name lies in the module's folder; a path may use the path macros.
std::string override_xml_path(const std::string& registryPath) {
  char value[k_pathMax] = {};
  qRegistry(registryPath.c_str()).get_string_default(nullptr, k_overrideXmlValue, value, nullptr);
  const std::string_view folder = platform::path_folder(module_context::get().module_path());
  if (value[0] == '\0') return platform::join_path(folder, k_defaultOverrideXml);
  const std::string_view name(value);
  if (platform::path_file_name(name) == name) return platform::join_path(folder, name);
  return expand_path_macros(name).value_or(std::string(name));
}

std::unique_ptr<qXml> load_override_xml(const std::string& path) {
  auto document = std::make_unique<qXml>();
  if (!document->load_file(path.c_str()) || !document->parse()) return nullptr;
  return document;
}

}  // namespace

result module_zyradig::read_init_options(const char* optionText, const zyrainit_record* record) {
  initparams& params = module_context::get().init();
  if (record != nullptr) {
    params.registryPath.assign(record->registryPath != nullptr ? record->registryPath : "");
    params.registryPath = params.registryPath.substr(0, k_pathMax - 1);
    ZYRA_TRY(parse_init_record(record->host, params));
    const grabber_mode mode = params.grabberOption == INITOPT_GRABBER_DIRECT     ? grabber_mode::direct
                              : params.grabberOption == INITOPT_GRABBER_SELECTOR ? grabber_mode::selector
                                                                                 : grabber_mode::normal;
    module_context::get().set_grabber_mode(mode);
    m_noThreadLock = false;
  } else if (optionText != nullptr) {
    const init_text_notes notes = parse_init_options(optionText, params);
    module_context::get().set_grabber_mode(notes.grabberMode);
    m_noThreadLock = notes.noThreadLock;
  } else {
    params.registryPath.clear();
  }
  return ZYRA_OK;
}

// The registry may add and remove combination bits, unless the host chooses them itself.
void module_zyradig::apply_registry_multiview() {
  initparams& params = module_context::get().init();
  if (params.hostValue == k_hostValueOwnMultiview || params.hostFlags.has(host_flag::multiview_by_host)) return;
  qRegistry moduleKey(m_moduleKeyPath.c_str());
  const int32_t enable = moduleKey.get_dword(nullptr, k_enableMultiview, 0) & k_multiviewMaskBits;
  const int32_t disable = moduleKey.get_dword(nullptr, k_disableMultiview, 0) & k_multiviewMaskBits;
  params.multiviewMask = (params.multiviewMask | enable) & ~disable;
}

// Keeps the search path for a later process that starts without one, or takes it back.
void module_zyradig::keep_search_path() {
  const std::string path = platform::get_environment(k_searchPathVariable).value_or("");
  if (!path.empty()) {
    for (const key_level& level : k_userKeyLevels) qRegistry(level.parent).create_key(level.name);
    // A registry that cannot be written costs only the search path of a later process.
    qRegistry(k_userModuleKey).set_string(nullptr, k_lastGoodPath, path.c_str());
    return;
  }
  std::vector<char> kept(k_lastGoodPathMax + 1, '\0');
  if (qRegistry(k_userModuleKey).get_string_default(nullptr, k_lastGoodPath, kept, nullptr) > 0) {
    platform::set_environment(k_searchPathVariable, kept.data());
  }
}

result module_zyradig::load_early_bridge(const char* optionText) {
  if (m_bridges.held_library() != nullptr) return ZYRA_OK;
  qRegistry interfaces(k_earlyInterfacesKey);
  const std::optional<bridge_interface> early =
      read_bridge_interface(interfaces, k_earlyInterface, module_context::get().api_level());
  // A missing or failing early library is no failure of initialisation.
  if (early.has_value()) {
    m_bridges.hold_interface(*early, early_bridge_options(optionText, m_noThreadLock),
                             bridge_site_of(k_earlyInterfacesKey));
  }
  return ZYRA_OK;
}

result module_zyradig::load_bridge_libraries(const char* enumerationText) {
  qRegistry moduleKey(m_moduleKeyPath.c_str());
  const initparams& params = module_context::get().init();
  const bridge_load_options options{.atModuleInit = false,
                                    .allowFileBridge = true,
                                    .selectorMode = module_context::get().get_grabber_mode() == grabber_mode::selector,
                                    .hostValue = params.hostValue,
                                    .optionList = enumerationText,
                                    .initOptionCodes = &params.optionCodes,
                                    .lastOptionWord = 0};
  m_bridges.load_interfaces(read_bridge_interfaces(moduleKey, module_context::get().api_level()), options,
                            bridge_site_of(m_moduleKeyPath));
  if (m_bridges.load_result().failed()) return m_bridges.load_result();
  if (m_bridges.libraries().empty()) return ZYRAERR_NOMODULE;
  return ZYRA_OK;
}

enumeration_request module_zyradig::discovery_request(const char* enumerationText, const void* enumerationBlock,
                                                      enumeration_form form) {
  const initparams& params = module_context::get().init();
  return {.chain = &m_bridges,
          .site = bridge_site_of(m_moduleKeyPath),
          .moduleKeyPath = m_moduleKeyPath,
          .enumerationText = enumerationText,
          .enumerationBlock = enumerationBlock,
          .extended = form == enumeration_form::extended,
          .overrideXml = m_overrideXml.get(),
          .allLineSensors = m_phoenix.allLineSensors,
          .selectorMode = module_context::get().get_grabber_mode() == grabber_mode::selector,
          .multiviewMask = params.multiviewMask,
          .moduleOptions = params.hostFlags.value(),
          .drivers = &product_drivers()};
}

result module_zyradig::initialize(const char* optionText, const zyrainit_record* record) {
  ZYRA_TRY(read_init_options(optionText, record));
  module_context& context = module_context::get();
  const initparams& params = context.init();
  if (params.apiLevel > k_apiLevelRaisesModule) context.set_api_level(params.apiLevel);

  m_moduleKeyPath.clear();
  if (params.registryPath.empty()) return ZYRAERR_UNREACH;
  m_overrideXml = load_override_xml(override_xml_path(params.registryPath));
  m_moduleKeyPath = interfaces_key_of(params.registryPath);
  apply_registry_multiview();
  keep_search_path();
  ZYRA_TRY(probe_phoenix_boards(m_phoenix, context.get_grabber_mode()));
  ZYRA_TRY(load_early_bridge(optionText));
  m_initialised = true;
  return ZYRA_OK;
}

}  // namespace zyra
