// The camera view of a flat panel: an X-ray panel or line sensor behind a frame grabber, told what
// to read out with three-letter commands on the grabber's serial line. The view identifies the
// panel again, builds the sensor model of its type and drives it: the transport carries the
// commands, the frame gate decides which frames reach the host, the software trigger serves a
// free-running panel, and the grabber holds the exposure.
//
// Locks: host requests run under the view mutex; each command exchange holds the command mutex of
// the transport alone. The capture hooks run on the event path and take neither; a software
// trigger waits with no view lock held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/camera_options.h"
#include "flatpanel/command_transport.h"
#include "flatpanel/exposure.h"
#include "flatpanel/frame_gate.h"
#include "flatpanel/identification.h"
#include "flatpanel/models/sensor_model.h"
#include "flatpanel/panel_link.h"
#include "flatpanel/readout_window.h"
#include "flatpanel/software_trigger.h"
#include "platform/memory.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

// Bits of the grabber view's flag word that this driver adds.
inline constexpr grab_view_flag k_fps_family_capture = static_cast<grab_view_flag>(0x400);

class viewfps : public viewgrab, private readout_properties, private exposure_items {
 public:
  static constexpr std::size_t k_name_bytes = 256;
  static constexpr std::size_t k_device_text_bytes = 64;
  static constexpr std::size_t k_reply_bytes = 128;

  viewfps();
  ~viewfps() override;

  // Identifies the panel on the channel and answers its view, or none.
  static std::unique_ptr<viewfps> create(const char* keyPath, const camera_options& options, grabbase3* grabber);
  // Builds the sensor model, fills the identity and the corrections; false when the view cannot
  // serve the camera.
  bool init_fps(const camera_options& options, const fps_identity& identity);

  // The view's own operations, in their order.
  virtual result set_sensormode_property(zyra_property& property, double value);
  virtual result set_trigger_property(zyra_property& property, double value);
  virtual result set_exposure_property(zyra_property& property, double value);
  virtual result set_gain_property(zyra_property& property, uint32_t element, double value);
  virtual result set_binning_property(zyra_property& property, double value);
  virtual result set_system_property(zyra_property& property, double value);
  virtual result read_temperature_property(zyra_property& property);
  virtual result send_fps_command(int32_t timeoutMs, const char* text, std::span<char> reply);

  // ---- Lifecycle ----
  result open(callback_fromview* owner) override;
  result close(bool force) override;
  result init_propertylist() override;
  result check_requiredversion() override;

  // ---- Properties ----
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result update_systemalive(zyra_property* property) override;

  // ---- Geometry ----
  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result get_device_pixelformat(imageformat& format) override;
  bool get_imageop_sensorinfo(imageop_sensorinfo& record) override;

  // ---- Older calls ----
  result set_datatype(uint32_t type) override;
  result set_triggermode(int32_t code) override;
  result get_triggermode(int32_t& code) override;
  result set_readoutspeed(int32_t speed) override;

  // ---- Capture ----
  result setup_captureformat(int32_t& frames) override;
  result start_capture(int32_t frames) override;
  bool is_capturing() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result prepare_stopcapture() override;
  result finish_capture() override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  void catch_up_devicestamps(int64_t end) override;
  result process_calibframe(uint8_t* frame) override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  double get_frameperiod() override;
  bool is_freerun() override { return true; }
  result get_timestamp_event(int32_t& event) override;
  result get_timestamp_kind(stamp_kind& kind) override;
  stamp_kind get_frameinfo_kind() override;
  bool is_directcapture_restricted() override { return m_interfaceFamily; }
  bool uses_primarybuffer() override;
  bool is_devicebuffer_snapshot(int32_t frame) override;
  bool uses_devicebuffer_snapshot() override;
  void set_devicebuffer_framecount(int32_t frames) override;

  // ---- Helpers of the older calls and the host ----
  struct snapshot_counts {
    int32_t frames = 0;
    int32_t delayed = 0;
    int32_t dropped = 0;
  };
  snapshot_counts count_snapshot_frames();
  struct exposure_step {
    double minimum = 0;
    double maximum = 0;
    double step = 0;
  };
  // None while the sensor has no type code.
  std::optional<exposure_step> get_exposure_step();
  void save_sensor_defaults();

  fpssensorinfo* sensor() const { return m_sensorInfo.get(); }
  fps_transport* transport() const { return m_transport.get(); }
  const char* model_name() const { return m_modelName.data(); }
  const char* version_name() const { return m_versionName.data(); }

 protected:
  // The update groups, in the order a pass runs them.
  result update_sensormode_group(const group_changes& changes);
  result update_trigger_group(const group_changes& changes);
  result update_temperature_group(const group_changes& changes);
  result update_gain_group(const group_changes& changes);
  result update_binning_group(const group_changes& changes);
  result update_imageproc_group(const group_changes& changes);
  result update_imageformat_group(const group_changes& changes);
  result update_system_group(const group_changes& changes);
  result update_recordbytes_group(const group_changes& changes);
  result update_exposure_group(const group_changes& changes);

  zyra_property& property_at(uint32_t index) const { return *m_properties.device(index); }
  int32_t value_of(uint32_t index) const;
  bool is_building() override { return m_opening; }

 private:
  // readout_properties
  int32_t binning_value() override { return value_of(prop_index::binning); }
  int32_t sensor_mode_value() override { return value_of(prop_index::sensor_mode); }
  void set_subarray_off() override;
  // exposure_items
  result set_exposure(double seconds) override;
  result get_exposure(double& seconds) override;
  result set_half(double seconds) override;
  result get_half(double& seconds) override;
  bool pauses_for_exposure() override;
  void suspend() override;
  void resume() override;

  // Opening.
  void query_panel_identity();
  void fill_identity_strings(const fps_identity& identity);
  void create_imageproc();
  result apply_requested_exposure() { return apply_exposure(*this, m_exposure); }
  fps_exposure_limits exposure_limits() const;
  frame_gate_state gate_state();
  void stamp_hook_frames(host_event moment);

  // Setters' parts.
  result apply_switch(int32_t which, int32_t state);
  result select_readout(int32_t mode);
  result select_readout_by_spx(int32_t mode);
  result select_readout_by_smd(int32_t mode);
  result select_readout_by_switches(int32_t mode);
  result select_area_switches(int32_t mode);
  result select_panoramic_window();
  result write_region_windows();
  result write_region_frames(bool withMargins);
  result write_frame_pair(fcmd_long& offset, fcmd_long& size, int32_t offsetValue, int32_t sizeValue);
  bool frame_pair_accepts(const fcmd_long& offset, const fcmd_long& size, int32_t offsetValue, int32_t sizeValue) const;
  result set_subarray_mode(int32_t value);
  result set_binning_value(int32_t code);
  result send_readout_size();
  result send_full_readout_size();
  binning current_binning() const;
  bool smd_allows(char letter) const;
  bool is_smd_driven() const;

  // Geometry's parts.
  struct axis_limits;
  struct frame_placement {
    int32_t fx = 0, fy = 0, fw = 0, fh = 0;
  };
  frame_placement frame_in_readout(const fpsmoderecord& record, binning b, char letter) const;
  // The host's region in the frame the panel sends, and a span the grabber transfers.
  struct region_window {
    int64_t x = 0, y = 0, width = 0, height = 0;
  };
  struct aligned_span {
    int64_t offset = 0, size = 0;
  };
  struct subarray_values {
    std::optional<int64_t> x, y, width, height;
  };
  subarray_values effective_subarray() const;
  subarray_values effective_stored_region() const;
  bool subarray_on() const;
  region_window region_at_equal_binning(const fpsmoderecord& record, binning b, char letter,
                                        const frame_placement& frame) const;
  region_window region_at_unequal_binning(const fpsmoderecord& record, binning b, frame_placement& frame) const;
  region_window region_in_spx_binned(const fpsmoderecord& record, binning b) const;
  region_window region_in_full_readout(const fpsmoderecord& record, binning b) const;
  region_window region_in_panel_window(const fpsmoderecord& record, binning b, char letter,
                                       const frame_placement& frame) const;
  int64_t split_tap_first_line(const fpsmoderecord& record, binning b, int64_t position, int64_t size) const;
  static bool align_lines(const subarraylimits& limits, const frame_placement& frame, region_window& window,
                          aligned_span& lines);
  static bool align_columns(const subarraylimits& limits, const frame_placement& frame, region_window& window,
                            aligned_span& columns);

  // Groups' parts.
  void publish_sensor_modes(bool attributes);
  void publish_subarray(bool attributes, bool values);
  void apply_binning_switch(int32_t code);
  void read_frame_memory();
  struct buffer_context {
    bool family1 = false;
    bool family2 = false;
    int64_t frameLimit = 0;
    bool manyFrames = false;  // a second-family grabber that counts its buffer in frames
    int64_t frameBytes = 0;   // of the acquisition region, for such a grabber
    std::optional<platform::memory_status> memory;
  };
  buffer_context buffer_context_now();
  int64_t acquisition_frame_bytes();
  void publish_system_alive();
  void publish_primary_buffer(const buffer_context& context);
  void publish_device_buffer();
  void read_primary_buffer(const buffer_context& context);
  void read_device_buffer();

  static const group_updater_row<viewfps> k_updaters[];

  std::array<char, k_name_bytes> m_modelName{};
  std::array<char, k_name_bytes> m_versionName{};
  std::array<char, k_device_text_bytes> m_deviceText{};
  std::array<char, id_text_bytes> m_busText{};
  std::array<char, id_text_bytes> m_cameraIdText{};
  std::array<char, id_text_bytes> m_driverVersionText{};
  std::unique_ptr<fpssensorinfo> m_sensorInfo;  // null for the generic type
  camera_options m_options{};
  std::unique_ptr<grab_panel_link> m_link;
  std::unique_ptr<fps_transport> m_transport;
  bool m_softwareFrameCount = false;  // no exposure-end event: transfers stand for exposures
  frame_gate m_gate;
  software_trigger m_trigger;
  exposure_pair m_exposure;
  bool m_extraWidthAllowed = false;
  bool m_interfaceFamily = false;
  bool m_frameSizeSent = false;
  bool m_initDone = false;
  bool m_typeAnswered = false;
  std::array<char, k_reply_bytes> m_typeReply{};
  std::array<char, k_reply_bytes> m_modelReply{};
  std::array<char, k_reply_bytes> m_versionReply{};
  std::array<char, k_reply_bytes> m_serialReply{};
  std::array<char, k_reply_bytes> m_requiredVersion{};
  std::atomic<bool> m_triggerSoftware{false};
  std::atomic<bool> m_triggerExternal{false};
  // The device's frame memory as the grabber reports it.
  struct frame_memory {
    int64_t frames = 0;
    int64_t baseBytes = 0;
    int64_t frameBytes = 0;
    int64_t granule = 0;
  };
  std::optional<frame_memory> m_frameMemory;
};

// The view of a flat panel on the channel, or none; for the driver table.
std::unique_ptr<viewbase> viewfps_create(const char* keyPath, const camera_options* options, grabbase3* grabber);

}  // namespace zyra
