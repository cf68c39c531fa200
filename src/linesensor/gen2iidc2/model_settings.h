// What differs between the models of the IIDC2 line sensors, as rows: the CoaXPress models'
// timing and stamp settings, the USB 3 models' value lists and flags, and the version every model
// keeps its camera at.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/model_match.h"

namespace zyra {

// Bits of the CoaXPress view's model flag word.
namespace coax_model_flag {
inline constexpr uint32_t device_memory = 0x1;          // device memory reachable
inline constexpr uint32_t grabber_bundles = 0x2;        // frame bundles are made by the grabber
inline constexpr uint32_t packed12_variant = 0x4;       // 12-bit packed pixels are told as 16 bits
inline constexpr uint32_t direct_when_recording = 0x8;  // direct capture only while recording
inline constexpr uint32_t cooler_from_status = 0x10;    // cooler status from DEVICE STATUS ALL
inline constexpr uint32_t interval_grid = 0x20;         // the line interval moves on the camera's grid
inline constexpr uint32_t interval_snapping = 0x40;     // a rate snaps to the interval at or below it
}  // namespace coax_model_flag

// Bits of the USB 3 view's flag word.
namespace usb_model_flag {
inline constexpr uint32_t image_buffer_mode = 0x1;  // the camera has IMAGE BUFFER MODE
inline constexpr uint32_t gap_correction = 0x2;     // the correction closes the sensor's gap
inline constexpr uint32_t device_memory = 0x4;      // device memory reachable
inline constexpr uint32_t multi_line_family = 0x8;  // direction and multi-line rules of the family
}  // namespace usb_model_flag

struct coax_model_row {
  std::string_view pattern;
  version_condition version{};
  uint32_t modelFlags = 0;  // added to the flags the options set
  std::span<const char* const> limitedVersions{};
  int32_t unitAligned = 0;
  int32_t linesPerFrame = 0;  // lines per buffer frame, 0 for the camera's own
  int32_t stopDelayMs = 0;    // the camera's settling after acquisition stops
  bool stamps = false;        // frames carry host stamps whatever the options say
};

struct usb_model_row {
  std::string_view pattern;
  version_condition version{};
  uint32_t usbFlags = 0;
  int32_t unitAligned = 0;
  std::span<const double> contrastGains{};
  std::span<const double> rtgcIntervals{};
  std::span<const double> multiLineHeights{};
  std::span<const char* const> limitedVersions{};
};

// The row of a model; null for a model that keeps the defaults.
const coax_model_row* find_coax_model(std::string_view model);
const usb_model_row* find_usb_model(std::string_view model);

}  // namespace zyra
