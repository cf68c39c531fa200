// What the whole module knows about the host that loaded it: the API level, the module's version
// text and the init parameters of the last initialisation. Views, probes and bridge loaders read
// them; only initialisation writes them, under the module mutex and before any probe thread runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/flags.h"

namespace zyra {

// The host flags that a host identifier grants. Only the bits the module itself tests are named;
// the whole word also reaches every camera view as its module option value.
enum class host_flag : uint32_t {
  no_default_multiview = 0x08,         // with host value 0x40000001: no multiview unless asked for
  software_start = 0x10,               // "trigger.softwarestart" gains 0x100
  camera_hostbit = 0x20,               // the key-less host bit of the camera options
  multiview_by_host = 0x40,            // allows INITOPT_MULTIVIEW_HOST; registry multiview values ignored
  unlimited_camera_features = 0x2000,  // the key-less bit 0x10 of the sixth option word
  suppress_lostframe_timer = 0x8000,
  hold_priorityclass = 0x10000,
  expand_device_buffers = 0x40000000,  // "expand.device.buffercount" becomes 16 when it is 0
};
ZYRA_FLAG_ENUM(host_flag);

// The host value that, like host_flag::multiview_by_host, keeps the registry's multiview values out.
inline constexpr int32_t k_hostValueOwnMultiview = 3;
// The host value that, with host_flag::no_default_multiview, keeps multiview off by default.
inline constexpr int32_t k_hostValueNoDefaultMultiview = 0x40000001;

// The host's init options, as the last initialisation left them. Never reset: a second
// initialisation starts from what the first one set.
struct initparams {
  int32_t apiLevel = 0;
  int32_t multiviewMask = 0;  // only the bits of k_multiviewMaskBits
  std::string registryPath;   // at most 259 characters
  std::string bridgeFileOption;
  flags<host_flag> hostFlags;
  int32_t hostValue = 0;
  int32_t grabberOption = 0;         // 0 or one of the INITOPT_GRABBER_* codes
  std::vector<int32_t> optionCodes;  // the record form's codes, up to the first 0
};

inline constexpr int32_t k_multiviewMaskBits = 0x9F;

// How Phoenix boards are handled, from the init options.
enum class grabber_mode : int32_t { normal = 0, direct = 1, selector = 2 };

class module_context {
 public:
  static module_context& get();

  // The module's API level: 305 at load, raised by an initialisation whose level is above 300.
  int32_t api_level() const { return m_apiLevel.load(std::memory_order_relaxed); }
  void set_api_level(int32_t level) { m_apiLevel.store(level, std::memory_order_relaxed); }

  // "%d.%d.%d.%d" of the library's file version, empty when it cannot be read.
  const std::string& version_text() const { return m_versionText; }
  void set_version_text(std::string text) { m_versionText = std::move(text); }

  // The library's own full path, empty until the library is attached.
  const std::string& module_path() const { return m_modulePath; }
  void set_module_path(std::string path) { m_modulePath = std::move(path); }

  grabber_mode get_grabber_mode() const { return m_grabberMode; }
  void set_grabber_mode(grabber_mode mode) { m_grabberMode = mode; }

  initparams& init() { return m_init; }
  const initparams& init() const { return m_init; }

  static constexpr int32_t k_apiLevelAtLoad = 305;

 private:
  std::atomic<int32_t> m_apiLevel{k_apiLevelAtLoad};
  std::string m_versionText;
  std::string m_modulePath;
  grabber_mode m_grabberMode = grabber_mode::normal;
  initparams m_init;
};

}  // namespace zyra
