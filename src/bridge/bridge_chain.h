// The module's bridge libraries: the loader that turns one interface subkey of the module key into
// a loaded library in the module's own folder, the chain of loaded libraries in enumeration order,
// the "1394OHCI" library that initialisation loads and holds apart, and the joined-channel library.
// The module object owns the chain and calls it only under the module mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/registry.h"
#include "base/result.h"
#include "bridge/bridge_library.h"

namespace zyra {

// One interface subkey of the module key, as the registry describes it.
struct bridge_interface {
  std::string name;                   // the subkey name
  bool disabled = false;              // DWORD "disable"
  std::string path;                   // "path", macros expanded: the library file, "@" and an entry ordinal after it
  std::optional<std::string> loadAt;  // "load.at", macros expanded: the folder to load from
  int32_t propertyLevel = 0;
};

// Reads one interface subkey of the module key that `modules` is bound to; none when there is no
// such subkey.
std::optional<bridge_interface> read_bridge_interface(qRegistry& modules, const char* name, int32_t apiLevel);
// Every interface subkey of the module key, in registry order.
std::vector<bridge_interface> read_bridge_interfaces(qRegistry& modules, int32_t apiLevel);

// What the loader needs to know of the module, besides the options of one load.
struct bridge_site {
  std::string modulePath;     // the module's own file; libraries come from its folder
  std::string moduleKeyText;  // registry path of the module key, as the interface key texts begin
  int32_t apiLevel = 0;       // the property level of an interface that names none
};

class bridge_chain {
 public:
  bridge_chain() = default;
  bridge_chain(const bridge_chain&) = delete;
  bridge_chain& operator=(const bridge_chain&) = delete;
  ~bridge_chain();

  // 1 while libraries may be loaded; ZYRAERR_GRABBERFIRMWARE for the rest of the module's life once
  // a library asked for a firmware update.
  result load_result() const { return m_loadResult; }

  // The libraries of the chain, in order.
  std::span<const std::unique_ptr<bridge_library>> libraries() const { return m_chain; }
  bridge_library* held_library() const { return m_held.get(); }

  // Loads the library named by one subkey of the module key and appends it to the chain, unless it
  // is there already; answers the library, or null when the interface is disabled or fails.
  bridge_library* load_interface(const bridge_interface& interface, bridge_load_options options,
                                 const bridge_site& site);
  // Initialisation: loads the "1394OHCI" interface once and holds it apart from the chain.
  bridge_library* hold_interface(const bridge_interface& interface, bridge_load_options options,
                                 const bridge_site& site);
  // Enumeration: every subkey of the module key in registry order. The held "1394OHCI" library
  // joins the chain where its subkey stands, and "gige2" is loaded after all others.
  void load_interfaces(std::span<const bridge_interface> interfaces, const bridge_load_options& options,
                       const bridge_site& site);

  // A bridge for the channel that joins two channels, through the chain's joining library (loaded
  // as "BRGMULTI.DLL" when the chain has none). Null when either bridge is gone or the library
  // refuses.
  std::unique_ptr<grabbridge> open_multi_bridge(const grabbase3* first, const grabbase3* second, int32_t kind,
                                                const bridge_site& site);

  // Every library of the chain hears the uninit request, forced when the module is torn down rather
  // than asked to end, and is freed; a held "1394OHCI" library stays for the next initialisation.
  void unload_all(bool forced);
  // The same request to every library, which stays loaded: the process ends next.
  void uninit_all_in_place(bool forced) const;

  // The loader itself: composes the path in the module's folder, finds a library already in the
  // chain or loads, finds the entry and initialises a new one. `loaded` receives a new library; a
  // library of the chain is answered without one.
  bridge_library* open_bridge_library(std::string_view fileName, const bridge_entry_name& entry, const char* keyText,
                                      const bridge_load_options& options, const bridge_site& site,
                                      std::unique_ptr<bridge_library>& loaded);

 private:
  bridge_library* load_into(const bridge_interface& interface, bridge_load_options options, const bridge_site& site,
                            std::unique_ptr<bridge_library>& loaded);
  bridge_library* find_in_chain(std::string_view path) const;
  bridge_library* joining_library(const bridge_site& site);
  bridge_library* append(std::unique_ptr<bridge_library> library);

  std::vector<std::unique_ptr<bridge_library>> m_chain;
  std::unique_ptr<bridge_library> m_held;
  result m_loadResult = ZYRA_OK;
};

// The library path for a file name as the registry writes it: the module's folder, and the name
// with "brg" forced onto its first characters. None for a name shorter than that or a path too long.
std::optional<std::string> compose_bridge_path(std::string_view modulePath, std::string_view fileName);

}  // namespace zyra
