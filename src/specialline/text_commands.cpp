#include "specialline/text_commands.h"

#include <charconv>
#include <cstdio>
#include <span>

#include "specialline/text_case.h"

namespace zyra {
namespace {

// Which model has which command.
struct text_entry_row {
  text_cmd cmd;
  const char* name;
  bool onZ50186;
  bool onZ50192;
};

constexpr std::array<text_entry_row, k_text_cmd_count> k_entries{{
    {.cmd = text_cmd::dcg_imaging, .name = "S00", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::version, .name = "Q70", .onZ50186 = false, .onZ50192 = true},
    {.cmd = text_cmd::dcg_mode, .name = "S01", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::dcg_position_x, .name = "S02", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::dcg_position_y, .name = "S03", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::dcg_skip_top_lines, .name = "S04", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::dcg_spi_format, .name = "S07", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::apply, .name = "S08", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::height_groups, .name = "S09", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::dcg_param_a, .name = "S0B", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::dcg_param_r, .name = "S0C", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::dcg_param_w, .name = "S0D", .onZ50186 = true, .onZ50192 = false},
    {.cmd = text_cmd::readout_flags, .name = "S10", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::gain_byte, .name = "S20", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::exposure, .name = "S30", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::start_group, .name = "S31", .onZ50186 = true, .onZ50192 = true},
    {.cmd = text_cmd::frame_period, .name = "S32", .onZ50186 = true, .onZ50192 = true},
}};

constexpr bool rows_in_table_order() {
  for (std::size_t i = 0; i < k_entries.size(); ++i)
    if (static_cast<std::size_t>(k_entries[i].cmd) != i) return false;
  return true;
}
static_assert(rows_in_table_order());

constexpr text_camera_model k_Z50186{.model = "Z50186",
                                     .maxGroups = 100,
                                     .minStart = 2,
                                     .maxStart = 101,
                                     .overscanGroups = 104,
                                     .minPeriod = 103,
                                     .heightCap = 0,
                                     .modelBits = text_model_feature::dcg_ramp};
constexpr text_camera_model k_Z50192{.model = "Z50192",
                                     .maxGroups = 86,
                                     .minStart = 9,
                                     .maxStart = 17,
                                     .overscanGroups = 0,
                                     .minPeriod = 89,
                                     .heightCap = 256,
                                     .modelBits = text_model_feature::shutter_mode};

// One start value: a fixed number, or one of the model's constants.
struct start_value {
  text_cmd cmd;
  int32_t value = 0;
  int32_t text_camera_model::*constant = nullptr;
};

// Sent after "S00", "S08" and the version query, before the closing "S08".
constexpr std::array<start_value, 14> k_start_values{{
    {.cmd = text_cmd::dcg_mode, .value = 0},
    {.cmd = text_cmd::dcg_position_x, .value = 0},
    {.cmd = text_cmd::dcg_position_y, .value = 0},
    {.cmd = text_cmd::dcg_skip_top_lines, .value = 1},
    {.cmd = text_cmd::dcg_spi_format, .value = 0},
    {.cmd = text_cmd::height_groups, .constant = &text_camera_model::maxGroups},
    {.cmd = text_cmd::dcg_param_a, .value = 23},
    {.cmd = text_cmd::dcg_param_r, .value = 12},
    {.cmd = text_cmd::dcg_param_w, .value = 8},
    {.cmd = text_cmd::readout_flags, .value = k_readout_global},
    {.cmd = text_cmd::gain_byte, .value = 0x8A},  // CONTRAST GAIN 2
    {.cmd = text_cmd::exposure, .value = 1},
    {.cmd = text_cmd::start_group, .constant = &text_camera_model::minStart},
    {.cmd = text_cmd::frame_period, .constant = &text_camera_model::minPeriod},
}};

constexpr std::size_t k_command_room = 32;  // a command with its terminator, and the reply buffer
constexpr int32_t k_version_fields = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "%d.%d.%d.%d": four decimal numbers, each after optional blanks, with a point between them.
bool read_version_numbers(std::string_view text, std::array<int32_t, k_version_fields>& fields) {
  for (int32_t i = 0; i < k_version_fields; ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != '.') return false;
      text.remove_prefix(1);
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fields[i]);
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  return true;
}

}  // namespace

COMMANDS_Z50186::COMMANDS_Z50186(std::string_view model)
    : m_model(equals_ignoring_case(up_to_control(model), k_Z50192.model) ? &k_Z50192 : &k_Z50186) {
  const bool z50192 = m_model == &k_Z50192;
  for (const text_entry_row& row : k_entries) {
    commands_entry& e = entry(row.cmd);
    std::copy_n(row.name, 3, e.name.begin());
    e.flags.set(text_entry_flag::present, z50192 ? row.onZ50192 : row.onZ50186);
  }
  entry(text_cmd::version).parser = [this](std::string_view text) { return parse_version_reply(text); };
}

bool COMMANDS_Z50186::exchange(std::string_view command, std::span<char> reply) const {
  if (!m_sendRecv) return false;
  const int32_t length = m_sendRecv(command, reply);
  return length > 0 && reply[0] != 'E';
}

bool COMMANDS_Z50186::commands_set(text_cmd cmd, int32_t value) {
  commands_entry& e = entry(cmd);
  if (!e.flags.has(text_entry_flag::present)) return false;
  std::array<char, k_command_room> command{};
  const int written = std::snprintf(command.data(), command.size(), "%s %d", e.name.data(), value);
  std::array<char, k_command_room> reply{};
  if (!exchange({command.data(), static_cast<std::size_t>(written)}, reply)) return false;
  e.value = value;
  return true;
}

bool COMMANDS_Z50186::commands_query(text_cmd cmd) {
  commands_entry& e = entry(cmd);
  if (!e.flags.has(text_entry_flag::present)) return false;
  std::array<char, k_command_room> reply{};
  if (!exchange(e.name_text(), reply)) return false;
  const std::string_view line(reply.data());
  const std::string_view name = e.name_text();
  if (line.size() <= name.size() || !starts_with_ignoring_case(line, name) || line[name.size()] != ' ') return false;
  const std::string_view text = line.substr(name.size() + 1);
  if (e.parser) return e.parser(text);
  if (text.empty() || !is_digit(text.front())) return false;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return false;
  e.value = value;
  return true;
}

bool COMMANDS_Z50186::parse_version_reply(std::string_view text) {
  std::array<int32_t, k_version_fields> fields{};
  if (!read_version_numbers(text, fields)) return false;
  m_version = fields;
  entry(text_cmd::version).flags.set(text_entry_flag::parsed);
  return true;
}

void COMMANDS_Z50186::apply_start_values() {
  // A refused start value leaves the entry as it was; the view shows what the camera took.
  const auto send = [this](text_cmd cmd, int32_t value) {
    if (is_present(cmd)) static_cast<void>(commands_set(cmd, value));
  };
  send(text_cmd::dcg_imaging, 0);
  send(text_cmd::apply, k_apply_value);
  if (is_present(text_cmd::version)) static_cast<void>(commands_query(text_cmd::version));
  for (const start_value& start : k_start_values)
    send(start.cmd, start.constant != nullptr ? m_model->*start.constant : start.value);
  send(text_cmd::apply, k_apply_value);
}

std::optional<std::string> COMMANDS_Z50186::version_text() const {
  if (!entry(text_cmd::version).flags.has(text_entry_flag::parsed)) return std::nullopt;
  std::array<char, k_command_room> text{};
  std::snprintf(text.data(), text.size(), "%d.%d.%d.%d", m_version[0], m_version[1], m_version[2], m_version[3]);
  return std::string(text.data());
}

int32_t COMMANDS_Z50186::capped_height(int32_t lines) const {
  return (m_model->heightCap > 0 && m_model->heightCap < lines) ? m_model->heightCap : lines;
}

int32_t COMMANDS_Z50186::get_width() const { return reads_overscan() ? k_text_overscan_width : k_text_image_width; }

int32_t COMMANDS_Z50186::get_height_max() const {
  if (reads_overscan()) return m_model->overscanGroups * k_lines_per_group;
  return capped_height(m_model->maxGroups * k_lines_per_group);
}

camera_region COMMANDS_Z50186::get_region() const {
  camera_region region{.x = 0, .y = 0, .width = get_width(), .height = 0};
  if (reads_overscan()) {
    region.height = capped_height(m_model->overscanGroups * k_lines_per_group);
  } else {
    region.y = (value(text_cmd::start_group) - k_first_start_group) * k_lines_per_group;
    region.height = capped_height(value(text_cmd::height_groups) * k_lines_per_group);
  }
  return region;
}

subarraylimits COMMANDS_Z50186::get_region_limits() const {
  subarraylimits limits{};
  limits.h_size = {.min = get_width(), .max = get_width(), .step = 0};
  if (reads_overscan()) {
    const int32_t height = m_model->overscanGroups * k_lines_per_group;
    limits.v_size = {.min = height, .max = height, .step = 0};
    return limits;
  }
  limits.v_position = {.min = (m_model->minStart - k_first_start_group) * k_lines_per_group,
                       .max = (m_model->maxStart - k_first_start_group) * k_lines_per_group,
                       .step = k_lines_per_group};
  limits.v_size = {.min = k_lines_per_group,
                   .max = capped_height(m_model->maxGroups * k_lines_per_group),
                   .step = k_lines_per_group};
  return limits;
}

}  // namespace zyra
