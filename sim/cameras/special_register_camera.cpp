#include "sim/cameras/special_register_camera.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace zyra::sim {
namespace {

constexpr char k_ack = 0x06;
constexpr char k_nak = 0x15;
constexpr uint32_t k_read_flag = 0x8000'0000;
constexpr std::size_t k_read_length = 12;
constexpr std::size_t k_write_length = 20;

constexpr std::string_view k_probe = "?CAI T";
constexpr std::string_view k_version_query = "?VER";

// Addresses the camera answers by itself.
constexpr uint32_t k_serial_text = 0x10000;
constexpr uint32_t k_camera_text = 0x10010;
constexpr uint32_t k_unit_name = 0x10110;
constexpr uint32_t k_text_span = 0x100;  // a text register's chunks lie within this
constexpr uint32_t k_calibration = 0x30100;
constexpr uint32_t k_status = 0x30104;
constexpr uint32_t k_clock_register = 0x30108;
constexpr uint32_t k_components = 0x30208;
constexpr uint32_t k_capture_start = 0x60000;
constexpr uint32_t k_capture_stop = 0x60004;
constexpr uint32_t k_trigger_input = 0x50000;
constexpr uint32_t k_line_trigger = 0x5000C;
constexpr uint32_t k_status_ready = 0x1;

constexpr uint32_t k_mask_busy = 0x40;
constexpr uint32_t k_mask_page = 0x4000;
constexpr uint32_t k_mask_other = 0x3;
constexpr uint32_t k_mask_six = 0x6;
constexpr uint32_t k_mask_unknown = 0x1;

constexpr register_unit k_one_unit[] = {{.name = "LINE-A", .width = 4096}};
constexpr register_unit k_three_units[] = {{.name = "LINE-A", .width = 2048},
                                           {.name = "LINE-B", .width = 2048},
                                           {.name = "LINE-C", .width = 1024, .secondGroup = true}};
constexpr register_unit k_area_unit[] = {{.name = "AREA-A", .width = 1024}};
constexpr register_unit k_second_group_units[] = {{.name = "LINE-S", .width = 1024, .secondGroup = true},
                                                  {.name = "LINE-T", .width = 1024, .secondGroup = true}};

constexpr std::array<register_camera_model, 4> k_models{{
    {.model = "Z50171", .version = "1.00", .serial = "12345678", .units = k_one_unit},
    {.model = "Z50171",
     .version = "1.00",
     .serial = "23456789",
     .units = k_three_units,
     .selectableComponents = true,
     .secondGain = true},
    {.model = "Z50171", .version = "1.00", .serial = "34567890", .units = k_area_unit, .height = 4},
    {.model = "Z50171", .version = "1.00", .serial = "45678901", .units = k_second_group_units},
}};

std::optional<uint32_t> hex(std::string_view digits) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string echo(uint32_t element, uint32_t address, bool lower) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), lower ? "%c%04x%08x" : "%c%04X%08X", k_ack, element, address);
  return text.data();
}

std::string nak(uint32_t mask) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%c%04X%08X%08X", k_nak, 0u, 0u, mask);
  return text.data();
}

// Four characters of a text as the camera sends a chunk: eight hex digits, the first byte first.
std::string chunk_of(const std::string& text, std::size_t from) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = from + i;
    value = (value << 8) | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
  }
  std::array<char, 12> digits{};
  std::snprintf(digits.data(), digits.size(), "%08X", value);
  return digits.data();
}

}  // namespace

std::span<const register_camera_model> register_camera_models() { return k_models; }

const register_camera_model* find_register_camera_model(std::string_view model) {
  for (const register_camera_model& row : k_models)
    if (row.model == model) return &row;
  return nullptr;
}

special_register_camera::special_register_camera(const register_camera_model& model) : m_model(model) {
  int32_t firstUnits = 0;
  int32_t secondUnits = 0;
  int32_t firstWidth = 0;
  int32_t secondWidth = 0;
  for (const register_unit& unit : model.units) {
    (unit.secondGroup ? secondUnits : firstUnits) += 1;
    (unit.secondGroup ? secondWidth : firstWidth) += unit.width;
  }
  const auto set = [this](uint32_t address, uint32_t value) { m_registers[{0, address}] = value; };
  set(0x00000, 0x171);
  set(0x80000, static_cast<uint32_t>(firstWidth));
  set(0x80100, static_cast<uint32_t>(secondWidth));
  set(0x80004, static_cast<uint32_t>(model.height));
  set(0x80104, secondUnits > 0 ? static_cast<uint32_t>(model.height) : 0);
  set(0x80008, static_cast<uint32_t>(firstUnits));
  set(0x80108, static_cast<uint32_t>(secondUnits));
  set(0x8000C, 1);
  set(0x8010C, secondUnits > 0 ? 1 : 0);
  set(0x80010, model.selectableComponents ? 0 : 1);
  set(0x80014, static_cast<uint32_t>(model.periodExceedsExposure));
  set(k_clock_register, k_clock);
  set(0xA0010, 8);       // line averaging up to 8
  set(0xA0014, 4);       // accumulation up to 4
  set(0xA0018, 40);      // 1 us
  set(0xA001C, 400000);  // 10 ms
  set(0xA0020, 20);      // 0.5 us
  set(0xA0024, 0);
  set(0xA0028, 400);      // 10 us
  set(0xA002C, 4000000);  // 100 ms
  set(0x70000, 4000);     // 100 us
  set(0x70004, 40000);    // 1 ms
  set(0x60100, 1);        // no averaging
  set(0x60104, 1);        // no accumulation
  set(0x30200, 0);
  set(0x30204, 0);
  set(0x50000, 0);  // trigger input off
  set(0x50004, 0);
  set(0x50008, 1);
  set(0x5000C, 0);  // line trigger off
  set(0x50010, 0);
  set(0x50014, 0);  // enabled always
  set(0x60000, 0);  // capture start
  set(0x60004, 0);  // capture stop
  set(0x30000, 0);  // settings page
  set(0x30004, 0);  // the page's settings fit
  set(k_calibration, 0);
  set(k_status, 0);
  if (model.selectableComponents) set(k_components, 0);
  m_texts[0] = std::string(model.serial);
  for (std::size_t i = 0; i < model.units.size(); ++i) {
    const auto element = static_cast<uint32_t>(i + 1);
    m_texts[element] = std::string(model.units[i].name);
    m_registers[{element, 0x00008}] = element;
    m_registers[{element, 0x90000}] = 0x9C4;  // 25.00 degrees
    m_registers[{element, 0xA0000}] = 0;
    m_registers[{element, 0xA0004}] = 1023;
    if (model.secondGain) {
      m_registers[{element, 0xA0008}] = 0;
      m_registers[{element, 0xA000C}] = 511;
    }
    m_registers[{element, 0x30300}] = 100;
    if (model.secondGain) m_registers[{element, 0x30304}] = 50;
  }
}

void special_register_camera::inject(int32_t n, register_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject(n, fault);
}
void special_register_camera::inject_on(std::string_view prefix, register_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_on(prefix, fault);
}
void special_register_camera::inject_always(register_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_always(fault);
}

serial_answer special_register_camera::answer(std::string_view line) {
  std::lock_guard held(m_lock);
  m_log.emplace_back(line);
  const register_camera_fault fault = m_faults.next(line);
  switch (fault) {
    case register_camera_fault::silence:
      return {.failure = k_line_read_failure};
    case register_camera_fault::nak_busy:
      return {.reply = nak(k_mask_busy) + "\r"};
    case register_camera_fault::nak_page:
      return {.reply = nak(k_mask_page) + "\r"};
    case register_camera_fault::nak_other:
      return {.reply = nak(k_mask_other) + "\r"};
    case register_camera_fault::nak_six:
      return {.reply = nak(k_mask_six) + "\r"};
    default:
      break;
  }
  std::string reply = reply_to(line);
  if (fault == register_camera_fault::lower_case_echo && reply.size() > 1 && reply.front() == k_ack) {
    std::transform(reply.begin() + 1, reply.end(), reply.begin() + 1,
                   [](char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; });
  }
  if (fault == register_camera_fault::cut_reply && reply.size() > k_read_length + 1) reply.resize(k_read_length + 1);
  return {.reply = reply + "\r"};
}

std::string special_register_camera::reply_to(std::string_view line) {
  if (line == k_probe) return "CAI T " + std::string(m_model.model);
  if (line == k_version_query) return "VER " + std::string(m_model.version);
  if (line.size() != k_read_length && line.size() != k_write_length) return nak(k_mask_unknown);
  const std::optional<uint32_t> element = hex(line.substr(0, 4));
  const std::optional<uint32_t> address = hex(line.substr(4, 8));
  if (!element || !address) return nak(k_mask_unknown);
  if (line.size() == k_read_length) {
    if ((*address & k_read_flag) == 0) return nak(k_mask_unknown);
    return read(*element, *address & ~k_read_flag);
  }
  const std::optional<uint32_t> value = hex(line.substr(12, 8));
  if (!value) return nak(k_mask_unknown);
  // Element 0 of a register every unit has reaches them all.
  const bool everyUnit = *element == 0 && !m_registers.contains({0, *address}) && m_registers.contains({1, *address});
  if (everyUnit) {
    for (std::size_t unit = 1; unit <= m_model.units.size(); ++unit)
      write(static_cast<uint32_t>(unit), *address, *value);
    return echo(*element, *address, false);
  }
  if (!m_registers.contains({*element, *address})) return nak(k_mask_unknown);
  write(*element, *address, *value);
  return echo(*element, *address, false);
}

std::string special_register_camera::read(uint32_t element, uint32_t address) {
  std::string digits;
  if (address >= k_serial_text && address < k_unit_name + k_text_span) {
    const uint32_t base =
        address >= k_unit_name ? k_unit_name : (address >= k_camera_text ? k_camera_text : k_serial_text);
    const uint32_t offset = address - base;
    const std::string text =
        base == k_camera_text ? std::string(m_model.model) : m_texts[base == k_unit_name ? element : 0];
    // The camera hands the chunks out last first: the chunk at offset 0 holds the text's end.
    const uint32_t size = base == k_serial_text ? 16 : 32;
    const uint32_t chunks = size / 8;
    const uint32_t index = chunks - 1 - offset / 4;
    digits = chunk_of(text, index * 4);
  } else {
    // A register the camera does not have is refused.
    const auto known = m_registers.find({element, address});
    if (known == m_registers.end()) return nak(k_mask_unknown);
    uint32_t value = known->second;
    if (address == k_status) {
      if (!m_neverReady) value |= k_status_ready;
      if (m_pendingCalibration != 0 && !m_neverConfirm && --m_pollsLeft <= 0) {
        m_registers[{0, k_status}] |= m_pendingCalibration;
        value |= m_pendingCalibration;
        m_pendingCalibration = 0;
      }
    }
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%08X", value);
    digits = text.data();
  }
  return echo(element, address, false) + digits;
}

void special_register_camera::write(uint32_t element, uint32_t address, uint32_t value) {
  m_registers[{element, address}] = value;
  if (address == k_capture_start) m_capturing = true;
  if (address == k_capture_stop) m_capturing = false;
  if (address == k_calibration && value != 1) {
    m_pendingCalibration = value;
    m_pollsLeft = k_polls_to_confirm;
  }
}

uint32_t special_register_camera::value(uint32_t address, uint32_t element) const {
  std::lock_guard held(m_lock);
  const auto it = m_registers.find({element, address});
  return it == m_registers.end() ? 0 : it->second;
}

void special_register_camera::set_value(uint32_t address, uint32_t value, uint32_t element) {
  std::lock_guard held(m_lock);
  m_registers[{element, address}] = value;
}

std::vector<std::string> special_register_camera::log() const {
  std::lock_guard held(m_lock);
  return m_log;
}

int32_t special_register_camera::line_width() const {
  std::lock_guard held(m_lock);
  const auto get = [this](uint32_t address) {
    const auto it = m_registers.find({0, address});
    return it == m_registers.end() ? 0u : it->second;
  };
  const auto width = static_cast<int32_t>(get(0x80000) + get(0x80100));
  const uint32_t components = get(k_components);
  return (m_model.selectableComponents && (components == 1 || components == 2)) ? width / 2 : width;
}

int32_t special_register_camera::height() const { return m_model.height; }

bool special_register_camera::capturing() const {
  std::lock_guard held(m_lock);
  return m_capturing;
}

bool special_register_camera::external_trigger() const {
  std::lock_guard held(m_lock);
  const auto on = [this](uint32_t address) {
    const auto it = m_registers.find({0, address});
    return it != m_registers.end() && it->second != 0;
  };
  return on(k_trigger_input) && on(k_line_trigger);
}

uint16_t special_register_camera::pixel(int64_t frame, int32_t x, int32_t y) const {
  return static_cast<uint16_t>((frame * 11 + x * 3 + y) & 0xFFFF);
}

}  // namespace zyra::sim
