// Identification of a VEXA camera on a channel: its model, firmware version and camera type, with
// the per-model registry overrides and the commands a model needs before it is opened. The VEXA
// driver builds its view from the identity; the two heads of a two-head camera are identified with
// the suffixes "/1" and "/2".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/registry.h"
#include "base/result.h"
#include "bridge/grab_object.h"
#include "bridge/model_probe.h"

namespace zyra {

// A channel offers its serial line through numbered routes; no camera has more than these.
inline constexpr int32_t k_serialRoutesMax = 16;

// The identity of the camera on the channel, or false when there is none that the driver takes.
bool identify_vexa_camera(qRegistry& interfaceKey, grabbase3& grabber, camera_identity& identity, const char* suffix);

// The model inquiry of the identification on one route: `reply` keeps the last reply line. True
// when the probe ended, false to try the next route; `answer` is the last exchange's result.
bool probe_cai_t(result& answer, flags<probe_flag> probe, grabbase3& grabber, const char* suffix,
                 std::span<char> reply);

// Up to 20 "INI" commands until one is answered with "INI".
bool send_init_handshake(grabbase3& grabber, const char* suffix);

// The registry's pre-open commands of the model, one serial command each.
void run_preopen_commands(qRegistry& interfaceKey, grabbase3& grabber, std::string_view model);
// Sends each item of a list whose last character is its separator; the result of the last command.
result send_command_list(grabbase3& grabber, std::string_view list);

// The registry's "fake.model" and "fake.cameraversion" for the camera below `subkey`.
void apply_identity_overrides(qRegistry& interfaceKey, const char* subkey, camera_identity& identity);

// The first channel of a two-channel camera answers this in its camera type.
inline constexpr int32_t k_twoHeadCameraType = 78;
inline constexpr int32_t k_subchannelCameraType = 86;
inline constexpr int32_t k_simulatedCameraType = 145;

// Prepares the channel for the identification and answers the grab object to ask: the second one
// when there is one. Null when the channel's serial line is blocked.
grabbase3* vexa_identification_channel(grabbase3& grabber, grabbase3* second);
// Opens the sub-channel that a two-channel camera's second head or data path uses, and sets it up
// for it; null when it cannot be opened or refuses.
std::unique_ptr<grabbase3> open_vexa_subchannel(grabbase3& grabber);

// The identity of the simulated camera: "FakeCamera" with version "0.00", unless the interface
// key's "device.model" reads "<model> ver <version>".
camera_identity simulated_camera_identity(qRegistry& interfaceKey);

}  // namespace zyra
