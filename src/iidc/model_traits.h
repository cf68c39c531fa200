// What identification decides about an IIDC camera: the model quirk words, the class selectors of
// its subarray, timing, exposure and readout rules, and the gain tables of the models that have
// them. The group code tests these words; only identification and open set them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/flags.h"

namespace zyra {

// Quirk word 1.
enum class iidc_model_flag : uint32_t {
  second_head = 0x1,             // the second head of a two-head camera
  start_fires_trigger = 0x2,     // a frame-event start of an internal trigger fires the first trigger
  colour_sensor = 0x4,           // the data type is set through a colour coding
  subarray_in_event_mode = 0x8,  // a line-window camera reads its subarray with frame events on
  frame_bundles = 0x10,          // frame bundles are set up with the property list
  emccd_readout_speeds = 0x20,   // READOUT SPEED follows the EM-CCD rules
  emccd_gain = 0x40,
  vendor_processing = 0x80,
  emccd_photon = 0x100,
  no_auto_corner_readout = 0x200,  // the camera option keeps corner readout manual
  auto_corner_readout = 0x400,     // corner readout follows the subarray
  trigger_register = 0x800,        // the trigger goes through the vendor trigger register
  reraises_trigger_group = 0x1000,
  shows_frame_skip = 0x2000,    // TIMING FRAME SKIP NUMBER shows the bridge's; set by no model
  exposure_rule_4000 = 0x4000,  // set by no model: its branches stay unused
};
ZYRA_FLAG_ENUM(iidc_model_flag)

// Quirk word 2.
enum class iidc_model_flag2 : uint32_t {
  short_exposure_family = 0x1,
  preferred_rate_internal = 0x2,  // host option: the preferred frame rate follows internal triggers
  usb_4 = 0x4,
  one_head_pair = 0x8,
  two_head_camera = 0x10,
  whole_ms_exposure = 0x20,
  two_views = 0x40,            // the two-view subarray and exposure registers
  normal_as_splitview = 0x80,  // camera option: SENSOR MODE NORMAL works as split view
  subtract_off_bit23 = 0x100,
};
ZYRA_FLAG_ENUM(iidc_model_flag2)

// Quirk word 3.
enum class iidc_model_flag3 : uint32_t {
  long_exposure_limit = 0x1,
  usb_2 = 0x2,
  usb_4 = 0x4,
};
ZYRA_FLAG_ENUM(iidc_model_flag3)

// Quirk word 4.
enum class iidc_model_flag4 : uint32_t {
  whole_frame_only = 0x1,        // the subarray limits fix both axes to the whole frame
  rate_feature = 0x2,            // frame rate and interval go to the rate feature
  area_trigger_interface = 0x4,  // area captures switch the trigger interface at start
  start_trigger_mode_32 = 0x8,   // the first bridge trigger mode is 32
  readout_speeds_1_3 = 0x10,     // READOUT SPEED offers 1 and 3 only
  exposure_from_interval = 0x20,
  usb_40 = 0x40,
  high_speed_timing = 0x80,  // host option 0x4000
};
ZYRA_FLAG_ENUM(iidc_model_flag4)

// The view model flag word and its second word, the driver's own.
enum class iidc_view_flag : uint32_t {
  slow_register_wait = 0x1,  // old firmware: the register wait sleeps instead of polling
  emccd = 0x2,
  usb_two_view_model = 0x4,  // the USB two-view models; read by nothing here
  z6113 = 0x8,
  frame_event_object = 0x10,   // open makes the frame event an exposure write waits for
  delay_kept = 0x20,           // TRIGGER DELAY is taken as given, off the camera's grid
  polarity_after_stop = 0x40,  // an internal-trigger stop re-applies TRIGGER POLARITY
};
ZYRA_FLAG_ENUM(iidc_view_flag)

enum class iidc_view_flag2 : uint32_t {
  binning_code = 0x10,         // BINNING values above 99 carry horizontal * 100 + vertical
  independent_binning = 0x40,  // BINNING HORZ and VERT are set apart
};
ZYRA_FLAG_ENUM(iidc_view_flag2)

// Status register word: the low half is the register's offset.
inline constexpr uint32_t iidc_status_register_mask = 0xFFFF;

// The readout variant of the USB models timed in clocks, with defect columns; their samples are
// 14 bits deep, or 16 in the host's adjustment mode (bit 0x1 of the fifth model word).
inline constexpr int32_t iidc_clocked_variant = 7;
inline constexpr uint16_t iidc_model_flag5_adjustment = 0x1;

// Class selectors of the rules that differ between models; 0 is the common rule.
struct iidc_model_classes {
  int32_t subarrayKind = 0;  // 1: the subarray lies inside lines 8 to 1344; 6: at least 40 columns
  int32_t frametimeKind = 0;
  int32_t exposureKind = 0;
  int32_t readoutKind = 0;
};

// Lines a line-window camera can read as a subarray.
inline constexpr int32_t iidc_window_first_line = 8;
inline constexpr int32_t iidc_window_end_line = 1344;
inline constexpr int32_t iidc_window_subarray_kind = 1;
inline constexpr int32_t iidc_narrow_subarray_kind = 6;
inline constexpr int32_t iidc_narrow_min_width = 40;

// Gains by the camera's 8-bit gain register value, ascending.
inline constexpr size_t iidc_gain_table_entries = 256;
using iidc_gain_table = std::array<double, iidc_gain_table_entries>;
// EM gain 4 to 1200, and 10 to 1200, of the EM-CCD models.
const iidc_gain_table& iidc_emgain_table_from4();
const iidc_gain_table& iidc_emgain_table_from10();
// Contrast gain 1 + 7 i / 255, two decimals.
const iidc_gain_table& iidc_contrast_gain_table();

// The code of the first gain not below `gain`, the last code when none is; 0 for an empty table.
int32_t iidc_gain_code_not_below(std::span<const double> table, double gain);
// The gain of a code; a code beyond the table reads its nearest end, an empty table 0.
double iidc_gain_of_code(std::span<const double> table, int64_t code);

}  // namespace zyra
