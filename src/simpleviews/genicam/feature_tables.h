// The shapes in which a GenICam camera's plain features become property values: an enumeration
// whose entries stand for property codes, an integer taken as it is, and a float whose step is the
// quotient of its "Mult" and "Div" companions. Each feature is a constant descriptor; each shape
// has one function per direction. The geometry and binning features follow at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/flags.h"
#include "base/int_set.h"
#include "simpleviews/genicam/feature_access.h"

namespace zyra {

class zyra_property;

// An enumeration entry and the property code it stands for.
struct enum_code {
  std::string_view entry;
  int32_t code;
};

struct enum_feature {
  const char* name;
  std::span<const enum_code> codes;
};

struct int_feature {
  const char* name;
};

// A float whose values lie on steps of Mult / Div.
struct scaled_feature {
  const char* name;
  const char* mult;
  const char* div;
};

namespace genicam {

inline constexpr enum_code off_on_codes[] = {{"Off", 1}, {"On", 2}};
inline constexpr enum_code target_control_codes[] = {{"Average", 1}, {"UserSetValue", 3}};
inline constexpr enum_code edge_codes[] = {{"RisingEdge", 2}, {"FallingEdge", 1}};
inline constexpr enum_code pixel_size_codes[] = {{"Bpp16", 16}};
inline constexpr enum_code pixel_coding_codes[] = {{"Mono", 1}};
inline constexpr enum_code scan_type_codes[] = {{"Linescan", 3}};

// SUBTRACT, SHADING CORRECTION, SHADING CALIB METHOD.
inline constexpr enum_feature background_subtraction{"BackgroundSubtractionMode", off_on_codes};
inline constexpr enum_feature shading_correction{"ShadingCorrectionMode", off_on_codes};
inline constexpr enum_feature shading_target_control{"ShadingDataTargetControl", target_control_codes};
// TRIGGER POLARITY and TRIGGER ENABLE POLARITY, under their selector.
inline constexpr enum_feature trigger_activation{"TriggerActivation", edge_codes};
// BIT PER CHANNEL, COLORTYPE, SENSOR MODE: read only.
inline constexpr enum_feature pixel_size{"PixelSize", pixel_size_codes};
inline constexpr enum_feature pixel_coding{"PixelCoding", pixel_coding_codes};
inline constexpr enum_feature scan_type{"DeviceScanType", scan_type_codes};

inline constexpr int_feature frame_count{"AcquisitionFrameCount"};
inline constexpr int_feature burst_frame_count{"AcquisitionBurstFrameCount"};           // TRIGGER ENABLE BURST TIMES
inline constexpr int_feature testpattern_parameter{"TestPatternAdditionalParameter"};   // TEST PATTERN OPTION
inline constexpr int_feature shading_sampling_count{"ShadingDataSamplingCount"};        // SHADING CALIB SAMPLES
inline constexpr int_feature shading_target{"ShadingDataTargetValue"};                  // SHADING CALIB TARGET
inline constexpr int_feature shading_page{"ShadingDataPage"};                           // SHADING DATA MEMORY
inline constexpr int_feature background_sampling_count{"BackgroundDataSamplingCount"};  // DARKCALIB SAMPLES
inline constexpr int_feature background_page{"BackgroundDataPage"};                     // SUBTRACT IMAGE MEMORY
inline constexpr int_feature background_offset{"BackgroundSubtractionOffset"};          // SUBTRACT OFFSET
inline constexpr int_feature trigger_divider{"TriggerDivider"};  // TRIGGER TIMES, under a selector
inline constexpr int_feature width{"Width"};
inline constexpr int_feature height{"Height"};
inline constexpr int_feature offset_x{"OffsetX"};
inline constexpr int_feature offset_y{"OffsetY"};

inline constexpr scaled_feature gain{"Gain", "GainMult", "GainDiv"};  // CONTRAST GAIN
inline constexpr scaled_feature temperature{"DeviceTemperature", "DeviceTemperatureMult",
                                            "DeviceTemperatureDiv"};  // SENSOR TEMPERATURE

}  // namespace genicam

// Enumerations: a code without an entry, or an entry without a code, is false without a write.
bool set_enum_code(grabbase3& grabber, const enum_feature& feature, int32_t code);
bool get_enum_code(grabbase3& grabber, const enum_feature& feature, int32_t& code);
// Adds the code of every entry that has one; false only when the description cannot be read.
bool add_enum_codes(grabbase3& grabber, const enum_feature& feature, intset& values);

// Integers, as doubles at the property side; a value is truncated toward zero, and one that no
// 64-bit integer holds is refused.
bool set_int_value(grabbase3& grabber, const int_feature& feature, double value);
bool get_int_value(grabbase3& grabber, const int_feature& feature, double& value);
bool get_int_range(grabbase3& grabber, const int_feature& feature, double& min, double& max, double& step);

// Whether a Mult of 0, a step of 0, is a step at all: for the exposure it is a range on which no
// grid can be laid, for every other scale a failed read.
enum class zero_mult { refused, allowed };
// A scale and its step Mult / Div.
struct feature_scale {
  int64_t mult = 0;
  int64_t div = 0;
  double step = 0;
};
// False when either cannot be read, for a Div below 1, or a Mult below 1 (below 0 where a zero
// Mult is allowed).
bool read_scale(grabbase3& grabber, const char* mult, const char* div, feature_scale& scale,
                zero_mult zero = zero_mult::refused);
// The value taken to the nearest whole step, halves away from zero.
bool get_scaled_value(grabbase3& grabber, const scaled_feature& feature, double& value);
// The float description's limits as they are, with the scale's step.
bool get_scaled_range(grabbase3& grabber, const scaled_feature& feature, double& min, double& max, double& step);
bool set_scaled_value(grabbase3& grabber, const scaled_feature& feature, double value);

// OUTPUT DATA ORIENTATION from "ReverseX": 2 MIRROR is true, 1 NORMAL false.
bool set_reverse_x(grabbase3& grabber, int32_t code);
bool get_reverse_x(grabbase3& grabber, int32_t& code);
bool add_reverse_x_codes(grabbase3& grabber, intset& values);

// Whether "AcquisitionMode" reads exactly "Continuous", as a string or an enumeration.
bool genicam_is_continuous_mode(grabbase3& grabber);

// The image window "OffsetX", "Width", "OffsetY", "Height"; all four must be read.
struct genicam_region {
  int32_t x = 0;
  int32_t width = 0;
  int32_t y = 0;
  int32_t height = 0;
};
bool genicam_get_region(grabbase3& grabber, genicam_region& region);
bool genicam_get_sensor_size(grabbase3& grabber, double& width, double& height);
bool genicam_get_pixel_pitch(grabbase3& grabber, double& width, double& height);
// Makes "Width" the subarray width divided by the binning, on a line sensor behind a GenICam
// bridge; true at once on another bridge.
bool genicam_fit_width_to_subarray(grabbase3& grabber, bool genicam_bridge, bool line_sensor, int32_t subarray_width,
                                   int32_t binning);

// Binning factors 1, 2 and 4 that a binning feature reaches from its minimum by its increment.
enum class binning_factor : uint32_t { x1 = 0x1, x2 = 0x2, x4 = 0x4 };
ZYRA_FLAG_ENUM(binning_factor)

struct binning_support {
  flags<binning_factor> horizontal;
  flags<binning_factor> vertical;
};
bool genicam_binning_support(grabbase3& grabber, binning_support& support);

// The BINNING values: the factors both directions offer alike, or none when they differ. The
// capability bits are those of two-by-two and four-by-four binning.
struct binning_values {
  intset values;
  flags<binning_factor> caps;
};
// ZYRAERR_NOTSUPPORT when the binning features cannot be described.
result genicam_binning_values(grabbase3& grabber, binning_values& binning);
// Offers the values on the BINNING property: writable only with a choice. Without `attributes`
// only the list and the effective mark change.
void publish_binning_values(zyra_property& binning, const intset& values, bool attributes);

bool genicam_get_binning(grabbase3& grabber, int32_t& horizontal, int32_t& vertical);
// Writes the factors that differ; when only one of the two writes went through, it is put back.
bool genicam_set_binning(grabbase3& grabber, int32_t horizontal, int32_t vertical);

}  // namespace zyra
