// The camera's combined trigger types: one code for each TRIGGER SOURCE, TRIGGER MODE and TRIGGER
// ACTIVE triple that the host sees, and what the camera's capability word allows of them. Both
// generations of views choose the code the same way; a row of the rule says where they differ.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace zyra {

namespace iidc2_trigger_type {
inline constexpr int32_t internal = 1;
inline constexpr int32_t external_edge = 2;
inline constexpr int32_t external_level = 3;
inline constexpr int32_t external_syncreadout = 4;
inline constexpr int32_t external_start = 5;
inline constexpr int32_t external_sequential = 7;
inline constexpr int32_t software_edge = 0x10;
inline constexpr int32_t software_start = 0x11;
inline constexpr int32_t software_sequential = 0x12;
// The software types of cameras whose TRIGGER SOURCE offers its own software-start source.
inline constexpr int32_t software_edge_own = 0x20;
inline constexpr int32_t software_start_own = 0x21;
inline constexpr int32_t masterpulse_edge = 0x100;
inline constexpr int32_t masterpulse_syncreadout = 0x101;
}  // namespace iidc2_trigger_type

// Bits of the trigger capability word of the register map.
namespace iidc2_trigger_cap {
inline constexpr uint32_t edge = 0x1;
inline constexpr uint32_t level = 0x2;
inline constexpr uint32_t syncreadout = 0x4;
inline constexpr uint32_t normal = 0x10000;
inline constexpr uint32_t start = 0x20000;
inline constexpr uint32_t sequential = 0x40000;
inline constexpr uint32_t internal = 0x1000000;
inline constexpr uint32_t external = 0x2000000;
inline constexpr uint32_t software = 0x4000000;
inline constexpr uint32_t master_pulse = 0x8000000;
}  // namespace iidc2_trigger_cap

// Whether the capability word offers the source with the mode: the master pulse only in NORMAL,
// every other source in NORMAL, START and SEQUENTIAL.
bool trigger_supported(uint32_t caps, int32_t source, int32_t mode);

// Where the views choose their types differently.
struct trigger_type_rule {
  bool internalAsSoftwareStart = false;  // an internal trigger runs as a software start
  bool ownSoftwareSource = false;        // the software types are the camera's own (0x20, 0x21)
  // The master pulse and a sequential trigger are only read back: a write takes them as an
  // external source and as NORMAL.
  bool pulseAndSequentialShownOnly = false;
};

// The combined type of a source, mode and active value.
int32_t combined_trigger_type(int32_t source, int32_t mode, int32_t active, const trigger_type_rule& rule);

class iidc2regmap;

// A trigger as a view writes it: the values asked for, the fallback mode, what the camera offers
// and, where the view steps a sequential trigger through its presets, their count and first one.
struct iidc2_trigger_request {
  int32_t source = 0;
  int32_t mode = 0;
  int32_t active = 0;
  int32_t currentMode = 0;  // TRIGGER MODE's value: tried when the camera does not offer the mode
  std::optional<uint32_t> caps;
  trigger_type_rule rule;
  bool checksPresets = false;
  double presets = 0;
  double startIndex = 0;
};

// A mode the camera does not offer falls back to the current one, then to NORMAL. A sequential
// start beyond the presets answers iidc2_start_index_past_presets and an index the camera refuses
// ZYRAERR_UNREACH; a type the camera refuses ZYRAERR_INVALIDPARAM.
result write_trigger_type(iidc2regmap& regmap, const iidc2_trigger_request& request);
inline constexpr int32_t iidc2_start_index_past_presets = static_cast<int32_t>(0x8000083Du);

}  // namespace zyra
