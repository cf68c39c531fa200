// The view of the confocal scanner unit: a USB 3 IIDC2 device whose frame holds the images of up
// to four detection subunits side by side. It identifies each subunit, reads the unit's distortion
// tables at open and resamples every frame with them while DISTORTION CORRECTION is ON, and offers
// the confocal settings: scan mode, scan lines, zoom, and each subunit's switch, laser power and
// PMT gain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "iidc2/gen2/distortion_tables.h"
#include "iidc2/gen2/usb_view.h"

namespace zyra {

// How the tables are asked for, from the module options.
enum class distortion_need : int32_t {
  required = 0,  // a failed read fails the open
  optional = 1,  // a failed read leaves DISTORTION CORRECTION OFF only
  skipped = 2,   // the tables are not read
};

// The up to three characters after the last hyphen of a model text; "0" without a hyphen.
std::string confocal_model_suffix(std::string_view model);

class viewiidc2pelor : public viewiidc2usb {
 public:
  static constexpr int32_t subunit_slots = k_distortionSubunits;

  viewiidc2pelor();
  ~viewiidc2pelor() override;

  static std::unique_ptr<viewbase> create(grabbase3* grabber, const camera_options* options);

  result open_camera(const camera_options& options);
  result open(callback_fromview* owner) override;
  result apply_moduleoptions(uint32_t options) override;
  result check_camerastate() override;
  bool supports_frameproc(int32_t code) override;
  bool has_extrapixeltype() override { return false; }
  result setup_captureformat(int32_t& frames) override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  result get_device_pixelformat(imageformat& format) override;

  // ---- Distortion tables ----
  // One subunit's tables into its records; false on any fault, the subunit's records then partly
  // filled.
  bool read_distortion_table(uint32_t subunit, int32_t scanLines, int32_t channelWidth, bool mirrorX, bool mirrorY);
  result build_capture_remap();

  // ---- Set dispatch and refresh ----
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result update_changedgroups() override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result set_distortioncorrection(zyra_property* property, double value) override;
  result set_interframe_function(zyra_property* property, double value, char letter) override;
  result set_averagingframes(int32_t frames) override;
  result set_subunit_property(zyra_property& property, uint32_t element, double value);
  // CONFOCAL SCANMODE; every other sensor-mode property goes on to the USB view's handler.
  result set_sensormode_property(zyra_property& property, uint32_t element, double value);
  result set_scan_property(zyra_property& property, double value);
  result update_subunit_group(const group_changes& changes);
  result update_scanmode_group(const group_changes& changes);
  result update_binning_group(const group_changes& changes);
  result update_scan_group(const group_changes& changes);
  result update_subunit_layout_group(const group_changes& changes);
  result update_distortion_choices(const group_changes& changes);

  // ---- Geometry ----
  // The frame-wide limits in sensor pixels: the camera's image size on the model's units, whatever
  // the sensor's active area.
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  // One subunit's columns in sensor pixels, the same for every subunit: position from 0 to the
  // last channel step, size up to the whole channel, neither with a step. Binning 0 and 0 is the
  // current binning.
  result get_halfsubarray_limits(int32_t subunit, subarraylimits& limits, int32_t horizontal,
                                 int32_t vertical) override;

  // ---- Small accessors ----
  // How many subunits SUBUNIT SELECTOR offers; ZYRAERR_NOTSUPPORT when it offers none.
  result get_subunit_count(int32_t& count);
  result get_zoom_range(gen2_range& range);
  result get_scanlines_range(gen2_range& range);
  // CONFOCAL SCANMODE's register values 0 and 1 the camera takes, as bits 0 and 1.
  result get_scanmode_caps(uint32_t& caps);
  // A SUBUNIT PINHOLESIZE element's pinhole type read again from the camera; 1 for any other
  // property.
  int32_t read_pinhole_value(zyra_property& property);

  // ---- What the tests read ----
  bool correction_in_use() const { return m_correctionInUse; }
  bool distortion_failed() const { return m_distortionFailed; }
  distortion_need distortion_mode() const { return m_distortionMode; }
  const distortiontable& distortion_record(int32_t number) const { return m_distortionTables.at(number); }
  const char* subunit_text(int32_t subunit) const { return m_subunitTexts.at(subunit).data(); }

 private:
  void read_subunit_texts();
  void publish_frame_subarray(int32_t horizontal, int32_t vertical);
  void read_frame_subarray();
  bool subunit_offered(uint32_t subunit);
  // Subunit n's element of a per-subunit property.
  zyra_property& subunit_element(uint32_t first, uint32_t subunit) { return property_at(first + subunit); }
  std::optional<uint32_t> subunit_index(const zyra_property& property, uint32_t first);
  void publish_scanmode(const group_changes& changes);
  void mark_subunit_family(uint32_t subunit);
  void publish_subunit(uint32_t subunit, const group_changes& changes);
  void publish_subunit_offsets(const group_changes& changes);
  void publish_frame_averaging(const group_changes& changes);
  void publish_pinhole(uint32_t subunit, bool installed, bool on, const group_changes& changes);
  void publish_subunit_range(zyra_property& element, std::optional<iidc2rangeinfo> range, bool whole);

  static const group_updater_row<viewiidc2pelor> k_unitUpdaters[];

  int32_t m_subunitCount = 0;
  int32_t m_distortionOption = 0;  // 0 ON only; 1 OFF and ON, OFF by default; other: ON by default
  bool m_distortionFailed = false;
  distortion_need m_distortionMode = distortion_need::required;
  bool m_distortionOptional = false;
  bool m_correctionInUse = false;  // frames are resampled through the tables
  std::array<distortiontable, k_distortionRecords> m_distortionTables;
  std::array<std::array<char, text_bytes>, subunit_slots> m_subunitTexts{};
  std::array<char, text_bytes> m_sensorInfo{};
};

}  // namespace zyra
