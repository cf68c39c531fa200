// The one table through which discovery reaches the drivers: for each kind of channel, and each
// model class of a serial-command camera, the creator that builds and opens that driver's view. A
// driver that is not built has no row, and its cameras give no view. Combining two views into one
// is reached the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/camera_options.h"
#include "bridge/grab_object.h"
#include "viewcore/view_base.h"

namespace zyra {

// Every view the factory can ask for. The channel kinds name the drivers the bridge chooses; the
// serial kinds the driver a model class gives.
enum class driver_key : int32_t {
  direct,
  flat_panel,
  described_sensor,
  line_sensor,  // first generation, of the channel's kind
  iidc_1394,
  usb_features,
  file_playback,
  simulated,
  iidc_usb,
  own_commands,
  analog,
  coaxial_iidc2,
  coaxial_line_sensor,
  iidc2,
  iidc2_usb3,
  iidc2_line_sensor,
  confocal_unit,
  genicam,
  serial_vexa,
  serial_line_sensor,  // first generation, probed on the serial line
  serial_line_sensor_gen2,
  serial_special_registers,
  serial_special_dictionary,
  serial_special_text,
  serial_command_set,
};

// What a creator gets: the channel, its options and what the query found out.
struct driver_request {
  const char* keyText = nullptr;  // registry key text of the channel's bridge interface
  grabbase3* grabber = nullptr;
  grabbase3* second = nullptr;  // a sub-channel's bridge, or null
  int32_t cameraKind = 0;
  const camera_options* options = nullptr;  // null for drivers that read their own
  std::string_view model;                   // what the probe or the bridge named; may be empty
  const char* commandReply = nullptr;       // the command-set camera's answer to "CHP"
  bool lineSensorFromKind = false;          // a serial line sensor that the channel's kind announced
  int32_t apiLevel = 0;                     // the module's API level
};

using view_creator = std::unique_ptr<viewbase> (*)(const driver_request& request);

// Which camera options the factory reads before it calls the creator.
enum class options_form {
  none,        // the driver reads its own
  first_only,  // the interface key's levels, without the channel's subkey
  plain,       // the levels and the channel identification
  full,        // with the XML overrides, the identification and the numbered subkey
};

struct driver_row {
  driver_key key;
  view_creator create;
  options_form options = options_form::none;
};

// The combined view of two cameras on paired channels, behind the same table.
struct multiview_driver {
  bool (*can_combine)(int32_t mask, viewbase& first, viewbase& second) = nullptr;
  int32_t (*combine_kind)(int32_t mask, viewbase& first) = nullptr;
  std::unique_ptr<viewbase> (*create)(std::unique_ptr<viewbase> first, std::unique_ptr<viewbase> second,
                                      int32_t kind) = nullptr;
};

class driver_table {
 public:
  constexpr driver_table() = default;
  constexpr driver_table(std::span<const driver_row> rows, multiview_driver multiview = {})
      : m_rows(rows), m_multiview(multiview) {}

  const driver_row* find(driver_key key) const;
  const multiview_driver& multiview() const { return m_multiview; }
  bool can_combine() const { return m_multiview.can_combine != nullptr && m_multiview.create != nullptr; }

 private:
  std::span<const driver_row> m_rows;
  multiview_driver m_multiview;
};

// The drivers built into the module.
const driver_table& product_drivers();

}  // namespace zyra
