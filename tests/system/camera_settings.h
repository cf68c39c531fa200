// Settings made as a host makes them, and what they told the camera: the serial commands of the
// simulated bridge's log from a point on, whether the expected ones went out in their order, and
// what a property reads back or offers afterwards.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "module_process.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra::simulated {

inline constexpr const char* k_serialCommand = "1913";

struct property_setting {
  int32_t id;
  double value;
};

// The serial commands in the log from `from` on, in order.
inline std::vector<std::string> commands_since(const std::string& log, size_t from) {
  std::vector<std::string> sent;
  for (const logged_request& each : logged_requests(log.substr(from))) {
    if (each.code == k_serialCommand) sent.push_back(each.text());
  }
  return sent;
}

inline std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all.append("\"").append(text).append("\" ");
  return all;
}

// Whether a command that was sent is the expected one; an expected text ending in '*' is any
// command that begins with the rest.
inline bool is_expected(const std::string& text, const std::string& expected) {
  if (!expected.empty() && expected.back() == '*') return text.starts_with(expected.substr(0, expected.size() - 1));
  return text == expected;
}

// The expected commands reach the camera in their order, among others; a query or range request
// ("?NAME", "%NAME") is no set.
inline std::string sent_in_order(const std::vector<std::string>& sent, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& text : sent)
    if (at < expected.size() && is_expected(text, expected[at])) ++at;
  if (at == expected.size()) return {};
  return "\"" + expected[at] + "\" was not sent in its place; the camera heard " + joined(sent) + "; ";
}

inline std::string reads(const sim::zyra_host& host, void* camera, int32_t id, double expected) {
  int32_t failure = 0;
  const std::optional<double> value = host.get_property(camera, id, &failure);
  if (value.has_value() && std::abs(*value - expected) <= 1e-9 * std::max(1.0, std::abs(expected))) return {};
  return hex(id) + " reads " + std::to_string(value.value_or(-1)) + " (" + hex(failure) + "), not " +
         std::to_string(expected) + "; ";
}

// Opens `model`, makes the settings in order and hands the commands they sent to `check`.
template <typename Check>
inline std::string with_settings(const sim::zyra_host& host, const std::string& log, const char* model,
                                 const std::vector<property_setting>& settings, Check check) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera != nullptr && failure.empty()) {
    const size_t from = read_log(log).size();
    for (const property_setting& each : settings)
      failure += expect_answer(hex(each.id).c_str(), host.set_property(camera, each.id, each.value), ZYRA_OK);
    if (failure.empty()) failure += check(host, camera, commands_since(read_log(log), from));
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure.empty() ? failure : std::string(model) + ": " + failure + "\n";
}

// A setting, the commands it sends in order and the values that read back.
struct setting_case {
  const char* camera;
  const char* name;
  std::vector<property_setting> settings;
  std::vector<std::string> sent;
  std::vector<property_setting> readBack;
};

inline std::string check_settings(const sim::zyra_host& host, const std::string& log,
                                  const std::vector<setting_case>& cases) {
  std::string failure;
  for (const setting_case& each : cases) {
    failure += with_settings(host, log, each.camera, each.settings,
                             [&](const sim::zyra_host& h, void* camera, const std::vector<std::string>& sent) {
                               std::string found = sent_in_order(sent, each.sent);
                               for (const property_setting& value : each.readBack)
                                 found += reads(h, camera, value.id, value.value);
                               return found.empty() ? found : std::string(each.name) + ": " + found;
                             });
  }
  return failure;
}

// The values a mode property offers now: those of its range that have a text.
inline std::vector<double> offered_values(const sim::zyra_host& host, void* camera, int32_t id) {
  constexpr uint32_t k_writable = 0x00020000;
  constexpr double k_modeLimit = 64;  // no mode property of these cameras goes further
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
  std::vector<double> values;
  if (analog::request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr) < 0 ||
      (attr.attribute & k_writable) == 0)
    return values;
  for (double value = attr.min; value <= std::min(attr.max, k_modeLimit); ++value) {
    char text[64] = {};
    zyraprop_valuetext block{id, 0, &value, 0, 0, text, sizeof text, 0};
    if (analog::request(host, camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block) >= 0 && text[0] != '\0')
      values.push_back(value);
  }
  return values;
}

}  // namespace zyra::simulated
