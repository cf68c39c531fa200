// One grabber bridge library loaded from the module's folder: its entry, its answer to the init
// request, and the library-level requests that count, open and join its channels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/grab_object.h"
#include "platform/library.h"
#include "zyra/bridge.h"

namespace zyra {

// How a library is loaded, from the caller and partly from the per-interface loader.
struct bridge_load_options {
  bool atModuleInit = false;     // loaded at module initialisation rather than at enumeration
  bool allowFileBridge = false;  // "brgfiles.dll" may be loaded
  bool selectorMode = false;     // the module's grabber selection mode is "SELECTOR"
  int32_t propertyLevel = 0;     // property interface level of the library
  int32_t hostValue = 0;
  const char* optionList = nullptr;                       // "|"-separated key=value items, or null
  const std::vector<int32_t>* initOptionCodes = nullptr;  // carried for the library, not read here
  int32_t lastOptionWord = 0;                             // odd: the host asked to drop the data lock
};

// The init flags that the options ask of a library.
int32_t bridge_init_flags(const bridge_load_options& options);

// An entry looked up by name, or by ordinal where the registry names a number.
struct bridge_entry_name {
  std::string name = GRABPROC_DEFAULT_ENTRY;
  std::optional<uint16_t> ordinal;
};

class bridge_library {
 public:
  explicit bridge_library(std::string path);
  bridge_library(const bridge_library&) = delete;
  bridge_library& operator=(const bridge_library&) = delete;
  // A library still loaded gets the forced uninit request before it is freed.
  ~bridge_library();

  // Loads the file and finds its entry; a library without the entry is freed again unasked.
  bool load_bridge(const bridge_entry_name& entry);
  // Sends the init request; on success keeps the key text and the library's answer. The result is
  // the library's.
  result init_bridge(const char* key, const bridge_load_options& options, const char* optionValue);
  // The uninit request (forced or not) when the entry was found, then the library is freed.
  void shutdown_bridge(bool forced);
  // The uninit request alone, for a process that ends next and takes the library back itself.
  void send_uninit(bool forced) const;

  result send_request(void* block) const { return m_entry(0, block); }
  // 0 when the library does not answer.
  int32_t get_channel_count() const;
  // Channel n as a new bridge with sub-channel index 0, or null when the library refuses it.
  std::unique_ptr<grabbridge> open_channel(int32_t channel) const;
  result pair_channels(const grabbridge& first, const grabbridge& second) const;
  result pair_channels_ex(const grabbridge& first, const grabbridge& second, int32_t kind) const;

  const std::string& get_file_name() const { return m_path; }
  const std::string& get_short_path() const { return m_shortPath; }
  // The registry key text of the library's interface; empty when it was given none.
  const std::string& get_option_text() const { return m_keyText; }
  grabproc_fn entry() const { return m_entry; }
  bool can_join_channels() const { return m_joinsChannels; }
  void mark_joins_channels() { m_joinsChannels = true; }
  bool is_level305() const { return m_level305; }
  bool is_level_set() const { return m_levelSet; }

 private:
  std::string m_path;
  std::string m_shortPath;  // empty until the entry is found
  std::string m_keyText;
  platform::os_library m_library = nullptr;
  grabproc_fn m_entry = nullptr;
  bool m_level305 = false;
  bool m_levelSet = false;
  bool m_joinsChannels = false;
};

}  // namespace zyra
