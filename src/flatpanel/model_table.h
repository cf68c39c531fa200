// The flat-panel sensor table: which model text and firmware make which sensor type, on which of
// the grabber's interface families, with how much frame memory and which factory argument.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/model_match.h"
#include "flatpanel/models/sensor_types.h"

namespace zyra {

// The channel feature bits a row needs at least one of.
enum class panel_interface : uint32_t {
  legacy_1 = 0x1,  // the oldest panels, on either of the first two channel kinds
  legacy_2 = 0x2,
  family_1 = 0x1000000,  // the two interface families of the later panels
  family_2 = 0x2000000,
};

struct fps_model_row {
  const char* pattern;  // literal model text
  version_condition version{};
  int32_t type = 0;  // sensor type number
  panel_interface interface = panel_interface::family_1;
  memory_code memory = memory_code::none;
  int32_t argument = 0;  // mode mask or model flags for the creator; 0 = its default
};

std::span<const fps_model_row> fps_model_table();

// The first row for a model text and firmware version; a camera that gave no version is looked up
// with the empty text, which is below every firmware text.
const fps_model_row* find_fps_model(std::string_view model, std::string_view version);

}  // namespace zyra
