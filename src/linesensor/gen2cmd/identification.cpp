#include "linesensor/gen2cmd/identification.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bridge/model_classes.h"
#include "bridge/serial_transaction.h"
#include "bridge/vexa_identify.h"
#include "viewcore/toolkit/view_identity.h"
#include "zyra/bridge.h"

namespace zyra {

namespace {

constexpr int32_t k_levelAsked = 1;  // the second property set, whatever its level
constexpr int32_t k_levelProperty2 = 310;
// The probe's port settings and time-outs.
constexpr const char* k_probe_settings_format = "384,n,%d,1";
constexpr int32_t k_probe_data_bits = 8;
constexpr int32_t k_port_timeout_ms = 1000;
constexpr int32_t k_type_query_timeout_ms = 100;
constexpr int32_t k_reply_chars = 127;
constexpr int32_t k_override_chars = 63;
constexpr char k_nak = '\x15';
// A grabber whose port selection refuses nothing ends the probe here.
constexpr int32_t k_last_port = 255;

bool level_enables(int32_t level) { return level == k_levelAsked || level >= k_levelProperty2; }

bool is_nak(const char* reply) { return reply[0] == k_nak; }
bool is_silence(result answer) { return answer.code() == ZYRAERR_TIMEOUT || answer.code() == ZYRAERR_CAMERAREADFAIL; }

// Copies at most `chars` characters of the text into the field of `size` bytes, terminated.
template <std::size_t size>
void copy_field(char (&field)[size], std::string_view text, std::size_t chars = size - 1) {
  const std::size_t n = std::min({text.size(), chars, size - 1});
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

bool grabber_texts(grabbase3& grabber, xline2caminfo& record) {
  const result model = grabber.get_string(GRABSTR_MODEL, record.model, sizeof record.model);
  const result version = grabber.get_string(GRABSTR_CAMERAVERSION, record.version, sizeof record.version);
  record.model[sizeof record.model - 1] = '\0';
  record.version[sizeof record.version - 1] = '\0';
  // A bridge that knows the camera writes both texts; one that answers without a text has none.
  return model.succeeded() && version.succeeded() && record.model[0] != '\0' && record.version[0] != '\0';
}

// The camera-type query on the selected port: a silent camera or a NAK gets a second try, and a
// NAK to that one a third. None when the port gives no camera type.
std::optional<std::string> ask_camera_type(grabbase3& grabber) {
  std::array<char, k_reply_chars + 1> reply{};
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    reply.fill('\0');
    const result answer = serial_sendrecvf(grabber, k_type_query_timeout_ms, reply, "CT%s\r", "");
    const bool retried = attempt == 0 ? (answer.failed() ? is_silence(answer) : is_nak(reply.data()))
                                      : (answer.succeeded() && is_nak(reply.data()));
    if (answer.failed() && !retried) return std::nullopt;
    if (!retried) return std::string(reply.data());
    if (attempt == 2) return std::nullopt;
  }
  return std::nullopt;
}

// Each port of the channel in turn, at the probe's settings, until one gives a camera type.
std::optional<std::string> probe_ports(grabbase3& grabber) {
  char settings[16] = {};
  std::snprintf(settings, sizeof settings, k_probe_settings_format, k_probe_data_bits);
  for (int32_t port = 0; port <= k_last_port; ++port) {
    if (!grabber.set_item10010e1(port) && port > 0) return std::nullopt;
    if (grabber.set_serial_settings(settings).failed()) continue;
    grabber.exchange_serial_timeout(k_port_timeout_ms);
    if (std::optional<std::string> type = ask_camera_type(grabber)) return type;
  }
  return std::nullopt;
}

bool read_revision(grabbase3& grabber, xline2caminfo& record) {
  std::array<char, k_reply_chars + 1> reply{};
  const result answer = serial_sendrecvf(grabber, 0, reply, "RR%s\r", "");
  if (answer.failed() || is_nak(reply.data())) return false;
  copy_field(record.version, reply.data(), k_override_chars);
  return true;
}

// The registry's replacement texts below "CAMERA\model\version"; an empty value replaces nothing.
void apply_overrides(qRegistry& registry, xline2caminfo& record) {
  std::string subkey = std::string("CAMERA\\") + record.model + "\\" + record.version;
  if (subkey.size() > k_override_chars) subkey.resize(k_override_chars);
  char text[k_override_chars + 1] = {};
  if (registry.get_string_default(subkey.c_str(), "fake.model", text, "") > 0 && text[0] != '\0')
    copy_field(record.model, text);
  text[0] = '\0';
  if (registry.get_string_default(subkey.c_str(), "fake.cameraversion", text, "") > 0 && text[0] != '\0')
    copy_field(record.version, text);
}

}  // namespace

bool property2_enabled(qRegistry& registry, int32_t api_level) {
  const property2_values values = read_property2_values(registry.get_path().c_str());
  const int32_t enable = values.enable.value_or(api_level);
  if (enable != 0) return level_enables(enable);
  if (values.disable.value_or(0) != 0) return false;
  return level_enables(api_level);
}

bool identify_line_sensor(qRegistry& registry, grabbase3& grabber, int32_t api_level, xline2caminfo& record) {
  std::memset(&record, 0, sizeof record);
  const bool enabled = property2_enabled(registry, api_level);
  if (!grabber_texts(grabber, record)) {
    std::memset(&record, 0, sizeof record);
    const std::optional<std::string> type = probe_ports(grabber);
    if (!type) return false;
    copy_field(record.model, *type);
    if (!enabled) return false;
    if (!read_revision(grabber, record)) return false;
  }
  apply_overrides(registry, record);
  const std::optional<camera_type> row = find_line_camera_type(record.model, record.version);
  if (!row) return false;
  record.typecode = row->type;
  record.flags = static_cast<int32_t>(row->flags);
  run_preopen_commands(registry, grabber, record.model);
  return true;
}

}  // namespace zyra
