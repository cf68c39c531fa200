#include "bridge/vexa_identify.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/model_tables.h"
#include "bridge/model_classes.h"
#include "bridge/serial_transaction.h"
#include "platform/text.h"

namespace zyra {
namespace {

constexpr int32_t k_replyBytes = 64;
constexpr int32_t k_firstTryMs = 300;
constexpr int32_t k_retryMs = 1000;
constexpr int32_t k_lastTryMs = 500;
constexpr int32_t k_commandSetReadMs = 200;
constexpr int32_t k_handshakeTries = 20;
constexpr int32_t k_commandReplyBytes = 128;
constexpr int32_t k_preopenValueBytes = 256;
constexpr int32_t k_subkeyChars = 63;

constexpr std::string_view k_modelReply = "CAI T ";
constexpr std::string_view k_versionReply = "VER ";
constexpr std::string_view k_originReply = "ORG ";
// The model that an early camera, which knows no model inquiry, is taken for.
constexpr const char* k_earlyCameraModel = "Z6102-00";
// The second half of a two-channel camera has no version of its own.
constexpr const char* k_pairVersion = "0000";

constexpr int32_t k_genicamFirst = 0x1000000;
constexpr int32_t k_genicamLast = 0x1FFFFFF;

// Models that take the command-set switch before they are identified, and those that do not.
constexpr std::string_view k_switchedPrefixes[] = {"Z6104-1", "Z6102"};
constexpr std::string_view k_unswitchedPrefixes[] = {"Z6102-8", "Z6102-52-", "Z6102-20-24WDS", "Z6102-20-26WDS",
                                                     "Z6102-22-46F"};
constexpr std::string_view k_unswitchedModels[] = {
    "Z6102-41S-026515",      "Z6102-41S-05R036",      "Z6102-41SF-08Z050", "Z6102-41SF-09C355",
    "Z6102-51-24WDS-08Z058", "Z6102-51-26WDS-08Z058", "Z6102-22-26WDS",
};
constexpr std::string_view k_resetOnlyPrefix = "Z6102-50-22";
constexpr std::string_view k_versionRetryPattern = "Z6113-*";
constexpr std::string_view k_deniedReplies[] = {"E17", "E27"};

constexpr const char* k_mappingSubkey = "mapping.camera.model";

using reply_buffer = char[k_replyBytes];

bool starts_with_any(std::string_view model, std::span<const std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (model.starts_with(prefix)) return true;
  return false;
}

bool needs_command_switch(std::string_view model) {
  if (!starts_with_any(model, k_switchedPrefixes)) return false;
  if (model.starts_with("Z6104-1")) return true;
  if (starts_with_any(model, k_unswitchedPrefixes)) return false;
  for (std::string_view whole : k_unswitchedModels)
    if (model == whole) return false;
  return true;
}

result ask(grabbase3& grabber, int32_t timeoutMs, std::span<char> reply, const char* what, const char* suffix) {
  return serial_sendrecvf(grabber, timeoutMs, reply, "%s%s\r", what, suffix);
}

bool is_busy_reply(std::string_view reply) {
  return reply.starts_with("E3") || reply.starts_with("E5") || reply.starts_with(k_nak);
}

// Copies what follows `prefix`, cut to `chars`, and drops a trailing suffix.
void copy_answer(char* field, size_t chars, std::string_view reply, std::string_view prefix, std::string_view suffix) {
  std::string_view text = reply.substr(prefix.size());
  text = text.substr(0, chars);
  if (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
}

void copy_text(char* field, size_t chars, std::string_view text) { copy_answer(field, chars, text, {}, {}); }

// The model inquiry at 38400 baud, with the retries a busy camera needs.
result probe_fast_rate(grabbase3& grabber, const char* suffix, std::span<char> reply) {
  grabber.set_serial_settings(k_settings38400).ignore();  // a refusal shows in the exchange
  grabber.exchange_serial_timeout(k_retryMs);
  result answer = ask(grabber, k_firstTryMs, reply, "?CAI T", suffix);
  if (answer.failed()) {
    answer = ask(grabber, k_retryMs, reply, "?CAI T", suffix);
    return answer.succeeded() && !is_model_reply(reply.data()) ? result{ZYRAERR_BUSY} : answer;
  }
  if (is_model_reply(reply.data())) return answer;
  if (!is_busy_reply(reply.data())) return ZYRAERR_CAMERAREADFAIL;
  answer = ask(grabber, k_retryMs, reply, "?CAI T", suffix);
  return answer.succeeded() && !is_model_reply(reply.data()) ? result{ZYRAERR_BUSY} : answer;
}

bool probe_slow_rate(result& answer, grabbase3& grabber, const char* suffix, std::span<char> reply) {
  grabber.serial_reset().ignore();
  if (grabber.set_serial_settings(k_settings9600).failed()) return false;
  answer = ask(grabber, k_retryMs, reply, "?CAI T", suffix);
  if (answer.succeeded()) return true;
  if (answer.code() != ZYRAERR_TIMEOUT) return false;
  answer = ask(grabber, k_lastTryMs, reply, "?CAI T", suffix);
  return answer.succeeded();
}

// Tries the routes until one carries the camera's answer. A channel with one route refuses the
// second; none carries more than k_serialRoutesMax.
bool probe_routes(grabbase3& grabber, flags<probe_flag> probe, const char* suffix, std::span<char> reply) {
  for (int32_t route = 0; route < k_serialRoutesMax; ++route) {
    if (!grabber.set_item10010e1(route) && route > 0) return false;
    result answer = ZYRA_OK;
    if (probe_cai_t(answer, probe, grabber, suffix, reply)) return true;
  }
  return false;
}

flags<probe_flag> identification_flags(qRegistry& interfaceKey, grabbase3& grabber) {
  flags<probe_flag> probe = read_serial_probe_flags(interfaceKey, nullptr);
  int32_t bridgeModels = 0;
  if (grabber.get_item1001192(&bridgeModels).succeeded() && bridgeModels == 0) probe.set(probe_flag::any_model);
  grab_channel_info info{};
  grabber.get_channel_info(&info).ignore();  // no information: a plain channel
  const bool genicam = info.feature_mask >= k_genicamFirst && info.feature_mask <= k_genicamLast;
  if (!genicam && (info.feature_mask & k_serialLineFeatures) != 0) probe.clear(probe_flag::baud_38400);
  return probe;
}

// Older cameras start in another command set; "CAN" and "RSE N" bring them to this one.
bool switch_command_set(grabbase3& grabber, const char* suffix, std::span<char> reply, bool& early) {
  char scratch[k_replyBytes];
  grabber.serial_reset().ignore();
  const result cancelled = ask(grabber, 0, scratch, "CAN", suffix);
  if (cancelled.failed() || std::string_view(scratch) != "CAN") {
    if (!send_init_handshake(grabber, suffix)) return false;
    if (ask(grabber, 0, reply, "?CAI T", suffix).failed() || !is_model_reply(reply.data())) return false;
    early = false;
    return true;
  }
  if (serial_sendrecv(grabber, k_commandSetReadMs, scratch, nullptr).succeeded() &&
      ask(grabber, k_commandSetReadMs, scratch, "RSE N", suffix).code() == 0)
    return false;
  return true;
}

void reset_command_state(grabbase3& grabber, const char* suffix) {
  char scratch[k_replyBytes];
  grabber.serial_reset().ignore();
  ask(grabber, 0, scratch, "CAN", suffix).ignore();  // the camera may not know the command
  ask(grabber, 0, scratch, "RSE N", suffix).ignore();
  grabber.serial_reset().ignore();
}

bool read_model(grabbase3& grabber, flags<probe_flag> probe, const char* suffix, camera_identity& identity) {
  reply_buffer reply = {};
  if (!probe_routes(grabber, probe, suffix, reply)) return false;
  if (!is_model_reply(reply)) {
    grabber.serial_reset().ignore();
    ask(grabber, k_retryMs, reply, "?CAI T", suffix).ignore();  // the reply decides below
  }
  bool early = false;
  if (!is_model_reply(reply)) {
    for (std::string_view denied : k_deniedReplies)
      if (std::string_view(reply) == denied) return false;
    early = true;
  }
  const std::string_view model = early ? std::string_view(k_earlyCameraModel) : std::string_view(reply).substr(6);
  if (!early && model.starts_with(k_resetOnlyPrefix)) {
    reset_command_state(grabber, suffix);
  } else if (early || needs_command_switch(model)) {
    if (!switch_command_set(grabber, suffix, reply, early)) return false;
  }
  if (early)
    copy_text(identity.model, k_modelChars, k_earlyCameraModel);
  else
    copy_answer(identity.model, k_modelChars, reply, k_modelReply, suffix);
  return vexa_model_accepted(identity.model, 0, probe);
}

bool read_version(grabbase3& grabber, const char* suffix, camera_identity& identity) {
  reply_buffer reply = {};
  if (ends_with_pair_suffix(identity.model)) {
    copy_text(identity.version, k_versionChars, k_pairVersion);
    return true;
  }
  const bool answered =
      ask(grabber, 0, reply, "?VER", suffix).succeeded() && std::string_view(reply).starts_with(k_versionReply);
  if (!answered) {
    if (!match_model_pattern(identity.model, k_versionRetryPattern) || !send_init_handshake(grabber, suffix))
      return false;
    if (ask(grabber, 0, reply, "?VER", suffix).failed() || !std::string_view(reply).starts_with(k_versionReply))
      return false;
  }
  copy_answer(identity.version, k_versionChars, reply, k_versionReply, suffix);
  return true;
}

std::string camera_subkey(std::string_view model) { return "CAMERA\\" + std::string(model.substr(0, k_subkeyChars)); }

// The model the type table knows the camera by: the registry may map one model to another.
std::string lookup_model(qRegistry& interfaceKey, const char* model) {
  char mapped[k_subkeyChars + 1] = {};
  if (interfaceKey.get_dword(k_mappingSubkey, "enable", 0) > 0) {
    interfaceKey.get_string_default(k_mappingSubkey, model, mapped, model);
    return mapped;
  }
  copy_text(mapped, k_subkeyChars, model);
  return mapped;
}

bool read_type(qRegistry& interfaceKey, grabbase3& grabber, const char* suffix, camera_identity& identity) {
  const std::string looked = lookup_model(interfaceKey, identity.model);
  if (looked.empty()) return false;
  std::optional<camera_type> type = find_camera_type(looked, identity.version);
  if (!type.has_value()) return false;
  if ((type->flags & k_identAskOriginModel) != 0) {
    reply_buffer reply = {};
    if (ask(grabber, 0, reply, "?ORG", suffix).failed() || !std::string_view(reply).starts_with(k_originReply))
      return false;
    copy_answer(identity.originModel, k_versionChars, reply, k_originReply, {});
    type = find_camera_type(identity.originModel, identity.version);
    if (!type.has_value()) return false;
  }
  identity.type = type->type;
  identity.typeFlags = static_cast<int32_t>(type->flags);
  return true;
}

constexpr int32_t k_subchannelOption = 1;
constexpr int32_t k_subchannelMode = 3;  // GRABITEM_010011D1 of a configured sub-channel
constexpr int32_t k_subchannelOn = 1;    // GRABITEM_010011E1

constexpr const char* k_simulatedModel = "FakeCamera";
constexpr const char* k_simulatedVersion = "0.00";
constexpr std::string_view k_versionSeparator = " ver ";
constexpr int32_t k_deviceModelBytes = 256;

}  // namespace

grabbase3* vexa_identification_channel(grabbase3& grabber, grabbase3* second) {
  const grab_channel_info info = prepare_serial_line(grabber);
  if (second != nullptr) return second;
  const bool serialLine = (info.feature_mask & k_serialLineFeatures) != 0;
  return serialLine && grabber.get_serial_blocked() != 0 ? nullptr : &grabber;
}

std::unique_ptr<grabbase3> open_vexa_subchannel(grabbase3& grabber) {
  std::unique_ptr<grabbase3> sub = grabber.open_subchannel(k_subchannelOption, 0);
  if (sub == nullptr || sub->control_1b30().failed()) return nullptr;
  sub->set_item10011d1(k_subchannelMode).ignore();  // the bridge keeps its own default when it refuses
  sub->set_item10011e1(k_subchannelOn).ignore();
  return sub;
}

camera_identity simulated_camera_identity(qRegistry& interfaceKey) {
  camera_identity identity{};
  copy_text(identity.model, k_modelChars, k_simulatedModel);
  copy_text(identity.version, k_versionChars, k_simulatedVersion);
  identity.type = k_simulatedCameraType;
  char value[k_deviceModelBytes] = {};
  interfaceKey.get_string_default(nullptr, "device.model", value, "");
  const std::string_view text(value);
  const size_t separator = text.find(k_versionSeparator);
  if (separator == std::string_view::npos) return identity;
  const std::string_view model = text.substr(0, separator);
  // A model too long for its field is dropped rather than cut.
  if (model.size() > static_cast<size_t>(k_modelChars)) {
    identity.model[0] = '\0';
  } else {
    copy_text(identity.model, k_modelChars, model);
  }
  copy_text(identity.version, k_versionChars, text.substr(separator + k_versionSeparator.size()));
  return identity;
}

bool probe_cai_t(result& answer, flags<probe_flag> probe, grabbase3& grabber, const char* suffix,
                 std::span<char> reply) {
  answer = ZYRA_OK;
  if (probe.has(probe_flag::baud_38400)) answer = probe_fast_rate(grabber, suffix, reply);
  if (!probe.has(probe_flag::baud_9600) || answer.code() > 0) return true;
  return probe_slow_rate(answer, grabber, suffix, reply);
}

bool send_init_handshake(grabbase3& grabber, const char* suffix) {
  reply_buffer reply = {};
  for (int32_t attempt = 0; attempt < k_handshakeTries; ++attempt)
    if (ask(grabber, 0, reply, "INI", suffix).succeeded() && std::string_view(reply).starts_with("INI")) return true;
  return false;
}

result send_command_list(grabbase3& grabber, std::string_view list) {
  result last = ZYRA_OK;
  if (list.size() < 2) return last;
  const char separator = list.back();
  std::string_view rest = list;
  for (size_t end = rest.find(separator); end != std::string_view::npos; end = rest.find(separator)) {
    const std::string_view item = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (item.size() > static_cast<size_t>(k_commandReplyBytes - 1)) continue;
    char reply[k_commandReplyBytes];
    last = serial_sendrecvf(grabber, 0, reply, "%.*s\r", static_cast<int>(item.size()), item.data());
  }
  return last;
}

void run_preopen_commands(qRegistry& interfaceKey, grabbase3& grabber, std::string_view model) {
  char list[k_preopenValueBytes] = {};
  interfaceKey.get_string_default(camera_subkey(model).c_str(), "command.preopen", list, "");
  send_command_list(grabber, list).ignore();  // a camera that refuses one still opens
}

void apply_identity_overrides(qRegistry& interfaceKey, const char* subkey, camera_identity& identity) {
  char text[k_subkeyChars + 1] = {};
  if (interfaceKey.get_string_default(subkey, "fake.model", text, "") > 0 && std::strlen(text) > 1)
    copy_text(identity.model, k_subkeyChars, text);
  text[0] = '\0';
  if (interfaceKey.get_string_default(subkey, "fake.cameraversion", text, "") > 0 && std::strlen(text) > 1)
    copy_text(identity.version, k_subkeyChars, text);
}

bool identify_vexa_camera(qRegistry& interfaceKey, grabbase3& grabber, camera_identity& identity, const char* suffix) {
  identity = {};
  const flags<probe_flag> probe = identification_flags(interfaceKey, grabber);
  if (!read_bridge_identity(grabber, identity)) {
    identity = {};
    if (!read_model(grabber, probe, suffix, identity)) return false;
    if (!read_version(grabber, suffix, identity)) return false;
  }
  apply_identity_overrides(interfaceKey, camera_subkey(identity.model).c_str(), identity);
  if (!read_type(interfaceKey, grabber, suffix, identity)) return false;
  run_preopen_commands(interfaceKey, grabber, identity.model);
  return true;
}

}  // namespace zyra
