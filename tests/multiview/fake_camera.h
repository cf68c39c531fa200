// A camera of a pair as the combined view sees it: its identity texts, the text commands and older
// settings it received, and the code with which it refuses a setting.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../viewcore/test_view.h"
#include "multiview/combined_view.h"

namespace zyra::testing {

struct camera_identity {
  const char* model = "Z6116-13";
  const char* version = "2.0";
  const char* cameraId = "S/N 000001";
};

class fake_camera : public test_view {
 public:
  explicit fake_camera(const camera_identity& identity)
      : m_modelText(identity.model != nullptr ? identity.model : ""),
        m_versionText(identity.version),
        m_idText(identity.cameraId) {
    m_textModel = identity.model != nullptr ? m_modelText.c_str() : nullptr;
    m_textCameraVersion = m_versionText.c_str();
    m_textCameraId = m_idText.c_str();
    m_textBus = "Simulated";
  }

  result exec_textcommand(const char* command, char*, int32_t) override {
    m_commands.emplace_back(command);
    return ZYRAERR_NONE;
  }
  result set_datatype(uint32_t type) override { return m_refusal.failed() ? m_refusal : viewbase::set_datatype(type); }
  result set_bitstype(uint32_t type) override { return m_refusal.failed() ? m_refusal : viewbase::set_bitstype(type); }
  result set_binning(uint32_t binning) override {
    m_binnings.push_back(binning);
    return m_refusal;
  }
  uint32_t get_datatypecaps() override { return m_datatypeCaps; }
  result get_frameproc_params(int32_t, frameproc_params& params) override {
    if (!m_frameproc) return ZYRAERR_NONE;
    params = *m_frameproc;
    return ZYRA_OK;
  }
  bool supports_syncexposure() override { return m_syncExposure; }
  bool supports_softwaretrigger() override { return m_levelTrigger; }
  bool query_subview_flag() override { return m_levelTrigger; }
  void set_syncexposure(bool on) override { m_syncExposureSet.push_back(on); }
  // The 1394 cameras' own strings, which no view base knows.
  result get_devicestring(int32_t id, char* buffer, int32_t size) override {
    if (id < 0x04001101 || id > 0x04001105) return viewbase::get_devicestring(id, buffer, size);
    std::snprintf(buffer, static_cast<size_t>(size), "own %x", static_cast<unsigned>(id));
    return ZYRA_OK;
  }

  std::string m_modelText;
  std::string m_versionText;
  std::string m_idText;
  result m_refusal = ZYRA_OK;
  std::optional<frameproc_params> m_frameproc;  // the correction the camera would apply; none: it has none
  bool m_syncExposure = false;
  bool m_levelTrigger = false;  // takes a software trigger and can lead the other camera
  std::vector<bool> m_syncExposureSet;
  std::vector<std::string> m_commands;
  std::vector<uint32_t> m_binnings;
};

// Two cameras, kept reachable after the combined view took them.
struct camera_pair {
  fake_camera* first = nullptr;
  fake_camera* second = nullptr;
  std::unique_ptr<fake_camera> firstOwned;
  std::unique_ptr<fake_camera> secondOwned;

  camera_pair(const camera_identity& a, const camera_identity& b)
      : firstOwned(std::make_unique<fake_camera>(a)), secondOwned(std::make_unique<fake_camera>(b)) {
    first = firstOwned.get();
    second = secondOwned.get();
  }
};

// The combined camera over the pair, of the two-stream kind unless told otherwise.
inline std::unique_ptr<viewmulti> combine(camera_pair& pair, int32_t kind = 2) {
  return std::make_unique<viewmulti>(std::move(pair.firstOwned), std::move(pair.secondOwned), kind);
}

}  // namespace zyra::testing
