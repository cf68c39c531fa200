/*
 * Works out which line sensor sits on a channel and fills in its model, version and type. The
 * bridge's own identity is tried first; failing that, the serial line is probed route by route
 * with "CT", fast rate before slow, and "RR" follows on whatever route and rate the probe left
 * set. The grabber's serial settings are therefore state shared by these steps, and their order
 * matters. Registry overrides are applied before the driver's type lookup, and the pre-open
 * commands run only once a type is found.
 */
#include "bridge/line_sensor_identify.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/serial_transaction.h"
#include "bridge/vexa_identify.h"

namespace zyra {
namespace {

constexpr int32_t k_tryTimeoutMs = 100;
constexpr int32_t k_fastRateTimeoutMs = 1000;
constexpr int32_t k_triesMax = 3;
constexpr int32_t k_replyBytes = 128;

// Looks at the first character alone, so the reply span must hold at least one.
bool is_nak(std::span<const char> reply) { return reply[0] == k_nak; }

// A busy line, a lost reply or a refusal asks for another try.
bool is_retryable(result answer, std::span<const char> reply) {
  return answer.code() == ZYRAERR_TIMEOUT || answer.code() == ZYRAERR_CAMERAREADFAIL ||
         (answer.succeeded() && is_nak(reply));
}

result ask_ct(grabbase3& grabber, std::span<char> reply) {
  return serial_sendrecv(grabber, k_tryTimeoutMs, reply, "CT\r");
}

// Rate "384" with 7 data bits gives "384,n,7,1": 9 characters and a terminator, well within the 16
// bytes.
std::string line_settings(const char* rate, int32_t dataBits) {
  char text[16];
  std::snprintf(text, sizeof text, "%s,n,%d,1", rate, dataBits);
  return text;
}

// Makes up to three tries. The first may be repeated after a timeout, a read failure or a NAK, the
// later ones only after a NAK; a third NAK becomes ZYRAERR_BUSY. Refused settings return ZYRA_OK,
// the same answer probe_ct starts from, so the slow rate still gets its turn.
result probe_fast_rate(grabbase3& grabber, int32_t dataBits, std::span<char> reply) {
  if (grabber.set_serial_settings(line_settings("384", dataBits).c_str()).failed()) return ZYRA_OK;
  grabber.exchange_serial_timeout(k_fastRateTimeoutMs);
  result answer = ask_ct(grabber, reply);
  if (!is_retryable(answer, reply)) return answer;
  answer = ask_ct(grabber, reply);
  if (answer.failed() || !is_nak(reply)) return answer;
  answer = ask_ct(grabber, reply);
  return answer.succeeded() && is_nak(reply) ? result{ZYRAERR_BUSY} : answer;
}

bool probe_slow_rate(result& answer, grabbase3& grabber, int32_t dataBits, std::span<char> reply) {
  grabber.serial_reset().ignore();  // the settings below decide whether the line works
  if (grabber.set_serial_settings(line_settings("96", dataBits).c_str()).failed()) return false;
  for (int32_t attempt = 0; attempt < k_triesMax; ++attempt) {
    answer = ask_ct(grabber, reply);
    // Only the first try forgives a timeout or read failure. A timeout followed by a second
    // timeout ends the loop at once, while three NAKs run it out and give ZYRAERR_BUSY.
    const bool again = attempt == 0 ? is_retryable(answer, reply) : answer.succeeded() && is_nak(reply);
    if (!again) return answer.succeeded();
  }
  answer = ZYRAERR_BUSY;
  return false;
}

bool probe_routes(grabbase3& grabber, int32_t probeWord, std::span<char> reply) {
  for (int32_t route = 0; route < k_serialRoutesMax; ++route) {
    // The route is set before the test, so route 0 is selected too. Its refusal is tolerated and
    // the line is probed anyway; a refusal above 0 ends the search.
    if (!grabber.set_item10010e1(route) && route > 0) return false;
    result answer = ZYRA_OK;
    if (probe_ct(answer, probeWord, grabber, reply)) return true;
  }
  return false;
}

// Writes up to chars + 1 bytes, as the terminator comes after the text. Longer text is cut, not
// rejected.
void copy_text(char* field, size_t chars, std::string_view text) {
  text = text.substr(0, chars);
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
}

bool read_serial_identity(grabbase3& grabber, int32_t probeWord, camera_identity& identity) {
  char reply[k_replyBytes] = {};
  if (!probe_routes(grabber, probeWord, reply)) return false;
  if (is_nak(reply)) {
    grabber.serial_reset().ignore();
    if (serial_sendrecv(grabber, 0, reply, "CT\r").failed() || is_nak(reply)) return false;
  }
  // The model must be copied out now, because the "RR" exchange reuses the reply buffer.
  copy_text(identity.model, k_modelChars, reply);
  if (serial_sendrecv(grabber, 0, reply, "RR\r").failed() || is_nak(reply)) return false;
  copy_text(identity.version, k_versionChars, reply);
  return true;
}

}  // namespace

bool probe_ct(result& answer, int32_t probeWord, grabbase3& grabber, std::span<char> reply) {
  const int32_t dataBits = (probeWord & k_ctSevenDataBits) != 0 ? 7 : 8;
  const auto probe = flags<probe_flag>::from_word(static_cast<uint32_t>(probeWord));
  answer = ZYRA_OK;
  if (probe.has(probe_flag::baud_38400)) answer = probe_fast_rate(grabber, dataBits, reply);
  // A positive code from the fast rate settles the probe. Without the 9600 flag the probe also
  // ends here, whatever the answer, so true does not mean that a camera replied.
  if (!probe.has(probe_flag::baud_9600) || answer.code() > 0) return true;
  return probe_slow_rate(answer, grabber, dataBits, reply);
}

bool identify_line_sensor_camera(qRegistry& interfaceKey, grabbase3& grabber, camera_identity& identity,
                                 bool sevenDataBits, line_model_lookup lookup) {
  identity = {};
  if (!read_bridge_identity(grabber, identity)) {
    // Clears whatever the failed bridge read may have filled in before the serial path starts.
    identity = {};
    const int32_t probeWord = static_cast<int32_t>((probe_flag::baud_9600 | probe_flag::baud_38400).value()) |
                              (sevenDataBits ? k_ctSevenDataBits : 0);
    if (!read_serial_identity(grabber, probeWord, identity)) return false;
  }
  const std::string subkey = "CAMERA\\" + std::string(identity.model) + "\\" + identity.version;
  apply_identity_overrides(interfaceKey, subkey.c_str(), identity);
  // Without a lookup, or with a model it does not know, the function returns false but identity
  // keeps the model and version found so far.
  const std::optional<camera_type> type = lookup != nullptr ? lookup(identity.model, identity.version) : std::nullopt;
  if (!type.has_value()) return false;
  identity.type = type->type;
  identity.typeFlags = static_cast<int32_t>(type->flags);
  run_preopen_commands(interfaceKey, grabber, identity.model);
  return true;
}

}  // namespace zyra
