#include "sim/cameras/vexa_camera.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zyra::sim {
namespace {

// The serial line's failure codes, as a bridge reports them.
constexpr int32_t k_read_failure = static_cast<int32_t>(0x83001002u);
constexpr int32_t k_write_failure = static_cast<int32_t>(0x83001003u);
constexpr std::string_view k_refused = "E3";
// Longer than any buffer a driver keeps for one line.
constexpr size_t k_overlong_bytes = 1000;
constexpr size_t k_three_letters = 3;
// A calibration started by "BGS" or "SHS" reports 'S' in "BGQ" or "SHQ" for this many queries,
// then the status it keeps ('F' when nothing went wrong). A status given to a camera as it starts
// is the one its calibrations end with; before the first it reports its own.
constexpr int32_t k_calibration_queries = 2;

struct calibration_status {
  std::string_view start;
  std::string_view status;
};
constexpr calibration_status k_calibrations[] = {{"BGS", "BGQ"}, {"SHS", "SHQ"}};

bool is_calibration_status(std::string_view name) {
  return std::any_of(std::begin(k_calibrations), std::end(k_calibrations),
                     [name](const calibration_status& each) { return each.status == name; });
}

// "/1", "/P2": the suffix at the end of a request.
std::string_view suffix_of(std::string_view text) {
  const size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
}

std::string number_text(double value) {
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return error == std::errc{} ? std::string(digits, end) : std::string("0");
}

template <typename Number>
std::optional<Number> read_number(std::string_view text, int base = 10) {
  Number value{};
  const char* last = text.data() + text.size();
  std::from_chars_result read{};
  if constexpr (std::is_integral_v<Number>) {
    read = std::from_chars(text.data(), last, value, base);
  } else {
    read = std::from_chars(text.data(), last, value);
  }
  if (read.ec != std::errc{} || read.ptr != last) return std::nullopt;
  return value;
}

bool in_range(const vexa_command_row& row, double value) {
  return !(row.max > row.min) || (value >= row.min && value <= row.max);
}

// Whether the camera can take `value` for the command.
bool takes_value(const vexa_command_row& row, std::string_view value) {
  switch (row.kind) {
    case vexa_value::letter:
      if (value.size() != 1) return false;
      if (row.letters.empty())
        return std::isupper(static_cast<unsigned char>(value.front())) != 0 ||
               std::isdigit(static_cast<unsigned char>(value.front())) != 0;
      return row.letters.find(value.front()) != std::string_view::npos;
    case vexa_value::integer: {
      const std::optional<int64_t> number = read_number<int64_t>(value);
      return number.has_value() && in_range(row, static_cast<double>(*number));
    }
    case vexa_value::hex: {
      const bool prefixed = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
      return read_number<uint32_t>(prefixed ? value.substr(2) : value, 16).has_value();
    }
    case vexa_value::real: {
      // A time may carry its unit: "20MS", "0US".
      const size_t unit = value.find_last_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
      const std::optional<double> number =
          read_number<double>(unit == std::string_view::npos ? value : value.substr(0, unit + 1));
      return number.has_value() && in_range(row, *number);
    }
    case vexa_value::text:
      return true;
    case vexa_value::optional_text:
      return !value.empty();
    case vexa_value::parameterless:
      return false;
  }
  return false;
}

// What a command the camera was never told holds: its row's start value, else a value of its kind.
std::string_view start_value(const vexa_command_row& row) {
  if (!row.value.empty()) return row.value;
  switch (row.kind) {
    case vexa_value::letter:
      return row.letters.empty() ? std::string_view("N") : row.letters.substr(0, 1);
    case vexa_value::integer:
    case vexa_value::real:
      return "0";
    case vexa_value::hex:
      return "0x0000";
    default:
      return {};
  }
}

}  // namespace

vexa_camera::vexa_camera(const vexa_model& model, std::string_view firmware)
    : m_model(model), m_modelText(model.model), m_firmware(firmware.empty() ? model.firmware : firmware) {
  m_identity.push_back({.name = "CAI T", .value = m_modelText, .readOnly = true});
  m_identity.push_back({.name = "VER", .value = m_firmware, .readOnly = true});
  for (const vexa_command_row& row : m_identity) m_values[std::string(row.name)] = std::string(row.value);
  // A model's own rows come first and replace the common ones, start values too.
  for (const vexa_command_row& row : model.commands) m_values.try_emplace(std::string(row.name), row.value);
}

std::vector<const std::vector<vexa_command_row>*> vexa_camera::tables() const {
  std::vector<const std::vector<vexa_command_row>*> all{&m_identity, &m_model.commands};
  if (m_model.knowsEveryName) all.push_back(&vexa_command_names());
  return all;
}

const vexa_command_row* vexa_camera::find(std::string_view name) const {
  for (const std::vector<vexa_command_row>* rows : tables()) {
    const auto row =
        std::find_if(rows->begin(), rows->end(), [&](const vexa_command_row& r) { return r.name == name; });
    if (row != rows->end()) return &*row;
  }
  return nullptr;
}

// Three letters, or a sub-named command as "CAI T" or "WBL L".
std::string_view vexa_camera::name_of(std::string_view line) const {
  for (const std::vector<vexa_command_row>* rows : tables()) {
    for (const vexa_command_row& row : *rows) {
      if (row.name.size() <= k_three_letters || line.substr(0, row.name.size()) != row.name) continue;
      const std::string_view after = line.substr(row.name.size());
      if (after.empty() || after.front() == ',' || after.front() == '/' || after.front() == ' ') return row.name;
    }
  }
  return line.substr(0, std::min(line.size(), k_three_letters));
}

void vexa_camera::inject(int32_t n, vexa_fault fault) {
  std::lock_guard held(m_lock);
  m_faults[m_received + n] = fault;
}

void vexa_camera::inject_always(vexa_fault fault) {
  std::lock_guard held(m_lock);
  m_always = fault;
}

void vexa_camera::inject_while_calibrating(vexa_fault fault) {
  std::lock_guard held(m_lock);
  m_calibratingFault = fault;
}

void vexa_camera::inject_on(std::string_view prefix, vexa_fault fault, int64_t nth) {
  std::lock_guard held(m_lock);
  m_prefixFaults.push_back({.prefix = std::string(prefix), .fault = fault, .nth = nth});
}

void vexa_camera::set_start_values(std::string_view name_and_suffix, std::vector<std::string> values) {
  std::lock_guard held(m_lock);
  if (is_calibration_status(name_and_suffix)) {
    m_endStatus[std::string(name_and_suffix)] = value_sequence(std::move(values));
  } else if (values.size() == 1) {
    m_values[std::string(name_and_suffix)] = std::move(values.front());
  } else {
    m_sequences[std::string(name_and_suffix)] = value_sequence(std::move(values));
  }
}

std::optional<std::string> vexa_camera::next_of_sequence(std::string_view name, std::string_view suffix) {
  auto found = m_sequences.find(std::string(name) + std::string(suffix));
  if (found == m_sequences.end()) found = m_sequences.find(name);
  if (found == m_sequences.end()) return std::nullopt;
  return found->second.next();
}

void vexa_camera::set_start_value(std::string_view name_and_suffix, std::string_view value) {
  std::lock_guard held(m_lock);
  if (is_calibration_status(name_and_suffix)) {
    m_endStatus[std::string(name_and_suffix)] = value_sequence({std::string(value)});
    return;
  }
  m_values[std::string(name_and_suffix)] = std::string(value);
}

void vexa_camera::inject_untransferred(int64_t frame) {
  std::lock_guard held(m_lock);
  m_untransferred.push_back(frame);
}

bool vexa_camera::transfers(int64_t frame) const {
  std::lock_guard held(m_lock);
  return std::find(m_untransferred.begin(), m_untransferred.end(), frame) == m_untransferred.end();
}

std::optional<std::string> vexa_camera::value(std::string_view name_and_suffix) const {
  std::lock_guard held(m_lock);
  const auto found = m_values.find(name_and_suffix);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

char vexa_camera::letter_of(std::string_view name) const {
  const auto found = m_values.find(name);
  return found == m_values.end() || found->second.empty() ? '\0' : found->second.front();
}

// A mode letter that hands the frame start to a sub-mode command runs on the internal trigger when
// that command says 'I': "TMD" of the TDI modes, "LSM" of the line modes, "WMD" of the window mode.
vexa_trigger vexa_camera::trigger() const {
  struct sub_mode {
    std::string_view amdLetters;
    std::string_view command;
  };
  static constexpr sub_mode k_subModes[] = {{"TX", "TMD"}, {"LD", "LSM"}, {"W", "WMD"}};
  std::lock_guard held(m_lock);
  const char amd = letter_of("AMD");
  // The window mode has its own software START: "WMD" 'S' under "AMD" 'W' starts it as "AMD" 'S'
  // starts the plain mode, and the camera then runs until its frame count is reached.
  const bool softwareStarted = amd == 'S' || (amd == 'W' && m_model.subModeTriggers && letter_of("WMD") == 'S');
  if (m_model.softwareStart && softwareStarted)
    return letter_of("ACT") == 'I' ? vexa_trigger::software_start : vexa_trigger::stopped;
  if (amd == '\0' || m_model.internalLetters.find(amd) != std::string_view::npos) return vexa_trigger::internal;
  if (!m_model.subModeTriggers) return vexa_trigger::one_per_trigger;
  for (const sub_mode& each : k_subModes)
    if (each.amdLetters.find(amd) != std::string_view::npos && letter_of(each.command) == 'I')
      return vexa_trigger::internal;
  return vexa_trigger::one_per_trigger;
}

std::vector<std::string> vexa_camera::log() const {
  std::lock_guard held(m_lock);
  return m_log;
}

vexa_answer vexa_camera::answer(std::string_view line) {
  std::lock_guard held(m_lock);
  m_log.emplace_back(line);
  vexa_fault fault = m_always;
  for (prefix_fault& each : m_prefixFaults) {
    if (!line.starts_with(each.prefix)) continue;
    ++each.seen;
    if (each.nth == 0 || each.seen == each.nth) fault = each.fault;
  }
  // Once a calibration has started, the camera may go wrong on the status queries of it.
  if (m_calibratingFault != vexa_fault::none && !line.empty() && line.front() == '?' &&
      m_calibrating.contains(name_of(line.substr(1))))
    fault = m_calibratingFault;
  if (const auto planned = m_faults.find(m_received); planned != m_faults.end()) fault = planned->second;
  ++m_received;
  switch (fault) {
    case vexa_fault::read_failure:
    case vexa_fault::silence:
      return {.failure = k_read_failure};
    case vexa_fault::write_failure:
      return {.failure = k_write_failure};
    case vexa_fault::cooling_error:
      return {.reply = "E0\r"};
    case vexa_fault::refused:
      return {.reply = std::string(k_refused) + "\r"};
    case vexa_fault::temperature_error:
      return {.reply = "E8\r"};
    case vexa_fault::wrong_echo:
      return {.reply = "XYZ 1\r"};
    case vexa_fault::overlong:
      return {.reply = std::string(name_of(line)) + " " + std::string(k_overlong_bytes, '9') + "\r"};
    case vexa_fault::none:
      break;
  }
  return {.reply = reply_to(line) + "\r"};
}

std::string vexa_camera::reply_to(std::string_view line) {
  std::optional<std::string> reply;
  if (!line.empty() && line.front() == '?') {
    reply = query(line.substr(1));
  } else if (!line.empty() && line.front() == '%') {
    reply = range(name_of(line.substr(1)), vexa_range::percent);
  } else if (line.size() > 2 && line.substr(line.size() - 2) == " ?") {
    reply = range(name_of(line), vexa_range::question);
  } else {
    reply = set(line);
  }
  return reply.value_or(std::string(k_refused));
}

std::optional<std::string> vexa_camera::query(std::string_view request) {
  const std::string_view name = name_of(request);
  const vexa_command_row* row = find(name);
  if (row == nullptr || row->kind == vexa_value::parameterless ||
      request.size() != name.size() + suffix_of(request.substr(name.size())).size())
    return std::nullopt;
  const std::string_view suffix = suffix_of(request.substr(name.size()));
  if (const auto running = m_calibrating.find(name); running != m_calibrating.end() && running->second > 0) {
    --running->second;
    return std::string(name) + " S" + std::string(suffix);
  }
  if (std::optional<std::string> next = next_of_sequence(name, suffix)) {
    return std::string(name) + " " + *next + std::string(suffix);
  }
  if (const auto ending = m_endStatus.find(name); ending != m_endStatus.end() && m_calibrating.contains(name))
    return std::string(name) + " " + ending->second.next() + std::string(suffix);
  auto found = m_values.find(std::string(name) + std::string(suffix));
  if (found == m_values.end()) found = m_values.find(name);
  const std::string value = found != m_values.end() ? found->second : std::string(start_value(*row));
  if (value.empty() && row->kind != vexa_value::text) return std::nullopt;
  return std::string(name) + " " + value + std::string(suffix);
}

// A two-value range answers only "%NAME"; a temperature range answers "NAME ?" with two values and
// "%NAME" with minimum, maximum, step and start value.
std::optional<std::string> vexa_camera::range(std::string_view name, vexa_range dialect) const {
  const vexa_command_row* row = find(name);
  if (row == nullptr || row->range == vexa_range::none) return std::nullopt;
  if (row->range == vexa_range::percent && dialect != vexa_range::percent) return std::nullopt;
  std::string reply(name);
  reply += dialect == vexa_range::question ? " ? " : " ";
  reply.append(number_text(row->min)).append(",").append(number_text(row->max));
  if (row->range != vexa_range::percent && dialect == vexa_range::percent)
    reply.append(",").append(number_text(row->step)).append(",").append(row->value);
  return reply;
}

// A part of the line map: the offset of its first cell, then runs of a count and a letter
// ("2D2S1R"), a missing or zero count standing for one cell.
void vexa_camera::take_map_part(std::string_view part) {
  const size_t comma = part.find(',');
  const std::optional<int32_t> offset = read_number<int32_t>(part.substr(0, comma));
  if (!offset.has_value() || *offset < 0 || comma == std::string_view::npos) return;
  if (m_lineMap.empty()) m_lineMap.assign(static_cast<size_t>(std::max(m_model.height, 0)), 'D');
  size_t cell = static_cast<size_t>(*offset);
  int32_t count = 0;
  for (const char each : part.substr(comma + 1)) {
    if (std::isdigit(static_cast<unsigned char>(each)) != 0) {
      count = count * 10 + (each - '0');
      continue;
    }
    for (int32_t n = 0; n < std::max(count, 1) && cell < m_lineMap.size(); ++n) m_lineMap[cell++] = each;
    count = 0;
  }
}

std::vector<int32_t> vexa_camera::mapped_lines() const {
  std::lock_guard held(m_lock);
  std::vector<int32_t> lines;
  for (size_t line = 0; line < m_lineMap.size(); ++line)
    if (m_lineMap[line] == 'S' || m_lineMap[line] == 'R') lines.push_back(static_cast<int32_t>(line));
  return lines;
}

void vexa_camera::start_calibration(std::string_view name) {
  for (const calibration_status& each : k_calibrations)
    if (name == each.start) m_calibrating[std::string(each.status)] = k_calibration_queries;
}

// The map covers the sensor that "CAI H" and "CAI V" report; a command it cannot take is refused.
bool vexa_camera::take_extraction(std::string_view name, std::string_view value) {
  if (!vexa_extraction::is_extraction_command(name)) return true;
  if (!m_extraction.has_value()) {
    const auto number = [&](std::string_view of) {
      const auto found = m_values.find(of);
      return found == m_values.end() ? std::nullopt : read_number<int32_t>(found->second);
    };
    m_extraction.emplace(number("CAI H").value_or(0), number("CAI V").value_or(0));
  }
  return m_extraction->take(name, value);
}

std::optional<vexa_extraction> vexa_camera::extraction() const {
  std::lock_guard held(m_lock);
  if (letter_of("DXO") != 'O') return std::nullopt;
  return m_extraction.value_or(vexa_extraction(0, 0));
}

std::optional<std::string> vexa_camera::set(std::string_view line) {
  std::string_view name = name_of(line);
  // "WBL L" sets the letter of "WBL", while "WBL L,8" sets "WBL L".
  if (name.size() > k_three_letters && line.size() == name.size() && find(line.substr(0, k_three_letters)) != nullptr)
    name = line.substr(0, k_three_letters);
  const vexa_command_row* row = find(name);
  if (row == nullptr || row->readOnly) return std::nullopt;
  std::string_view rest = line.substr(name.size());
  const std::string_view suffix = suffix_of(rest);
  rest.remove_suffix(suffix.size());
  if (row->kind == vexa_value::parameterless) {
    if (!rest.empty() || !take_extraction(name, rest)) return std::nullopt;
    return std::string(line);
  }
  if (row->kind == vexa_value::optional_text && rest.empty()) {
    start_calibration(name);
    return std::string(line);
  }
  if (rest.empty() || (rest.front() != ' ' && rest.front() != ',')) return std::nullopt;
  const std::string_view value = rest.substr(1);
  if (!takes_value(*row, value) || !take_extraction(name, value)) return std::nullopt;
  m_values[std::string(name) + std::string(suffix)] = std::string(value);
  // What the camera was told replaces the replies it was given.
  m_sequences.erase(std::string(name) + std::string(suffix));
  if (const auto given = m_sequences.find(name); given != m_sequences.end()) m_sequences.erase(given);
  if (name == "MBS") take_map_part(value);
  start_calibration(name);
  return std::string(line);
}

}  // namespace zyra::sim
