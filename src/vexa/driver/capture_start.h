// How a VEXA capture begins: the format set-up checks the settings and prepares the counters the
// frame path reads, the start decides how many frames the grabber takes, and the hook sends the
// model's start sequence once the grabber runs. The sequences themselves are members of the view;
// this header names what they share with the stop and the frame path.
#pragma once

#include <cstdint>
#include <optional>

#include "viewcore/device_values.h"
#include "viewcore/property_table.h"

namespace zyra {

// Kinds of capture that `m_captureCalibKind` records for the frame timing.
inline constexpr int32_t k_captureCalibNormal = 1;
inline constexpr int32_t k_captureCalibDark = 2;
inline constexpr int32_t k_captureCalibShading = 4;

// The bit of the grabber's "CmdAttr_ACT": the camera starts and stops acquiring by itself.
inline constexpr int32_t k_cmdAttrActAutomatic = 0x1;
// The grabber times the exposure in this exposure kind.
inline constexpr int32_t k_exposureKindGrabberTimed = 10;

// CAPTURE MODE while it has a value.
inline std::optional<int32_t> capture_mode_of(const property_table& table) {
  return readable_int(table, prop_index::capture_mode);
}

inline bool is_calibration_mode(std::optional<int32_t> mode) {
  return mode == propvalue::capture_mode::dark_calibration || mode == propvalue::capture_mode::shading_calibration;
}

}  // namespace zyra
