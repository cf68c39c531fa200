/*
 * Plays the camera's end of a serial line in memory. A command line is logged, checked against the
 * fault plan and, if no fault is due, parsed against one table of named settings that the
 * constructor fills from the chip's row. An accepted set stores its text there, and queries,
 * acquiring() and frame() read the same table, so a change counts at once. The public methods take
 * the one mutex, while reply_to() and number() rely on their caller holding it.
 */
#include "sim/cameras/special_sensor_camera.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace zyra::sim {
namespace {

constexpr std::string_view k_probe = "?CAI T";
constexpr std::string_view k_model = "CMOS-AIS-001";
constexpr std::string_view k_refusal = "E1";

// A row with offset = false gets no CEO setting, so "?CEO", "%CEO" and a set of it are all
// refused.
constexpr std::array<sensor_camera_model, 5> k_models{{
    {.chip = "V50216", .width = 672, .height = 512},
    {.chip = "V50217", .width = 324, .height = 244},
    {.chip = "V50218", .width = 664, .height = 499},
    {.chip = "V50219", .width = 32, .height = 32, .offset = false},
    {.chip = "V50299", .width = 64, .height = 64},  // a chip the camera reports but no driver knows
}};

std::optional<double> read_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12x" stops at the x and gives no value, as does an empty
  // text.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drops the fraction, so 5000000.0 becomes "5000000" and not "5000000.000000".
std::string whole(double value) { return std::to_string(static_cast<int64_t>(value)); }

}  // namespace

std::span<const sensor_camera_model> sensor_camera_models() { return k_models; }

// The match is exact. The pointer leads into the static table, so it stays valid; null means an
// unknown chip.
const sensor_camera_model* find_sensor_camera_model(std::string_view chip) {
  for (const sensor_camera_model& row : k_models)
    if (row.chip == chip) return &row;
  return nullptr;
}

// The model is kept by reference and must outlive the camera, as the rows of k_models do.
special_sensor_camera::special_sensor_camera(const sensor_camera_model& model) : m_model(model) {
  const auto ranged = [this](std::string_view name, double value, double min, double max) {
    // The letters stay empty here, which is how reply_to() tells a numeric setting from a letter
    // one.
    m_settings[std::string(name)] = {.value = whole(value), .min = min, .max = max};
  };
  const auto letters = [this](std::string_view name, std::string_view allowed) {
    // The first allowed letter is the start value: "SI" starts ACT at S, so the camera is not
    // acquiring until "ACT I".
    m_settings[std::string(name)] = {.value = std::string(1, allowed.front()), .letters = std::string(allowed)};
  };
  m_settings["VER"] = {.value = "2.01"};
  m_settings["CHP"] = {.value = std::string(model.chip)};
  ranged("ADS", 12, 10, 12);
  ranged("SSP", 0, 0, 7);
  ranged("CLK", 5000000, 5000000, 30000000);
  ranged("SPX", 1, 1, 1);
  ranged("CEG", 0, 0, 63);
  if (model.offset) ranged("CEO", 0, 0, 255);
  // Offsets count from 0: a sensor 672 wide takes SHO 0 to 671 and SHW 1 to 672.
  ranged("SHO", 0, 0, model.width - 1);
  ranged("SHW", model.width, 1, model.width);
  ranged("SVO", 0, 0, model.height - 1);
  ranged("SVW", model.height, 1, model.height);
  // The times are stored as text directly, since whole() would cut 0.01 to "0".
  m_settings["AET"] = {.value = "0.010000", .min = 4e-6, .max = 5.419756};
  m_settings["RAT"] = {.value = "0.010000", .min = 4e-6, .max = 5.419756};
  letters("ACT", "SI");
  letters("SMD", "NA");
  letters("AMD", "NE");
  letters("EMD", "EL");
  letters("ASH", "GR");
  letters("ATP", "NP");
}

void special_sensor_camera::inject(int32_t n, sensor_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject(n, fault);
}
void special_sensor_camera::inject_on(std::string_view prefix, sensor_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_on(prefix, fault);
}

void special_sensor_camera::inject_always(sensor_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_always(fault);
}

serial_answer special_sensor_camera::answer(std::string_view line) {
  std::lock_guard held(m_lock);
  m_log.emplace_back(line);
  // A planned fault returns before reply_to() runs, so a set that meets one is logged but changes
  // no setting.
  switch (m_faults.next(line)) {
    case sensor_camera_fault::silence:
      return {.failure = k_line_read_failure};
    case sensor_camera_fault::refused:
      return {.reply = std::string(k_refusal) + "\r"};
    case sensor_camera_fault::none:
      break;
  }
  return {.reply = reply_to(line) + "\r"};
}

std::string special_sensor_camera::reply_to(std::string_view line) {
  // Compared before the general query, because "CAI T" is not in the table and would be refused
  // there.
  if (line == k_probe) return std::string("CAI T ").append(k_model);
  if (line.starts_with('?')) {
    const auto it = m_settings.find(line.substr(1));
    if (it == m_settings.end()) return std::string(k_refusal);
    return std::string(line.substr(1)).append(1, ' ').append(it->second.value);
  }
  if (line.starts_with('%')) {
    const std::string_view name = line.substr(1);
    const auto it = m_settings.find(name);
    // A letter setting has no minimum and maximum to report.
    if (it == m_settings.end() || !it->second.letters.empty()) return std::string(k_refusal);
    // Only the two times have limits with fractions: whole() would answer "0" for 4e-6, while
    // std::to_string gives "0.000004".
    const bool real = name == "AET" || name == "RAT";
    const std::string min = real ? std::to_string(it->second.min) : whole(it->second.min);
    const std::string max = real ? std::to_string(it->second.max) : whole(it->second.max);
    std::string reply(1, '%');
    reply.append(name).append(1, ' ').append(min).append(1, ',').append(max);
    return reply;
  }
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::string(k_refusal);
  const std::string_view name = line.substr(0, blank);
  const std::string_view text = line.substr(blank + 1);
  const auto it = m_settings.find(name);
  if (it == m_settings.end() || name == "VER" || name == "CHP") return std::string(k_refusal);
  setting& s = it->second;
  if (!s.letters.empty()) {
    if (text.size() != 1 || s.letters.find(text.front()) == std::string::npos) return std::string(k_refusal);
  } else {
    const std::optional<double> value = read_number(text);
    // The margin lets a number pass that misses a limit only by rounding, such as 5.4197560001
    // against 5.419756.
    if (!value || *value < s.min - 1e-9 || *value > s.max + 1e-9) return std::string(k_refusal);
  }
  // The text is kept as sent, so "AET 0.02" reads back as "AET 0.02" and is not padded to six
  // decimals.
  s.value = std::string(text);
  // AET carries RAT along, but a set of RAT leaves AET alone. To hold different values, AET has to
  // be sent first.
  if (name == "AET") m_settings["RAT"].value = s.value;
  return std::string(name).append(1, ' ').append(s.value);
}

std::optional<std::string> special_sensor_camera::value(std::string_view name) const {
  std::lock_guard held(m_lock);
  const auto it = m_settings.find(name);
  return it == m_settings.end() ? std::nullopt : std::optional<std::string>(it->second.value);
}

std::vector<std::string> special_sensor_camera::log() const {
  std::lock_guard held(m_lock);
  return m_log;
}

// Does not lock: frame() calls it with the mutex held, and that mutex is not recursive. A missing
// name gives 0, and atoi stops at a decimal point, so "32.5" counts as 32.
int32_t special_sensor_camera::number(std::string_view name) const {
  const auto it = m_settings.find(name);
  return it == m_settings.end() ? 0 : std::atoi(it->second.value.c_str());
}

bool special_sensor_camera::acquiring() const {
  std::lock_guard held(m_lock);
  // ACT is in the table from construction and nothing erases a setting, so the lookup needs no
  // check.
  return m_settings.find("ACT")->second.value == "I";
}

sensor_camera_frame special_sensor_camera::frame() const {
  std::lock_guard held(m_lock);
  // SMD starts at N, so a region set earlier is kept but has no effect until "SMD A".
  if (m_settings.find("SMD")->second.value != "A") return {.width = m_model.width, .height = m_model.height};
  return {.x = number("SHO"), .y = number("SVO"), .width = number("SHW"), .height = number("SVW")};
}

}  // namespace zyra::sim
