// A camera of a pair as the combined view sees it: its identity texts, the text commands and older
// settings it received, and the code with which it refuses a setting.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../viewcore/test_view.h"
#include "frames/image_format.h"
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
  result verify_device() override { return m_deviceAnswer; }
  bool has_extrapixeltype() override { return m_packedType; }
  result start_capture(int32_t) override { return m_startRefusal; }
  result stop_capture() override {
    if (m_whileStopping) m_whileStopping();
    return ZYRA_OK;
  }
  bool can_capturedirect(bool) override { return m_direct; }
  bool is_bundle_inonebuffer() override { return m_bundleInOneBuffer; }
  result suspend_acquisition(int32_t) override { return m_suspendAnswer; }
  result resume_acquisition(int32_t) override {
    if (m_onResume) m_onResume();
    return m_resumeAnswer;
  }
  result send_acquisitioncommand(int32_t) override { return ZYRA_OK; }
  int32_t get_directcapture_offset() override { return m_directOffset; }
  // A frame of `m_copyBytes` as it lies, with the bytes under its header entry put back.
  result copyout_frame_bundle(uint8_t* destination, const uint8_t* source, const side_bytes& side, int32_t) override {
    std::memcpy(destination, source, static_cast<size_t>(m_copyBytes));
    if (side.saved != nullptr && side.size > 0)
      std::memcpy(destination + side.offset, side.saved, static_cast<size_t>(side.size));
    return ZYRA_OK;
  }
  // Its image into the caller's window as it lies, likewise.
  result copyframe_tocaller_bundle(const uint8_t* source, const side_bytes& side, host_framerecord& record) override {
    return copyout_frame_bundle(record.frame, source, side, 0);
  }
  // Its bundle's frames one below the other in the caller's window, each filled with its tag
  // counted on by the frame.
  result copyframe_tocaller(const uint8_t*, host_framerecord& record) override {
    const int32_t parts = std::max(m_stackedWindows, 1);
    const int64_t partBytes = int64_t{record.height / parts} * record.row_bytes;
    for (int32_t i = 0; i < parts; ++i)
      std::memset(record.frame + i * partBytes, m_partTag + i, static_cast<size_t>(partBytes));
    return ZYRA_OK;
  }
  result get_frameproc_params(int32_t, frameproc_params& params) override {
    if (!m_frameproc) return ZYRAERR_NONE;
    params = *m_frameproc;
    return ZYRA_OK;
  }
  bool supports_syncexposure() override { return m_syncExposure; }
  bool supports_softwaretrigger() override { return m_levelTrigger; }
  bool query_subview_flag() override { return m_levelTrigger; }
  void set_syncexposure(bool on) override { m_syncExposureSet.push_back(on); }
  int32_t get_coolerpropid() override { return m_coolerId; }
  result caller_copy_extent(const host_framerecord&, caller_extent& extent) override {
    extent.windows = m_copyWindows;
    return ZYRA_OK;
  }
  int32_t caller_stacked_windows(uint32_t) override { return m_stackedWindows; }
  result get_readoutspeed_max(int32_t& speed) override {
    speed = m_fastestReadout;
    return m_readoutAnswer;
  }
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override {
    if (m_sensorWidth == 0) return test_view::get_subarray_limits(limits, horizontal, vertical);
    limits.h_size = {.min = 1, .max = m_sensorWidth, .step = 1};
    limits.v_size = {.min = 1, .max = m_sensorHeight, .step = 1};
    return ZYRA_OK;
  }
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
  result m_deviceAnswer = ZYRA_OK;  // what its device check answers
  bool m_packedType = false;        // delivers its packed 12-bit type
  result m_startRefusal = ZYRA_OK;
  bool m_bundleInOneBuffer = false;
  result m_suspendAnswer = ZYRA_OK;
  result m_resumeAnswer = ZYRA_OK;
  bool m_direct = false;                        // captures straight into the host's frames
  int32_t m_directOffset = 0;                   // where its header lies in its frame
  int32_t m_copyBytes = 0;                      // what a whole-frame copy of it takes
  int32_t m_copyWindows = 1;                    // windows its copy into the caller's lays down
  int32_t m_stackedWindows = 1;                 // shares of the rows its copy gives a bundle's frames
  uint8_t m_partTag = 0;                        // the byte its copy writes into its bundle's first frame
  std::optional<frameproc_params> m_frameproc;  // the correction the camera would apply; none: it has none
  bool m_syncExposure = false;
  bool m_levelTrigger = false;  // takes a software trigger and can lead the other camera
  std::vector<bool> m_syncExposureSet;
  int32_t m_coolerId = 0;
  int32_t m_fastestReadout = 1;
  int32_t m_sensorWidth = 0;  // 0: no subarray limits
  int32_t m_sensorHeight = 0;
  result m_readoutAnswer = ZYRA_OK;
  std::vector<std::string> m_commands;
  std::vector<uint32_t> m_binnings;
  std::function<void()> m_whileStopping;  // what the camera's copy does while it is being stopped
  std::function<void()> m_onResume;       // what the camera does as soon as its acquisition goes on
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

// The pair opened as a driver opens its cameras, and the combined camera opened over them.
inline std::unique_ptr<viewmulti> open_pair(camera_pair& pair) {
  for (fake_camera* camera : {pair.first, pair.second}) EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
  std::unique_ptr<viewmulti> view = combine(pair);
  EXPECT_EQ(view->open(nullptr).code(), ZYRA_OK);
  return view;
}

// View indexes in a property id.
inline constexpr uint32_t k_view1 = 1u << prop_id_bits::view_shift;
inline constexpr uint32_t k_view2 = 2u << prop_id_bits::view_shift;

}  // namespace zyra::testing
