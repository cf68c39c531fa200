// Who a flat panel is, before its view exists: the type query tells a flat panel ("Vantrel FPS",
// whose model query then names the model) from a camera that names its model at once, the version
// query its firmware, and a flat panel's "CAI D" the module version it needs. The sensor table then
// gives the sensor type, or a flat panel of no row that names a version becomes the generic type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/registry.h"
#include "flatpanel/model_table.h"
#include "flatpanel/panel_link.h"
#include "viewcore/view_types.h"

namespace zyra {

// The text with which a flat panel answers the type query.
inline constexpr std::string_view k_flat_panel_type = "Vantrel FPS";
inline constexpr const char* k_panel_vendor = "Vantrel";
inline constexpr const char* k_device_model_value = "device.model";

// The heads of the identification replies; the text after them is the answer.
inline constexpr std::string_view k_type_head = "CAI T ";
inline constexpr std::string_view k_model_head = "CAI M ";
inline constexpr std::string_view k_required_head = "CAI D ";
inline constexpr std::string_view k_serial_head = "CAI N ";
inline constexpr std::string_view k_version_head = "VER ";

struct fps_identity {
  static constexpr std::size_t k_model_bytes = 128;
  static constexpr std::size_t k_version_bytes = 64;

  std::array<char, k_model_bytes> model{};
  std::array<char, k_version_bytes> version{};
  int32_t sensorType = 0;
  // What the row gives the view; all 0 for the generic type.
  uint32_t interfaceBits = 0;
  int32_t argument = 0;
  memory_code memory = memory_code::none;
};

// The module version of a "CAI D" reply, read from its seventh character: digits make a number,
// any other character moves to the next; a number saturates at the int32 maximum. None for a
// reply that does not begin "CAI D ".
std::optional<module_version> read_panel_required_version(std::string_view reply);

// The rest of a reply after `head`, cut to `size` - 1 characters; none when it does not begin so.
std::optional<std::string_view> reply_rest(std::string_view reply, std::string_view head, std::size_t size);

// Fills the identity and answers true for a supported flat panel; `settings` is the channel's key.
bool identify_fps(panel_link& link, qRegistry& settings, fps_identity& identity);

}  // namespace zyra
