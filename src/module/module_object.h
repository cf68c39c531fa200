// The module object: one for each loaded library. It answers the requests that a host sends with
// a null camera handle (initialise, enumerate, open, uninitialise, module values, the last-error
// text, trace objects) and passes every other request to the camera object the handle names.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/xml_document.h"
#include "bridge/bridge_chain.h"
#include "bridge/phoenix_probe.h"
#include "discovery/enumerator.h"
#include "module/camera_object.h"
#include "module/record_proxy.h"
#include "module/thread_errors.h"
#include "zyra/host.h"

namespace zyra {

// ZYRAFN_MOD_ENUMERATE or ZYRAFN_MOD_ENUMERATEEX: the cameras found see a different API value.
enum class enumeration_form { plain, extended };

class module_zyra {
 public:
  module_zyra();
  module_zyra(const module_zyra&) = delete;
  module_zyra& operator=(const module_zyra&) = delete;
  virtual ~module_zyra();

  virtual void on_attach() {}
  virtual int32_t get_lasterror() const { return m_threadErrors.get(); }
  virtual result initialize(const char* optionText, const zyrainit_record* record) = 0;
  // `form` says which call asked: its buffer may be null in both.
  virtual result enumerate_cameras(const char* enumerationText, const void* enumerationBlock,
                                   enumeration_form form) = 0;
  virtual result uninitialize(bool forced) {
    (void)forced;
    return ZYRA_OK;
  }
  virtual int32_t get_state() const { return m_state; }
  virtual result set_value(int32_t id, void* buf, int32_t bufsize, int32_t extra) = 0;
  virtual result get_value(int32_t id, void* buf, int32_t bufsize, int32_t extra) = 0;
  // The camera object at `index`, or null with the reason in `error`.
  virtual zyrabase* open_camera(int32_t index, int32_t& error) = 0;
  // "ZYRA:n" opens camera n; any other name answers null and leaves `error` alone.
  virtual zyrabase* open_camera_byname(const char* name, int32_t& error) = 0;
  virtual zyrabase* find_camera(const void* handle) = 0;
  // One host request; `handle` null addresses the module.
  virtual result dispatch(void* handle, zyraparam& param);
  // The record and wait object; null before the first enumeration.
  virtual zyrabase* get_proxy() = 0;

  // The live module object, null while the library is loading or unloading.
  static module_zyra* current();

  // The module mutex serialises module requests; the interrupt handler takes it too.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }

 protected:
  // Called first by the most derived destructor: from then on the export answers
  // ZYRAERR_INVALIDHANDLE and the interrupt handler finds no module.
  void retire();

  threaderrortable m_threadErrors;

 private:
  result dispatch_to_camera(void* handle, zyraparam& param);
  result dispatch_to_module(zyraparam& param);

  int32_t m_state = 0;
  std::recursive_mutex m_mutex;
};

// Handles ZYRAFN_GETLASTERROR for the module: the thread's code and its text into `buf`.
int32_t format_last_error(int32_t storedError, void* buf, int32_t bufsize);

}  // namespace zyra

namespace zyra {

// The module object of this library: the camera list, the bridge libraries, the XML override
// document and the module registry key, built by initialisation and enumeration.
class module_zyradig final : public module_zyra {
 public:
  module_zyradig();
  ~module_zyradig() override;

  void on_attach() override;
  // The library is detached from the process: what attaching raised goes back. It needs no module
  // object, since on some systems the notification comes after the object is gone.
  static void on_detach();
  result initialize(const char* optionText, const zyrainit_record* record) override;
  result enumerate_cameras(const char* enumerationText, const void* enumerationBlock, enumeration_form form) override;
  result uninitialize(bool forced) override;
  result set_value(int32_t id, void* buf, int32_t bufsize, int32_t extra) override;
  result get_value(int32_t id, void* buf, int32_t bufsize, int32_t extra) override;
  zyrabase* open_camera(int32_t index, int32_t& error) override;
  zyrabase* open_camera_byname(const char* name, int32_t& error) override;
  zyrabase* find_camera(const void* handle) override;
  zyrabase* get_proxy() override { return m_proxy.get(); }

  // The key whose subkeys name the bridge interfaces; empty before initialisation.
  const std::string& module_key_path() const { return m_moduleKeyPath; }
  bool is_initialised() const { return m_initialised; }
  // 3200 after code ZYRAFN_MOD_ENUMERATE, 4000 after ZYRAFN_MOD_ENUMERATEEX.
  int32_t api_value() const { return m_apiValue; }

  static constexpr int32_t k_apiValueEnumerate = 3200;
  static constexpr int32_t k_apiValueEnumerateEx = 4000;

 private:
  result read_init_options(const char* optionText, const zyrainit_record* record);
  void apply_registry_multiview();
  void keep_search_path();
  // The "1394OHCI" interface is loaded at initialisation, once, and held apart from the chain.
  result load_early_bridge(const char* optionText);
  // Every bridge interface of the module key joins the chain; fails without any library.
  result load_bridge_libraries(const char* enumerationText);
  // What enumeration needs to know of the module for one request.
  enumeration_request discovery_request(const char* enumerationText, const void* enumerationBlock,
                                        enumeration_form form);
  void create_record_proxy(uint32_t alignment);
  // Uninitialisation: every library of the chain gets the uninit request, forced or not, and goes.
  void release_bridge_libraries(bool forced);
  void close_cameras();
  void adopt_cameras(enumeration_outcome& found);
  static std::unique_ptr<viewbase> camera_view(slot_camera& found);

  bridge_chain m_bridges;
  camera_enumerator m_discovery;        // its channels use the libraries of the chain
  phoenix_ports m_phoenix;              // from initialisation until enumeration or uninitialisation
  std::unique_ptr<qXml> m_overrideXml;  // may be absent
  std::vector<std::unique_ptr<zyrabase>> m_cameras;
  std::unique_ptr<zyraproxy> m_proxy;
  std::string m_moduleKeyPath;
  bool m_initialised = false;
  bool m_noThreadLock = false;  // the last init text named "disable.threadprotection_lockdata"
  int32_t m_apiValue = k_apiValueEnumerate;
};

}  // namespace zyra
