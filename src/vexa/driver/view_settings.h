// What identification decides about a VEXA camera beyond its command state, and the view
// of those decisions that the feature groups are handed: which EM-gain features and gain tables the
// model has, the driver's and the model's flags, the probed pixel formats and the capture settings.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/camera_options.h"
#include "base/flags.h"

namespace zyra {

class calibration_file_source;

// The driver's own flag word.
enum class vexa_driver_flag : uint32_t {
  internal_trigger_emulated = 0x1,  // the driver fires the internal trigger itself
  tavix_v2_emulation = 0x4,         // the second-generation EM-gain emulation
  primary_buffer_interlock = 0x8,   // primary buffers are counted in interlock mode
  direct_fire_trigger = 0x80,       // a software trigger goes straight to the grabber
};
ZYRA_FLAG_ENUM(vexa_driver_flag);

// What a model forbids.
enum class vexa_model_flag : uint32_t {
  no_readout_update = 0x1,  // readout updates are held back while the binning group works
};
ZYRA_FLAG_ENUM(vexa_model_flag);

// What the EM-gain, contrast and output-data groups may offer on this camera.
enum class em_feature : uint32_t {
  gain_protection = 0x1,
  gain_warning = 0x2,
  protection_reset = 0x4,
  direct_gain = 0x8,
  tdi_em = 0x10,
};
ZYRA_FLAG_ENUM(em_feature);

// Which 256-entry table turns the camera's EM-gain codes into gains.
enum class direct_gain_table : uint8_t {
  none,
  family,       // the EM-CCD family of types 53, 64 and 65
  types_59_60,  // the shorter table of types 59 and 60
  em_ccd,       // the other EM-CCD cameras
};

// One weight table of the high-contrast emulation's filter, row by row.
struct filter_table {
  int32_t rows = 0;
  int32_t columns = 0;
  std::span<const double> weights;
};

// The two filters the grabber gets for the high-contrast emulation: 3 x 3 and 5 x 5.
struct filter_set {
  bool chosen = false;
  std::array<filter_table, 2> tables{};
};

// Which probed pixel formats the grabber takes.
enum class pixel_format_flag : uint32_t {
  rgb_12bit_packed = 0x1,
  bgr_8bit_ordered = 0x2,
  bgr_8bit_swapped = 0x4,
  colour_mosaic = 0x8,
  trigger_polarity_on_grabber = 0x200,
};
ZYRA_FLAG_ENUM(pixel_format_flag);

// Settings of the identification that the capture path and the grabber view read.
struct vexa_capture_settings {
  bool hostOption = false;
  bool keepExposureOnReadoutChange = true;
  int32_t digitalBinning = 0;      // support.digital.binning
  int32_t driftBinningOffset = 0;  // type 111
  int32_t sensorExchange = 0;      // type 86: the sensor's exchange word and its line count
  int32_t sensorExchangeLines = 0;
  bool extendedParameters = false;  // the view serves extended parameter blocks
  bool grabberSerialSeparate = false;
  bool grabberCmdAttr = false;     // the channel announces command attributes
  bool deviceFrameSwitch = false;  // open sets the device-frame bit of the capture options
  bool z6106OrZ50116 = false;
  flags<pixel_format_flag> formatFlags;
  std::array<uint32_t, 4> binningCaps{};  // the binning capability words of the older calls
};

// Where each per-view property's block of four starts in the view-copy table. The first entry is
// what the base view reads outside split view, the second carries the values of both views, the
// third and fourth are view 1 and view 2.
enum class view_copy_block : int32_t {
  exposure_time = 0,
  subarray_hpos = 4,
  subarray_hsize = 8,
  subarray_vpos = 12,
  subarray_vsize = 16,
  readout_direction = 20,
  shiftroiv_direction = 24,
  image_framebytes = 28,
  image_top_offset_bytes = 32,
  buffer_framebytes = 36,
  buffer_top_offset_bytes = 40,
  contrast_gain = 44,
};
inline constexpr int32_t k_view_copies_each = 4;

// The identification's decisions as the feature groups read them; the view answers. A group
// changes only the driver flags that the trigger setting moves.
class vexa_view_facts {
 public:
  virtual const camera_options& options() const = 0;
  virtual flags<em_feature> em_features() const = 0;
  virtual flags<vexa_driver_flag> driver_flags() const = 0;
  virtual flags<vexa_model_flag> model_flags() const = 0;
  virtual const vexa_capture_settings& capture_settings() const = 0;
  virtual const filter_set& filters() const = 0;
  virtual int32_t cmdattr_act() const = 0;
  virtual bool uses_readout_gate() const = 0;
  virtual int32_t primary_buffer_count() const = 0;
  virtual direct_gain_table direct_em_gain() const = 0;
  virtual bool has_second_gain_table() const = 0;
  // The driver's calibration files; null on a camera that keeps its own calibration data.
  virtual calibration_file_source* calibration_files() const = 0;
  virtual void set_driver_flag(vexa_driver_flag flag, bool on) = 0;
  // Software triggers wait for the exposure they start, and only their frames reach the host.
  virtual void set_trigger_matching(bool on) = 0;

 protected:
  ~vexa_view_facts() = default;
};

}  // namespace zyra
