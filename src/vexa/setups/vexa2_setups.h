// The VEXA2 cameras: the Z6101-98 and Z6101-64 models with their step-table timing, and the
// Z6102 models that share their frame. Each setup switches on the commands the model understands,
// stores its constants and selectors and creates its timing model.
#pragma once

#include <optional>
#include <string_view>

#include "vexa/commands/camera_state.h"

namespace zyra {

// The grabber channels of the VEXA2 cameras.
inline constexpr uint32_t k_vexa2_channels = 2;

// The frame every VEXA2 setup shares: exposure, trigger, gain, subarray and sensor-information
// commands, and the pulse-width exposure when the camera reports the "M" option.
void setup_vexa2_common(vexa_camstate& camera);

// "CAI H" and "CAI V" (the sensor size) and "CAI I" and "CAI S" (the bit depths), read-only.
void offer_sensor_information(vexa_camstate& camera);
// "CAI I" and "CAI S" alone: the depths 8 to 16 bits.
void offer_sensor_depths(vexa_camstate& camera);
// A region that may start anywhere on the extent and grow to all of it, in steps of 8.
void offer_free_subarray(cmd_long& position, cmd_long& size, int32_t extent);
// The cooler switch "CSW" with its letters, the first the default; the camera keeps it.
void offer_cooler_switch(cmd_char& csw, std::string_view letters);
// The external trigger's connector letter also serves the internal source.
void share_connector_letter(vexa_camstate& camera);
// The sensor temperature "TMP", read-only.
void offer_sensor_temperature(vexa_camstate& camera);
// The pulse-width exposure ("USO" offset, "USW" width, in units of the camera's clock).
struct pulse_width_form {
  double offset = 0;             // s that every pulse adds
  double unit = 0;               // s per "USW" count
  std::optional<int32_t> limit;  // the largest offset plus width
  bool exposureControl = true;   // "EMD" 'U' controls the exposure
  int32_t startWidth = 0;        // the counts a host starts from; the offset starts at 0
};
void offer_pulse_width_form(vexa_camstate& camera, const pulse_width_form& form);
// "AMD" 'Z' holds the camera while settings change; the letter it had before becomes the one it
// returns to.
void lock_amd_z(vexa_camstate& camera);

// The cameras whose step tables depend on the K or L sensor, the A or W cooling and the second
// generation (a trailing "2" in the model text).
struct vexa2bt_variant {
  bool kSensor = false;
  bool aCooling = false;
  bool secondGeneration = false;
};
void setup_vexa2bt_family(vexa_camstate& camera, const vexa2bt_variant& variant);

void setup_Z6101_98(vexa_camstate& camera);
void setup_Z6101_98_KA(vexa_camstate& camera);
void setup_Z6101_98_KW(vexa_camstate& camera);
void setup_Z6101_98_LA(vexa_camstate& camera);
void setup_Z6101_98_LW(vexa_camstate& camera);
void setup_Z6101_98_KA2(vexa_camstate& camera);
void setup_Z6101_98_KW2(vexa_camstate& camera);
void setup_Z6101_98_LA2(vexa_camstate& camera);
void setup_Z6101_98_LW2(vexa_camstate& camera);
// The cooled ER (no temperature reading) and EW (water-cooled) models.
void setup_Z6101_98E(vexa_camstate& camera, bool r_model);
void setup_Z6101_98ER(vexa_camstate& camera);
void setup_Z6101_98EW(vexa_camstate& camera);
void setup_Z6101_98HR(vexa_camstate& camera);
// XAF, XAR and XAS by the stored type code.
void setup_Z6101_98XA(vexa_camstate& camera);

}  // namespace zyra
