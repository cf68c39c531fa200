// The view of an IIDC camera behind the USB 2 grabber channel. It keeps the IIDC register driver,
// groups and capture path and adds its own identification and model table, a timing model per
// model, the ring of per-frame camera records with the device stamps decoded from it, the pacing
// of software triggers on one model, the sequential-trigger presets and the defect-column upload
// at open.
//
// Locks: as the IIDC view. The frame events read the record ring and write the stamp ring and the
// per-frame tables without the view mutex; the host reads a frame's record only after its event.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/sync_objects.h"
#include "iidc/iidc_view.h"
#include "iidc/usb/timing_models.h"
#include "iidc2/common/frame_footers.h"

namespace zyra {

// The readout kinds, the readout variant and the model families that the model table gives.
namespace usb_model {
inline constexpr int32_t region_readout_kind = 5;  // the readout of the region about line 1024
inline constexpr int32_t paced_readout_kind = 8;   // the readout by area at the full-frame rate
inline constexpr int32_t clocked_variant = iidc_clocked_variant;
inline constexpr int32_t family_50117 = 50117;
inline constexpr int32_t family_50142 = 50142;
}  // namespace usb_model

class viewiidcusb final : public viewiidc {
 public:
  viewiidcusb();
  ~viewiidcusb() override;

  // Identification: the identity texts as they come, the options, the model table.
  bool open_camera(const camera_options& options);
  result open(callback_fromview* owner) override;

  // ---- Properties ----
  result init_propertylist() override;
  int32_t datatype_to_colorcoding(uint32_t type) override;
  result update_changedgroups() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  bool is_sensormode_area() override;
  // The camera applies its own corrections, in the modes that read an area.
  bool applies_corrections() override { return has_imageproc(); }

  // ---- Timing ----
  result calc_model_readouttime(double& seconds) override;
  timingsettings get_timingsettings();
  const _timinginfo* timing_model() const { return m_timing.get(); }

  // ---- Capture, frame records and stamps ----
  result setup_capture(int32_t kind, int32_t frames) override;
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  result release_buffers() override;
  result stop_capture() override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  double get_frameperiod() override;
  int32_t get_bufferblock_bytes() override;
  result collect_camerastamps() override;
  result get_framedata_size(int32_t& bytes) override;
  result extract_framedata(int32_t frame, std::span<uint8_t> buffer) override;
  result get_framedata_number(std::span<uint8_t> record) override;
  bool get_framedata_area(int32_t& size, int32_t& offset) override;
  result setup_captureformat(int32_t& frames) override;
  result set_latestframe_direct(int32_t index, const uint8_t* frame_data) override;
  result stop_capture_hook(int32_t reason) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  result get_device_pixelformat(imageformat& format) override;
  bool has_device_frame_ring() override { return true; }
  uint8_t* get_device_frame(int32_t index) override;
  void catch_up_devicestamps(int64_t end) override;
  bool fits_multiple_frames() override;
  bool has_usbformat() override;
  bool uses_usbtransfer() override { return true; }
  bool keeps_frames_indevice() override { return false; }
  bool is_primarybuffer_mode() override { return false; }
  bool supports_userbuffers() override { return m_userBuffers; }
  bool needs_triggertimer() override { return true; }
  // The time the last software trigger still holds the camera, milliseconds; 0 on every model
  // but the paced one.
  int64_t remaining_posttrigger_ms();

  // ---- Sequential-trigger presets ----
  result get_seqtrigger_inquiry(int32_t& min, int32_t& max, int32_t& step, int32_t& initial);
  result get_seqtrigger_presetcount(int32_t& count);
  result set_seqtrigger_presetcount(int32_t count);
  result get_seqtrigger_mode(int32_t& mode) override;
  result set_seqtrigger_mode(int32_t mode) override;
  result get_seqtrigger_startindex(int32_t& index);
  result set_seqtrigger_startindex(int32_t index) override;
  result check_seqtrigger_ready();
  result write_presetvalue(zyra_property& element, double value);

  // ---- Corrections and focus ----
  result set_imageproc_property(zyra_property* property, double value) override;
  result set_focus_property(zyra_property& property, double value);
  result process_calibframe(uint8_t* frame) override;

  // The set-ups of the model table's rows, one a row.
  void setup_z50117_22(const camera_options& options);
  void setup_z50117_42(const camera_options& options);
  void setup_z50117_52(const camera_options& options);
  void setup_z50117_62(const camera_options& options);
  void setup_z50117_50(const camera_options& options);
  void setup_slide_scanner(const camera_options& options);
  void setup_z50112(const camera_options& options);
  void setup_z50142(const camera_options& options);
  void setup_z50117_36(const camera_options& options);
  void setup_z50131_03(const camera_options& options);
  void setup_s4(const camera_options& options);
  void setup_z50117_57(const camera_options& options);
  void setup_generic(const camera_options& options);

  // What identification decided, beside the IIDC view's words.
  int32_t m_familyNumber = 0;  // 50117, 50142 or 0
  bool m_keepModelMinimum = false;
  bool m_exposureInLines = false;
  int32_t m_lostFrameMarginMs = 100;  // added to the frame period; the option "lostframe.margin" when set
  bool m_oldFirmware = false;
  bool m_postTriggerTimer = false;
  bool m_genericCamera = false;
  int32_t m_transferModeState = 0;  // 1: the camera sends its samples in host order; 2: it could not be set
  int32_t m_exposureRegisterCaps = 0;
  int32_t m_secondReadoutKind = 0;
  int32_t m_item20074a3 = 0;  // what the bridge takes for item 0x020074A3; 0 sends nothing
  bool m_timingFlag = false;
  double m_outputTriggerTimeStep2 = 0;
  // The focus measurement of the slide scanners, as the focus register carries it.
  struct focus_state {
    bool start = false;
    int32_t fine = 0;  // 0 ROUGH, 1 FINE
    int32_t kind = 0;  // the data kind, 0 to 2
    bool imaging = false;
    int32_t frames = 1;   // GETFNUM, 1 to 255
    int32_t outputs = 1;  // OUTFNUM, 1 to 255
  } m_focus;
  result write_usbmode_register(int32_t mode) override;

 private:
  struct preset_register {
    zyra_property* element;
    uint64_t address;
  };

  // Identification, one step each.
  void read_identity_texts();
  void apply_options(const camera_options& options);
  bool apply_model_row(const camera_options& options);
  void apply_transfer_mode();
  void read_status_register();
  void set_output_trigger_defaults();
  void setup_focus_registers();
  void setup_slide_scanner_v2();
  void setup_s3(bool vendorPath);
  bool below_version(std::string_view version) const;
  void use_usb_readout();
  void build_translation_table();
  void set_bits_range();
  bool from_version(std::string_view version) const;
  result upload_defect_columns();

  // The frame records.
  footer_layout record_layout() const;
  bool records_hold_stamps() const;
  int32_t bundle_records();
  int32_t record_ring_count();
  iidc2footerstamp own_record(int64_t frame, footer_numbering& numbering) const;
  void store_record(const iidc2footerstamp& stamp, int32_t slot);
  void take_ring_record(int32_t slot);
  result collect_records();
  void release_record_ring();
  void arm_posttrigger_timer();

  // The grabber set-up before the property list, and the writes this view makes its own way.
  void setup_whole_image(int32_t capability, int32_t chosen);
  bool two_views_describe(int32_t width, int32_t height);
  void setup_colour_and_depth();
  void setup_feature_defaults();
  void setup_defect_correction();
  result set_usb_property(zyra_property& property, uint32_t element, double value, bool& handled);
  void refresh_pixeltype();

  // The refresh steps the USB view adds to the IIDC groups.
  struct exposure_shape;
  void update_exposure_model(const group_changes& changes);
  bool handling_effective();
  double family_minimum(int32_t speed, double shortest);
  void settle_view_exposures(const iidc_view_copies& copies, double shortest, exposure_shape& shape);
  void apply_exposure_shape(const iidc_view_copies& copies, bool perView, const exposure_shape& shape);
  void update_timing_model(const group_changes& changes);
  void update_seqtrigger_group(const group_changes& changes);
  void update_correction_group(const group_changes& changes);
  void update_focus_group(const group_changes& changes);
  void update_preset_elements(const group_changes& changes, int32_t presets);
  result set_seqtrigger_group(zyra_property& property, double value);
  double preset_register_value(zyra_property& element, uint32_t word);

  double current_value(uint32_t index);

  footer_ring m_records;
  footer_numbering m_readNumbers;  // the records the copy reads by the grabber's frame
  int32_t m_recordOffset = 0;      // where the record lies behind the image, at the last ask outside capture
  footer_layout m_recordLayout = footer_layout::big_endian;
  int32_t m_cachedRecordBytes = 0;
  std::vector<preset_register> m_presetRegisters;
  std::unique_ptr<syncTimer> m_triggerTimer;
  int64_t m_lastTriggerMs = 0;
  std::unique_ptr<_timinginfo> m_timing;
};

// A ready view for a USB 2 IIDC channel, or none when the camera cannot be identified.
std::unique_ptr<viewbase> viewiidcusb_create(grabbase3* grabber, const camera_options& options, int32_t apiLevel);

}  // namespace zyra
