// The software corrections of a camera view: every frame is corrected in place (dark image and
// offset, shading gain, defect pixels), dark and shading calibrations are taken from runs of frames,
// and up to eight of each are kept as files. The view's request thread and its frame path meet here,
// so the state is guarded by a lock of its own; files are read and written outside it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "base/flags.h"
#include "imageops/calibration_data.h"
#include "imageops/calibration_path.h"
#include "imageops/correction_chain.h"
#include "imageops/defect_map.h"
#include "imageops/imageop_interface.h"

namespace zyra {

// The features that a view offers, given at construction.
enum class imageop_feature : uint32_t {
  subtract = 0x100,              // SUBTRACT and SUBTRACT OFFSET
  subtract_memory = 0x200,       // SUBTRACT IMAGE MEMORY
  dark_calibration = 0x400,      // capture mode 16
  subtract_store = 0x800,        // STORE SUBTRACT IMAGE TO MEMORY
  shading = 0x1000,              // SHADING CORRECTION
  shading_calibration = 0x2000,  // SHADING DATA MEMORY and capture mode 32
  shading_store = 0x4000,        // STORE SHADING DATA TO MEMORY
  defect_correction = 0x10000,
};
ZYRA_FLAG_ENUM(imageop_feature)

// Attribute bits of the correction properties, as the view's property table reads them.
enum class feature_attr : uint32_t {
  offered = 0x01,
  listed = 0x02,
  writable = 0x04,  // for a calibration: it can be taken
  readable = 0x08,
  volatile_value = 0x10,
  value_list = 0x20,
  mode_kind = 0x40,
  range_kind = 0x80,
  action_kind = 0x100,
  memory_present = 0x200,
};
ZYRA_FLAG_ENUM(feature_attr)

bool set_holds(const intset& set, int32_t v);

// A property of the corrections: attributes, the value and the values it may take.
struct correction_property {
  flags<feature_attr> attributes;
  int32_t value = 0;
  intset values;

  bool allows(int32_t v) const;
};

// One correction with memories: dark subtraction or shading. SUBTRACT and SHADING CORRECTION are its
// switch; its memories are calibration files.
struct correction_memory {
  correction_property enabled;
  correction_property memory;
  correction_property store;
  flags<feature_attr> calibration;
  calibfile_kind file;
  calibration_data data;

  correction_memory(calibration_kind kind, calibfile_kind file_kind) : file(file_kind), data(kind) {}
  bool is_on() const;
  // The image that a capture applies, or nothing.
  std::shared_ptr<const calibimage> applied_image() const { return is_on() ? data.get_image() : nullptr; }
};

// The translation of attribute bits into the host's attribute word.
uint32_t host_attributes(flags<feature_attr> attributes);

class _vexa_imageop : public VEXA_IMAGEOP {
 public:
  // The construction word that the flat-panel driver gives for everything.
  static constexpr uint32_t all_features = 0x17F00;
  static constexpr int32_t calibration_frames = 100;

  explicit _vexa_imageop(uint32_t features);

  void withdraw_features(uint32_t features) override;
  bool set_calib_names(const char* folder, const char* serial) override;
  bool setup_frameformat(int32_t width, int32_t height, int32_t pixelkind, int32_t rowbytes, int32_t extra) override;
  bool prepare_capture() override;
  void set_sensorinfo(const imageop_sensorinfo& info) override;
  bool make_defect_path(char* buffer, int32_t length, int32_t unused, int32_t number) override;
  int32_t process_frame(void* frame) override;
  int32_t finish_calibration() override;
  bool set_capturemode(int32_t mode) override;
  int32_t get_capturemode() override;
  int32_t has_imageproc() override { return 1; }
  int32_t update_correction_flags() override;
  bool get_correction_support(int32_t& bits) override;

  bool get_subtract_values(int32_t& bits) override;
  bool get_subtract(int32_t& value) override;
  bool set_subtract(int32_t value) override;
  bool get_subtractmemory_values(uint32_t& attributes, intset& values) override;
  bool get_subtractmemory(int32_t& memory) override;
  bool set_subtractmemory(int32_t memory) override;
  bool get_subtractoffset_range(uint32_t& attributes, imageop_range& range) override;
  bool get_subtractoffset(int32_t& offset) override;
  bool set_subtractoffset(int32_t offset) override;
  bool is_darkcalib_available() override;
  bool start_darkcalib() override;
  bool get_subtractstore_values(uint32_t& attributes, intset& values) override;
  bool set_subtractstore(int32_t memory) override;

  bool get_shading_values(int32_t& bits) override;
  bool get_shading(int32_t& value) override;
  bool set_shading(int32_t value) override;
  bool get_shadingmemory_values(uint32_t& attributes, intset& values) override;
  bool get_shadingmemory(int32_t& memory) override;
  bool set_shadingmemory(int32_t memory) override;
  bool is_shadingcalib_available() override;
  bool start_shadingcalib() override;
  bool is_calibration_active() override;
  bool has_subtractmemory() override;
  bool has_shadingmemory() override;
  bool get_shadingstore_values(uint32_t& attributes, intset& values) override;
  bool set_shadingstore(int32_t memory) override;

  bool get_defectcorrect_values(uint32_t& attributes, intset& values) override;
  bool get_defectcorrect(int32_t& mode) override;
  bool set_defectcorrect(int32_t mode) override;

 private:
  struct frame_format {
    int32_t width = 0;
    int32_t rowbytes = 0;
    int32_t height = 0;
    int32_t pixelkind = 0;
  };

  // Every private step expects the lock to be held, unless its name says otherwise.
  bool is_calibrating() const;
  bool defect_correction_active() const;
  int32_t frame_pixeltype() const;
  correction_memory* active_calibration();
  void wire_chain();
  void rebuild_defect_step();
  void offer_defect_modes();
  std::optional<std::string> calib_path(calibfile_kind kind, int32_t number) const;
  bool choose(correction_property& property, int32_t value);
  bool bit_values(const correction_property& property, int32_t& bits) const;
  bool list_values(const correction_property& property, uint32_t& attributes, intset& values) const;
  bool start_calibration(correction_memory& memory);
  // Take the lock themselves, and do their file work without it.
  bool load_memory(correction_memory& memory, int32_t number);
  bool store_memory(correction_memory& memory, int32_t number);
  std::optional<defectmap> read_defect_file(int32_t number);

  mutable std::mutex m_lock;
  frame_format m_format;
  imagebuf m_calibFrame;
  correction_memory m_dark{calibration_kind::dark, calibfile_kind::dark};
  correction_memory m_shading{calibration_kind::shading, calibfile_kind::shading};
  correction_property m_offset;
  imageop_range m_offsetRange;
  intset m_captureModes;
  int32_t m_captureMode = IMAGEOP_CAPTURE_NORMAL;
  bool m_calibrating = false;
  int32_t m_framesTaken = 0;
  int32_t m_framesNeeded = calibration_frames;
  std::optional<defectmap> m_defects;
  bool m_defectSupported = false;
  int32_t m_defectFile = 0;
  int32_t m_defectMode;
  intset m_defectModes;
  int32_t m_regionX = 0;
  int32_t m_regionY = 0;
  correction_chain m_chain;
  bool m_prepared = false;
  calibration_names m_names;
};

}  // namespace zyra
