#include "sim/cameras/vexa_camera.h"

#include <algorithm>

namespace zyra::sim {
namespace {

// The serial line's failure codes, as a bridge reports them.
constexpr int32_t k_read_failure = static_cast<int32_t>(0x83001002u);
constexpr int32_t k_write_failure = static_cast<int32_t>(0x83001003u);
constexpr int32_t k_timeout = static_cast<int32_t>(0x83001002u);
constexpr std::string_view k_refused = "E3\r";
// Longer than any buffer a driver keeps for one line.
constexpr size_t k_overlong_bytes = 1000;
constexpr size_t k_three_letters = 3;

// The name of a command line: three letters, or a sub-named one as "CAI T" or "WBL L".
std::string_view name_of(std::string_view line, const std::vector<vexa_command_row>& rows) {
  for (const vexa_command_row& row : rows) {
    if (row.name.size() > k_three_letters && line.substr(0, row.name.size()) == row.name &&
        (line.size() == row.name.size() || line[row.name.size()] == ',' || line[row.name.size()] == '/'))
      return row.name;
  }
  return line.substr(0, std::min(line.size(), k_three_letters));
}

// "/1", "/P2": the suffix at the end of a request.
std::string_view suffix_of(std::string_view text) {
  const size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
}

}  // namespace

vexa_camera::vexa_camera(const vexa_model& model) : m_model(model) {
  for (const vexa_command_row& row : model.commands) m_values[std::string(row.name)] = std::string(row.value);
}

const vexa_command_row* vexa_camera::find(std::string_view name) const {
  const auto row = std::find_if(m_model.commands.begin(), m_model.commands.end(),
                                [&](const vexa_command_row& r) { return r.name == name; });
  return row == m_model.commands.end() ? nullptr : &*row;
}

void vexa_camera::inject(int32_t n, vexa_fault fault) {
  std::lock_guard held(m_lock);
  m_faults[m_received + n] = fault;
}

std::optional<std::string> vexa_camera::value(std::string_view name_and_suffix) const {
  std::lock_guard held(m_lock);
  const auto found = m_values.find(name_and_suffix);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> vexa_camera::log() const {
  std::lock_guard held(m_lock);
  return m_log;
}

vexa_answer vexa_camera::answer(std::string_view line) {
  std::lock_guard held(m_lock);
  m_log.emplace_back(line);
  vexa_fault fault = m_always;
  if (const auto planned = m_faults.find(m_received); planned != m_faults.end()) fault = planned->second;
  ++m_received;
  switch (fault) {
    case vexa_fault::read_failure:
      return {.failure = k_read_failure};
    case vexa_fault::write_failure:
      return {.failure = k_write_failure};
    case vexa_fault::silence:
      return {.failure = k_timeout};
    case vexa_fault::cooling_error:
      return {.reply = "E0\r"};
    case vexa_fault::refused:
      return {.reply = std::string(k_refused)};
    case vexa_fault::temperature_error:
      return {.reply = "E8\r"};
    case vexa_fault::wrong_echo:
      return {.reply = "XYZ 1\r"};
    case vexa_fault::overlong:
      return {.reply = std::string(name_of(line, m_model.commands)) + " " + std::string(k_overlong_bytes, '9') + "\r"};
    case vexa_fault::none:
      break;
  }
  return {.reply = reply_to(line)};
}

std::string vexa_camera::reply_to(std::string_view line) {
  std::optional<std::string> reply = !line.empty() && line.front() == '?' ? query(line.substr(1)) : set(line);
  return reply.has_value() ? *reply + "\r" : std::string(k_refused);
}

std::optional<std::string> vexa_camera::query(std::string_view request) {
  const std::string_view name = name_of(request, m_model.commands);
  const vexa_command_row* row = find(name);
  if (row == nullptr || row->parameterless) return std::nullopt;
  const std::string_view suffix = suffix_of(request);
  auto found = m_values.find(std::string(name) + std::string(suffix));
  if (found == m_values.end()) found = m_values.find(name);
  if (found == m_values.end()) return std::nullopt;
  const char separator = name.size() > k_three_letters ? ',' : ' ';
  return std::string(name) + separator + found->second + std::string(suffix);
}

std::optional<std::string> vexa_camera::set(std::string_view line) {
  const std::string_view name = name_of(line, m_model.commands);
  const vexa_command_row* row = find(name);
  if (row == nullptr || row->readOnly) return std::nullopt;
  std::string_view rest = line.substr(name.size());
  if (row->parameterless) return rest.empty() || rest.front() == '/' ? std::optional(std::string(line)) : std::nullopt;
  if (rest.empty() || (rest.front() != ' ' && rest.front() != ',')) return std::nullopt;
  rest.remove_prefix(1);
  const std::string_view suffix = suffix_of(rest);
  const std::string_view value = rest.substr(0, rest.size() - suffix.size());
  if (value.empty()) return std::nullopt;
  m_values[std::string(name) + std::string(suffix)] = std::string(value);
  return std::string(line);
}

}  // namespace zyra::sim
