// The identity texts of an IIDC2 line sensor: what the grabber tells of its channel, and what the
// camera's own string features say of its firmware, the module version it needs and the model it
// was built from. Each text has a slot of its own; a camera text that does not fit leaves its slot
// empty rather than cut.
#pragma once

#include <array>

#include "bridge/grab_object.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/view_base.h"

namespace zyra {

struct iidc2_line_identity {
  static constexpr size_t text_bytes = 64;
  static constexpr size_t id_bytes = 32;
  using text = std::array<char, text_bytes>;

  text bus{};
  text text0109{};
  text text010B{};
  std::array<char, id_bytes> cameraId{};
  text vendor{};
  text model{};
  text cameraVersion{};
  text driverVersion{};
  text requiredVersion{};
  text baseModel{};
};

// Fills every slot and points the view's identity entries at them.
void read_iidc2_line_identity(iidc2_line_identity& identity, viewbase& view, grabbase3& grabber, iidc2regmap& regmap);

}  // namespace zyra
