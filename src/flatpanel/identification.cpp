/*
 * Finds out which flat panel is attached by asking it over the serial link, and fills an identity
 * with model, version and sensor data. The type reply decides whether the panel's own model key is
 * asked for; a model named in the settings stands in when the link gave none. Model and version
 * then select a table row, and a panel without a row is still accepted as the generic type if it
 * states a usable required version.
 */
#include "flatpanel/identification.h"

#include <algorithm>
#include <string>

namespace zyra {

namespace {

constexpr std::size_t k_reply_bytes = 256;

// One identification query; the reply without its carriage return, or none when it failed.
std::optional<std::string> ask(panel_link& link, const char* line) {
  // Zero-filled, so that a short reply ends at a null when the string is built from it.
  std::array<char, k_reply_bytes> reply{};
  const result got = link.exchange(k_panel_query_timeout_ms, line, reply);
  if (got.failed()) return std::nullopt;
  std::string text(reply.data());
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

template <std::size_t N>
void store(std::array<char, N>& field, std::string_view text) {
  // Clears first, since the model is stored twice and a shorter key must not keep the tail of the
  // type. The last byte stays null.
  field.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

struct panel_answers {
  bool flatPanel = false;
};

panel_answers ask_type_and_version(panel_link& link, fps_identity& identity) {
  panel_answers answers;
  const std::optional<std::string> type = ask(link, "?CAI T\r");
  const std::optional<std::string_view> named =
      type ? reply_rest(*type, k_type_head, identity.model.size()) : std::nullopt;
  // Without a type reply the version is not asked for either.
  if (!named) return answers;
  store(identity.model, *named);
  if (std::string_view(identity.model.data()) == k_flat_panel_type) {
    answers.flatPanel = true;
    // The model reply is "shown,key": the key after the comma is what the table knows.
    const std::optional<std::string> model = ask(link, "?CAI M\r");
    const std::optional<std::string_view> rest = model ? reply_rest(*model, k_model_head, k_reply_bytes) : std::nullopt;
    if (rest) {
      const std::size_t comma = rest->find(',');
      // Without a comma the model keeps the type text.
      if (comma != std::string_view::npos) store(identity.model, rest->substr(comma + 1));
    }
  }
  const std::optional<std::string> version = ask(link, "?VER\r");
  if (version) {
    if (const auto text = reply_rest(*version, k_version_head, identity.version.size())) store(identity.version, *text);
  }
  return answers;
}

}  // namespace

// `size` counts a terminating null, so 8 keeps 7 characters; 0 means no cut. The result points
// into `reply`, which must outlive it.
std::optional<std::string_view> reply_rest(std::string_view reply, std::string_view head, std::size_t size) {
  if (!reply.starts_with(head)) return std::nullopt;
  std::string_view rest = reply.substr(head.size());
  if (size > 0 && rest.size() > size - 1) rest = rest.substr(0, size - 1);
  return rest;
}

std::optional<module_version> read_panel_required_version(std::string_view reply) {
  if (!reply.starts_with(k_required_head)) return std::nullopt;
  return parse_required_version(reply.substr(k_required_head.size()));
}

bool identify_fps(panel_link& link, qRegistry& settings, fps_identity& identity) {
  identity = fps_identity{};
  panel_answers answers;
  if (link.set_serial_settings(k_panel_serial_settings).succeeded()) {
    // The queries go out even if the channel could not be opened, but only an opened one is
    // closed.
    const bool begun = link.begin_channel().succeeded();
    link.set_serial_timeout(k_panel_line_timeout_ms);
    answers = ask_type_and_version(link, identity);
    if (begun) link.end_channel();
  }
  if (identity.model[0] == '\0') {
    static_cast<void>(settings.get_string_default(nullptr, k_device_model_value, identity.model, nullptr));
    identity.model.back() = '\0';
  }
  std::optional<module_version> required;
  if (answers.flatPanel) {
    if (const std::optional<std::string> reply = ask(link, "?CAI D\r")) required = read_panel_required_version(*reply);
  }
  if (const fps_model_row* row = find_fps_model(identity.model.data(), identity.version.data())) {
    identity.sensorType = row->type;
    identity.interfaceBits = static_cast<uint32_t>(row->interface);
    identity.argument = row->argument;
    identity.memory = row->memory;
    return true;
  }
  // A required version whose minor or build number is 0 does not qualify. The other sensor fields
  // keep their defaults.
  if (answers.flatPanel && required && required->minor != 0 && required->build != 0) {
    identity.sensorType = k_generic_sensor_type;
    return true;
  }
  return false;
}

}  // namespace zyra
