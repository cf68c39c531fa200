// Small rules that both IIDC2 line-sensor views and their feature groups share: how the host's
// test-pattern kinds meet the camera's pattern types, which per-mode record a sensor mode keeps,
// why a register access failed, how many stages a TDI sensor integrates over, and which pixel
// format code the grabber is told.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace zyra {

class iidc2regmap;

// The camera's test-pattern type for a TEST PATTERN KIND value; 0 for a kind it has no type of.
int32_t test_pattern_type_of_kind(int32_t kind);
// The TEST PATTERN KIND value of a camera pattern type; 0 for a type the host has no kind of.
int32_t test_pattern_kind_of_type(int32_t type);
// Which of the four pattern-parameter slots a TEST PATTERN KIND uses: the pairs flat, horizontal
// gradation, vertical gradation and diagonal, a pattern and its inverse sharing one.
std::optional<int32_t> test_pattern_slot(int32_t kind);

// The per-mode records are kept for area, line and TDI, in this order.
enum class line_mode_slot : int32_t { area = 0, line = 1, tdi = 2 };
inline constexpr int32_t mode_slot_count = 3;
// The record of a SENSOR MODE value; none for a mode without one.
std::optional<line_mode_slot> mode_slot_of(int32_t sensorMode);
// The record for the mode in effect: LINE and TDI keep theirs, any other mode the area record.
line_mode_slot mode_slot_in_effect(int32_t sensorMode);

// The answer for a register access the camera refused: its read failure as it is; a refusal the
// camera explains in DEVICE STATUS ALL as a cooling trouble (bit 0) or an unexpected handshake;
// a write failure for anything else, also when the status cannot be read.
result line_camera_error(iidc2regmap& regmap);

// The stages a TDI sensor integrates over: the exposure time over the line interval, both taken
// as whole numbers. At least 1: a missing value, a zero interval or an exposure shorter than one
// interval leaves one stage, since the timing divides by the count.
int32_t tdi_stage_count(std::optional<double> exposure, std::optional<double> interval);

// The grabber's format code for a camera pixel-format type.
enum class link_kind : int32_t { coaxial, usb3 };
struct pixel_format_choice {
  link_kind link = link_kind::usb3;
  bool packed12Variant = false;  // a coaxial camera whose 12-bit packed type is sent as 16 bits
  bool areaFormat = true;        // the camera's current image format is the area one
};
uint32_t device_format_code(int32_t pixelType, const pixel_format_choice& choice);

}  // namespace zyra
