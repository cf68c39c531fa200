#include "sim/bridge/sim_test_settings.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/process.h"

namespace zyra::sim {
namespace {

// One entry of ZYRA_SIM_GENICAM_FAULTS: a fault of the samplings, or of the writes of a feature
// (every one, or only the n-th, 1 the first).
struct genicam_fault {
  std::optional<sampling_outcome> sampling;
  std::string feature;
  int64_t nth = 0;
};

// "NAME:refuse" fails every write of the feature NAME, "NAME#N:refuse" and "NAME:N" only its N-th
// write (1 the next); "sampling:error" and "sampling:stuck" make every sampling, store and load end
// in "Error" or never end.
parsed_setting<genicam_fault> parse_genicam_fault(std::string_view entry) {
  parsed_setting<text_fault> given = parse_text_fault(entry);
  if (!given.ok()) return {.value = std::nullopt, .refusal = std::move(given.refusal)};
  const text_fault& each = *given.value;
  const auto planned = [](genicam_fault fault) {
    return parsed_setting<genicam_fault>{.value = std::move(fault), .refusal = {}};
  };
  if (each.text == "sampling" && each.nth == 0) {
    if (each.fault == "error") return planned({.sampling = sampling_outcome::error});
    if (each.fault == "stuck") return planned({.sampling = sampling_outcome::stuck});
  } else if (each.fault == "refuse") {
    return planned({.feature = each.text, .nth = each.nth});
  } else if (each.nth == 0 && setting_number_error(each.fault, INT32_MAX) == setting_error::none &&
             *setting_number(each.fault, INT32_MAX) >= 1) {
    return planned({.feature = each.text, .nth = static_cast<int64_t>(*setting_number(each.fault, INT32_MAX))});
  }
  return {.value = std::nullopt, .refusal = {setting_error::unknown_fault, std::string(entry)}};
}

// Values by number that a setting scripts, as `Key` and `Value` hold them; a malformed setting
// scripts none.
template <typename Key, typename Value>
scripted_values<Key, Value> numbered_values_from_environment(const char* variable, number_key keys,
                                                             uint64_t largestKey) {
  const std::string text = platform::get_environment(variable).value_or("");
  const auto parsed = parse_numbered_values(text, keys, largestKey);
  scripted_values<Key, Value> scripted;
  if (!parsed.ok()) {
    report_refused_setting(variable, parsed.refusal);
    return scripted;
  }
  for (const numbered_values& each : *parsed.value) {
    std::vector<Value> values;
    for (const uint32_t value : each.values) values.push_back(static_cast<Value>(value));
    scripted.give(static_cast<Key>(each.key), std::move(values));
  }
  return scripted;
}

// The name a GenICam value record carries, where the bridge's feature records keep it.
constexpr std::size_t k_featureNameAt = 8;
constexpr std::size_t k_featureNameChars = 128;

}  // namespace

// ZYRA_SIM_GENICAM_FAULTS: the entries above, separated by ","; a malformed setting makes no fault.
void inject_genicam_faults(genicam_device& device, std::string_view text) {
  const auto faults = parse_setting_list<genicam_fault>(text, ',', parse_genicam_fault);
  if (!faults.ok()) {
    report_refused_setting("ZYRA_SIM_GENICAM_FAULTS", faults.refusal);
    return;
  }
  for (const genicam_fault& each : *faults.value) {
    if (each.sampling.has_value()) {
      device.set_sampling_outcome(*each.sampling);
    } else if (each.nth == 0) {
      device.refuse_writes(each.feature);
    } else {
      device.fail_write(each.feature, static_cast<int32_t>(each.nth));
    }
  }
}

// ZYRA_SIM_GRABBER_STATE: "stuck" keeps every grabber running once it has started a capture, as
// one whose stop never drains; unset or empty, a grabber stops with its capture.
bool grabber_stuck_from_environment() {
  constexpr const char* k_variable = "ZYRA_SIM_GRABBER_STATE";
  const std::string text = platform::get_environment(k_variable).value_or("");
  if (text.empty()) return false;
  if (text == "stuck") return true;
  report_refused_setting(k_variable, {setting_error::unknown_fault, text});
  return false;
}

// ZYRA_SIM_CHANNEL_WORDS: "OFFSET=VALUE;..." sets 32-bit little-endian words of every channel's
// record by byte offset, "OFFSET/1=VALUE" one byte; a malformed setting leaves the record as the
// channel makes it.
std::vector<channel_word> channel_words_from_environment() {
  constexpr const char* k_variable = "ZYRA_SIM_CHANNEL_WORDS";
  const std::string text = platform::get_environment(k_variable).value_or("");
  parsed_setting<std::vector<channel_word>> words = parse_channel_words(text, sizeof(grab_channel_info));
  if (words.ok()) return std::move(*words.value);
  report_refused_setting(k_variable, words.refusal);
  return {};
}

// ZYRA_SIM_ITEM_VALUES: "ITEM=V1,...;..." with ITEM in hex as the log writes it: successive reads of
// the item answer successive values, the last one repeating, until the item is set.
scripted_values<int32_t, int32_t> item_values_from_environment() {
  return numbered_values_from_environment<int32_t, int32_t>("ZYRA_SIM_ITEM_VALUES", number_key::hex, UINT32_MAX);
}

// ZYRA_SIM_REGISTER_VALUES: "ADDRESS=V1,...;..." with ADDRESS in decimal or "0x" and hex: successive
// reads of the camera register answer successive 32-bit values, the last one repeating, until the
// register is written.
scripted_values<uint64_t, uint32_t> register_values_from_environment() {
  return numbered_values_from_environment<uint64_t, uint32_t>("ZYRA_SIM_REGISTER_VALUES", number_key::decimal_or_hex,
                                                              UINT64_MAX);
}

std::optional<std::string> feature_name_of(const grab_block& request) {
  if (request.data == nullptr || request.length < static_cast<int32_t>(k_featureNameAt + k_featureNameChars)) {
    return std::nullopt;
  }
  const char* name = static_cast<const char*>(request.data) + k_featureNameAt;
  return std::string(name, strnlen(name, k_featureNameChars));
}

// ZYRA_SIM_GENICAM_VALUES: "NAME=V1,...;...": successive reads of the feature NAME answer successive
// values, the last one repeating, until the feature is written. A feature the camera does not have
// refuses the whole setting.
scripted_values<std::string, std::string> feature_values_from_environment(const genicam_device& device) {
  constexpr const char* k_variable = "ZYRA_SIM_GENICAM_VALUES";
  const std::string text = platform::get_environment(k_variable).value_or("");
  const auto parsed = parse_named_values(text);
  scripted_values<std::string, std::string> features;
  if (!parsed.ok()) {
    report_refused_setting(k_variable, parsed.refusal);
    return features;
  }
  for (const named_values& each : *parsed.value) {
    if (!device.number(each.name).has_value()) {
      report_refused_setting(k_variable, {setting_error::unknown_name, each.name});
      return {};
    }
  }
  for (const named_values& each : *parsed.value) features.give(each.name, each.values);
  return features;
}

}  // namespace zyra::sim
