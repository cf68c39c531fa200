// Finding out which camera sits behind a grabber's serial line: the "?CAI T" model inquiry at 38400
// and 9600 baud with its retries, the registry values that choose the baud rates, the camera
// identity record that the identifications fill, and one-value serial queries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "base/registry.h"
#include "base/result.h"
#include "bridge/grab_object.h"
#include "bridge/serial_port.h"

namespace zyra {

// The identity of a serial-command camera, as its driver's initialisation reads it.
struct camera_identity {
  char model[128];
  char version[64];
  int32_t type;
  char originModel[64];  // the answer to "?ORG" of the cameras that are asked for it
  int32_t typeFlags;
};

enum class probe_flag : int32_t {
  baud_9600 = 0x1,
  baud_38400 = 0x2,  // tried first
  any_model = 0x4,   // the property interface level accepts every model
  property2_disabled = 0x8,
};
ZYRA_FLAG_ENUM(probe_flag);

inline constexpr int32_t k_modelChars = 127;
inline constexpr int32_t k_versionChars = 63;
inline constexpr char k_nak = 0x15;
inline constexpr const char* k_settings38400 = "384,n,8,1";
inline constexpr const char* k_settings9600 = "96,n,8,1";

// Which rates and models the probes try, from the registry level and an optional subkey.
flags<probe_flag> read_serial_probe_flags(qRegistry& key, const char* subkey);
// The VEXA driver takes the model.
bool vexa_model_accepted(std::string_view model, int32_t flag, flags<probe_flag> probe);

// A text of the channel, or an empty one when the bridge cannot give it.
std::string channel_text(grabbase3& grabber, int32_t id, int32_t bytes);
// The model and version that the bridge itself can tell, both or none.
bool read_bridge_identity(grabbase3& grabber, camera_identity& identity);
// A camera on a COM-port line needs a pause before a missing reply counts as missing; answers the
// channel's information.
grab_channel_info prepare_serial_line(grabbase3& grabber);
// Either serial line of the channel.
inline constexpr int32_t k_serialLineFeatures = 0x3;

// True when the reply begins "CAI T " in any letter case.
bool is_model_reply(std::string_view reply);

// The model that the channel's camera names, or none. `inquiryTimeoutMs` is the reply time-out of
// each inquiry; `interfaceKey` holds "disable.38400bps".
std::optional<std::string> probe_channel_model(grabbase3& grabber, qRegistry& interfaceKey, int32_t inquiryTimeoutMs);

// "?<command>\r" in one transaction. With `stripEcho` a reply that repeats the command and a blank
// keeps only the text after them, up to the carriage return.
result query_serial_value(grabbase3& grabber, int32_t timeoutMs, std::span<char> reply, const char* command,
                          bool stripEcho);

// The model inquiry on a port of its own: the reply line, at most 63 characters, cut after its
// carriage return; 0 when nothing came.
result probe_port_cai_t(portbase3& port, int32_t timeoutMs, std::span<char> reply);
// The model of the camera on a Phoenix port at initialisation, when the VEXA driver takes it.
std::optional<std::string> probe_serial_model(portbase3& port, flags<probe_flag> probe, int32_t flag);

}  // namespace zyra
