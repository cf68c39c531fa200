#include "sim/cameras/special_dictionary_camera.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace zyra::sim {
namespace {

constexpr std::string_view k_probe = "?CAI T";
constexpr std::string_view k_set = "isR";
constexpr std::string_view k_get = "igR";
constexpr std::size_t k_number_digits = 4;
constexpr std::size_t k_byte_digits = 2;

constexpr uint16_t k_subarray_on = 0x0008;
constexpr uint16_t k_pixel_depth = 0x000B;
constexpr uint16_t k_binning = 0x001F;
constexpr uint16_t k_temperature = 0x002E;
constexpr uint16_t k_subarray_start = 0x0040;
constexpr uint16_t k_subarray_lines = 0x0050;
constexpr int32_t k_binning_two = 9;
constexpr int32_t k_binning_four = 11;
constexpr int32_t k_room_temperature = 30;

// The two-byte registers every model has, then each model's own.
constexpr uint16_t k_common_wide[] = {0x0020, 0x0040, 0x0050};
constexpr uint16_t k_wide[] = {0x0082, 0x0084, 0x0096, 0x0098, 0x009A, 0x009C, 0x009E, 0x015C, 0x01D8};
constexpr uint16_t k_wide_20c[] = {0x0082, 0x0084, 0x0096, 0x0098, 0x009A, 0x009C, 0x009E};
constexpr uint16_t k_wide_10c[] = {0x0034, 0x0038, 0x0142, 0x014A, 0x014C};

constexpr std::array<dictionary_camera_model, 5> k_models{{
    {.model = "Z50191-10C", .wide = k_wide_10c},
    {.model = "Z50191-20C", .binning = true, .readoutSpeed = true, .wide = k_wide_20c},
    {.model = "Z50191-30C", .binning = true, .wide = k_wide},
    {.model = "Z50191-40C", .binning = true, .wide = k_wide},
    {.model = "Z50201-10C", .wide = k_wide},
}};

std::optional<uint32_t> hex(std::string_view digits) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::span<const dictionary_camera_model> dictionary_camera_models() { return k_models; }

const dictionary_camera_model* find_dictionary_camera_model(std::string_view model) {
  for (const dictionary_camera_model& row : k_models)
    if (row.model == model) return &row;
  return nullptr;
}

special_dictionary_camera::special_dictionary_camera(const dictionary_camera_model& model) : m_model(model) {
  m_registers[k_temperature] = k_room_temperature;
  m_registers[k_subarray_lines] = k_sensor_size;
}

void special_dictionary_camera::inject(int32_t n, dictionary_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject(n, fault);
}
void special_dictionary_camera::inject_on(std::string_view prefix, dictionary_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_on(prefix, fault);
}
void special_dictionary_camera::inject_always(dictionary_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_always(fault);
}

bool special_dictionary_camera::is_wide(uint16_t reg) const {
  return std::ranges::find(k_common_wide, reg) != std::end(k_common_wide) ||
         std::ranges::find(m_model.wide, reg) != m_model.wide.end();
}

serial_answer special_dictionary_camera::answer(std::string_view line) {
  std::lock_guard held(m_lock);
  m_log.emplace_back(line);
  switch (m_faults.next(line)) {
    case dictionary_camera_fault::silence:
      return {.failure = k_line_read_failure};
    case dictionary_camera_fault::refused:
      return {.reply = "x\r"};
    case dictionary_camera_fault::empty_line:
      return {.reply = "\r"};
    case dictionary_camera_fault::none:
      break;
  }
  return {.reply = reply_to(line) + "\r"};
}

std::string special_dictionary_camera::reply_to(std::string_view line) {
  if (line == k_probe) return "CAI T " + std::string(m_model.model);
  const bool set = line.starts_with(k_set);
  if (!set && !line.starts_with(k_get)) return "x";
  const std::optional<uint32_t> number = hex(line.substr(k_set.size(), k_number_digits));
  if (!number || line.size() < k_set.size() + k_number_digits) return "x";
  const auto reg = static_cast<uint16_t>(*number);
  const bool wide = is_wide(reg);
  const std::string_view rest = line.substr(k_set.size() + k_number_digits);
  std::array<char, 8> text{};
  if (set) {
    if (rest.size() != (wide ? 2 * k_byte_digits : k_byte_digits)) return "x";
    const std::optional<uint32_t> low = hex(rest.substr(0, k_byte_digits));
    const std::optional<uint32_t> high = wide ? hex(rest.substr(k_byte_digits)) : std::optional<uint32_t>(0);
    if (!low || !high) return "x";
    m_registers[reg] = static_cast<int32_t>(*low | (*high << 8));
    return "OK";
  }
  if (rest != (wide ? "2" : "")) return "x";
  const int32_t value = m_registers[reg];
  if (wide) {
    std::snprintf(text.data(), text.size(), "%02X%02X", value & 0xFF, (value >> 8) & 0xFF);
  } else {
    std::snprintf(text.data(), text.size(), "%02X", value & 0xFF);
  }
  return "AR" + std::string(text.data());
}

std::optional<int32_t> special_dictionary_camera::value(uint16_t reg) const {
  std::lock_guard held(m_lock);
  const auto it = m_registers.find(reg);
  return it == m_registers.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

void special_dictionary_camera::set_value(uint16_t reg, int32_t value) {
  std::lock_guard held(m_lock);
  m_registers[reg] = value;
}

std::vector<std::string> special_dictionary_camera::log() const {
  std::lock_guard held(m_lock);
  return m_log;
}

dictionary_camera_frame special_dictionary_camera::frame() const {
  std::lock_guard held(m_lock);
  const auto get = [this](uint16_t reg) {
    const auto it = m_registers.find(reg);
    return it == m_registers.end() ? 0 : it->second;
  };
  int32_t binning = 1;
  if (m_model.binning && get(k_binning) == k_binning_two) binning = 2;
  if (m_model.binning && get(k_binning) == k_binning_four) binning = 4;
  dictionary_camera_frame frame{.width = k_sensor_size / binning,
                                .height = k_sensor_size / binning,
                                .firstLine = 0,
                                .bits = get(k_pixel_depth) != 0 ? 12 : 8};
  if (get(k_subarray_on) != 0) {
    frame.firstLine = get(k_subarray_start) / binning;
    frame.height = get(k_subarray_lines) / binning;
  }
  return frame;
}

uint16_t special_dictionary_camera::pixel(int64_t frame, int32_t x, int32_t y) const {
  const dictionary_camera_frame shape = this->frame();
  const int64_t line = shape.firstLine + y;
  return static_cast<uint16_t>((frame * 5 + x + line * 7) & ((1 << shape.bits) - 1));
}

}  // namespace zyra::sim
