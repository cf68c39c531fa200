// The maker's vendor registers of the IIDC cameras: the record of what the camera has and of the
// fields last written, and the words each register is composed of. Identification fills the
// "present" fields; the image-processing operations and the group setters change the rest and
// write the register that carries them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/int_set.h"

namespace zyra {

// Register offsets in the camera's register space.
namespace iidc_register {
inline constexpr uint64_t intensity_lut = 0x1178;
inline constexpr uint64_t interframe = 0x1180;
inline constexpr uint64_t recursive_filter = 0x1184;
inline constexpr uint64_t frame_averaging = 0x1188;
inline constexpr uint64_t subtract = 0x1190;
inline constexpr uint64_t dark_calibration = 0x1194;
inline constexpr uint64_t shading = 0x1198;
inline constexpr uint64_t shading_calibration = 0x119C;
inline constexpr uint64_t em_gain = 0x11C4;
inline constexpr uint64_t em_gain_warning = 0x11C8;
inline constexpr uint64_t photon_imaging = 0x11D0;
inline constexpr uint64_t trigger = 0x11E0;
inline constexpr uint64_t frame_interval = 0x11E4;
inline constexpr uint64_t status = 0x1604;
// The two-view registers: the sensor's height, the corner word of each view and the views' size.
inline constexpr uint64_t two_view_height = 0x3110;
inline constexpr uint64_t view1_corner = 0x310C;
inline constexpr uint64_t view2_corner = 0x3108;
inline constexpr uint64_t two_view_size = 0x3114;
}  // namespace iidc_register

// Bits of the dark- and shading-calibration inquiry words.
namespace iidc_calib_inquiry {
inline constexpr uint32_t can_start = 0x80000000u;
inline constexpr uint32_t second_flag = 0x40000000u;  // shading: the calibration method is selectable
inline constexpr uint32_t memories = 0x20000000u;
inline constexpr uint32_t needs_finish = 0x10000000u;
inline constexpr uint32_t settable_samples = 0x08000000u;
}  // namespace iidc_calib_inquiry

// The fields of one calibration register (0x1194 dark, 0x119C shading) and of its correction.
struct iidc_calibration_fields {
  bool present = false;       // the correction register exists
  bool calibPresent = false;  // the calibration value lists exist
  uint32_t inquiry = 0;       // iidc_calib_inquiry bits
  bool on = false;            // SUBTRACT or SHADING CORRECTION ON
  bool flag2 = false;         // subtract: the second flag; shading: the second method
  bool samplesAsExponent = false;
  bool levelPresent = false;  // SUBTRACT OFFSET or SHADING CALIB TARGET
  bool levelScaled = false;   // a host level is 16 times larger at 8 output bits
  int32_t level = 0;          // the offset or target as written
  int32_t levelMin = 0;
  int32_t levelMax = 0;
  int32_t samplesMax = 0;
  int32_t storeCount = 0;
  int32_t memoryCount = 0;
  // The fields of the last calibration word.
  bool start = false;
  int32_t samples = 0;
  bool finish = false;
  bool store = false;
  int32_t storeIndex = 0;
  bool memorySelect = false;
  int32_t memoryIndex = 0;
  int32_t busyTimeoutMs = 0;  // 0: the standard wait
};

struct iidc_vendor_registers {
  int32_t outputTriggerCount = 0;
  int32_t outputTriggerState = 0;
  bool aluPresent = false;
  bool aluSupportsR = false;
  bool aluSupportsS = false;
  bool aluSupportsA = false;
  bool aluOff = false;
  int32_t aluFunction = 0;
  bool recursivePresent = false;
  std::array<bool, 4> recursiveSupports{};  // 2, 4, 8 and 16 frames
  int32_t recursiveFrames = 0;              // code 0 to 3
  bool averagingPresent = false;
  std::array<bool, 2> averagingSupports{};  // 2 and 4 frames
  int32_t averagingFrames = 0;              // code 0 or 1
  iidc_calibration_fields dark;
  iidc_calibration_fields shading;
  bool emGainPresent = false;
  int32_t emGainMax = 0;
  bool emGainDirect = false;
  int32_t emGainValue = 0;
  bool emWarningPresent = false;
  int32_t emWarningCached = 0;
  int64_t emWarningStampMs = 0;
  bool photonPresent = false;
  int32_t photonLevels = 0;
  int32_t photonLevel = 0;
  // The trigger register 0x11E0; the view keeps its last word and the firmware's age.
  bool triggerRegPresent = false;
  int32_t triggerRegFlags = 0;  // a frame-interval write is pending
  bool triggerInvert = false;
  int32_t triggerMode = 0;  // 1 or 2
  bool triggerSource = false;
  int32_t triggerLow = 0;
  bool triggerRegEnabled = false;
  bool captureModeExt = false;  // CAPTURE MODE 6 and 7 exist
};

// The eight value lists built from the record.
enum class iidc_value_list : size_t {
  averaging_frames,
  recursive_frames,
  dark_samples,
  subtract_stores,
  subtract_memories,
  shading_samples,
  shading_stores,
  shading_memories,
};
inline constexpr size_t iidc_value_list_count = 8;
using iidc_value_lists = std::array<intset, iidc_value_list_count>;

// One side of the camera's calibration registers: the fields, the correction and calibration
// registers, and the properties whose override fixes each field.
struct iidc_calibration_side {
  iidc_calibration_fields& fields;
  uint64_t correction;
  uint64_t calibration;
  uint32_t samplesProperty;
  uint32_t memoryProperty;
  uint32_t storeProperty;
  uint32_t levelProperty;
  uint32_t onProperty;
  uint64_t statusRegister;  // a separate ready register of the shading side; 0 without one
};

// The register words.
uint32_t compose_subtract_word(const iidc_calibration_fields& dark, bool offBit23, int32_t offset);
uint32_t compose_calibration_word(const iidc_calibration_fields& fields);
uint32_t compose_shading_word(const iidc_calibration_fields& shading);
uint32_t compose_trigger_word(const iidc_vendor_registers& regs);

}  // namespace zyra
