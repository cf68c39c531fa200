#include "specialline/dictionary_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "viewcore/property.h"

namespace zyra {
namespace {

constexpr dictionary_register k_common_registers[] = {
    {0x0005, 1}, {0x0006, 1}, {0x0008, 1}, {0x0009, 1}, {0x000A, 1}, {0x000B, 1}, {0x0018, 1}, {0x0019, 1}, {0x001B, 1},
    {0x001C, 1}, {0x001F, 1}, {0x0020, 2}, {0x002E, 1}, {0x002F, 1}, {0x0040, 2}, {0x0050, 2}, {0x0060, 1}};

// Every model starts in exposure-by-count mode, trigger polarity POSITIVE, no external trigger, no
// vertical sub-array, 12-bit pixels, gain register select 1 and the full height.
constexpr register_write k_common_start[] = {
    {d43reg::trigger_polarity, 0}, {d43reg::external_trigger, 0}, {d43reg::vertical_subarray, 0},
    {d43reg::pixel_depth, 2},      {d43reg::start_zero_a, 0},     {d43reg::global_exposure, 0},
    {d43reg::gain_select, 1},      {d43reg::subarray_start, 0},   {d43reg::subarray_lines, k_d43_sensor_size}};

constexpr std::size_t k_command_room = 32;
constexpr int32_t k_byte_bits = 8;
constexpr int32_t k_byte_mask = 0xFF;
constexpr int32_t k_word_max = 0xFFFF;

// The reply that carries a register's value.
constexpr std::string_view k_value_reply = "AR";
// A reply that begins with this is a refusal.
constexpr char k_error_reply = 'x';

// Readout speeds of the host and the camera's codes for them.
constexpr int32_t k_speed_lowest = 1;
constexpr int32_t k_speed_highest = 3;
constexpr int32_t k_speed_codes = 3;

// Binning codes of register 001F.
constexpr int32_t k_binning_code_none = 0;
constexpr int32_t k_binning_code_two = 9;
constexpr int32_t k_binning_code_four = 11;

register_entry make_entry(char kind, const dictionary_register& reg) {
  register_entry entry{.width = reg.width};
  std::snprintf(entry.name.data(), entry.name.size(), "%cR%04X", kind, static_cast<unsigned>(reg.number));
  return entry;
}

uint16_t entry_number(const register_entry& entry) {
  uint16_t number = 0;
  const std::string_view name = entry.name_text();
  std::from_chars(name.data() + 2, name.data() + name.size(), number, 16);
  return number;
}

// The model's own entries follow the common ones and stand for the register when both have it.
template <typename Entries>
auto find_entry(Entries& entries, uint16_t number) -> decltype(&entries.front()) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (entry_number(*it) == number) return &*it;
  return nullptr;
}

bool fits_width(int32_t value, int32_t width) { return value >= 0 && value <= (width == 1 ? k_byte_mask : k_word_max); }

// The command text of a transaction, or none for an entry that cannot be sent.
std::optional<std::string> command_for(const register_entry& entry, int32_t value) {
  const std::string_view name = entry.name_text();
  std::array<char, k_command_room> text{};
  int n = -1;
  if (name.starts_with("sR") && (entry.width == 1 || entry.width == 2) && fits_width(value, entry.width)) {
    n = entry.width == 1 ? std::snprintf(text.data(), text.size(), "i%s%02X", entry.name.data(), value)
                         : std::snprintf(text.data(), text.size(), "i%s%02X%02X", entry.name.data(),
                                         value & k_byte_mask, (value >> k_byte_bits) & k_byte_mask);
  } else if (name.starts_with("gR") && entry.width == 1) {
    n = std::snprintf(text.data(), text.size(), "i%s", entry.name.data());
  } else if (name.starts_with("gR") && entry.width == 2) {
    n = std::snprintf(text.data(), text.size(), "i%s%d", entry.name.data(), entry.width);
  } else if (name.starts_with("CS")) {
    n = std::snprintf(text.data(), text.size(), "i%s", entry.name.data());
  }
  if (n < 0) return std::nullopt;
  return std::string(text.data(), static_cast<std::size_t>(n));
}

// The hexadecimal number after "AR"; none without a digit.
std::optional<uint32_t> value_reply(std::string_view reply) {
  std::string_view digits = reply.substr(k_value_reply.size());
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

int32_t byte_swapped(uint32_t v) {
  return static_cast<int32_t>((v & k_byte_mask) * (k_byte_mask + 1) + ((v >> k_byte_bits) & k_byte_mask));
}

}  // namespace

COMMANDS_Z50191::COMMANDS_Z50191(const dictionary_model& model) : m_model(&model) {
  const auto add = [this](const dictionary_register& reg) {
    if (reg.sides.has(entry_side::set)) m_setEntries.push_back(make_entry('s', reg));
    if (reg.sides.has(entry_side::get)) m_getEntries.push_back(make_entry('g', reg));
  };
  for (const dictionary_register& reg : k_common_registers) add(reg);
  for (const dictionary_register& reg : model.registers) add(reg);
}

register_entry* COMMANDS_Z50191::set_entry(uint16_t number) { return find_entry(m_setEntries, number); }
register_entry* COMMANDS_Z50191::get_entry(uint16_t number) { return find_entry(m_getEntries, number); }

int32_t COMMANDS_Z50191::written(uint16_t number) const {
  const register_entry* entry = find_entry(m_setEntries, number);
  return entry != nullptr ? entry->value : 0;
}

bool COMMANDS_Z50191::commands_register_transaction(register_entry& entry, int32_t value) {
  const std::optional<std::string> command = command_for(entry, value);
  if (!command) return false;
  m_lastOk = 0;
  if (!m_sendRecv) return false;
  std::array<char, k_command_room> reply{};
  const int32_t length = m_sendRecv(*command, reply);
  if (length <= 0 || reply[0] == k_error_reply) return false;
  const std::string_view line(reply.data(), static_cast<std::size_t>(std::min<int32_t>(length, k_command_room - 1)));
  if (line.starts_with(k_value_reply)) {
    const std::optional<uint32_t> read = value_reply(line);
    if (!read) return false;
    entry.value = entry.width == 2 ? byte_swapped(*read) : static_cast<int32_t>(*read);
  } else {
    entry.value = value;
  }
  m_lastOk = 1;
  return true;
}

bool COMMANDS_Z50191::write(uint16_t number, int32_t value) {
  register_entry* entry = set_entry(number);
  return entry != nullptr && commands_register_transaction(*entry, value);
}

std::optional<int32_t> COMMANDS_Z50191::read(uint16_t number) {
  register_entry* entry = get_entry(number);
  if (entry == nullptr || !commands_register_transaction(*entry, 0)) return std::nullopt;
  return entry->value;
}

result COMMANDS_Z50191::write_sequence(std::initializer_list<register_write> writes) {
  for (const register_write& w : writes)
    if (!write(w.number, w.value)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

// ---- region and format

camera_region COMMANDS_Z50191::get_region() const {
  camera_region region{.x = 0, .y = 0, .width = k_d43_sensor_size, .height = k_d43_sensor_size};
  if (written(d43reg::vertical_subarray) != 0) {
    region.y = written(d43reg::subarray_start);
    region.height = written(d43reg::subarray_lines);
  }
  return region;
}

subarraylimits COMMANDS_Z50191::get_region_limits() const {
  subarraylimits limits{};
  limits.v_position = {.min = 0, .max = k_d43_sensor_size - k_d43_line_step, .step = k_d43_line_step};
  limits.h_size = {.min = k_d43_sensor_size, .max = k_d43_sensor_size, .step = 0};
  limits.v_size = {.min = k_d43_line_step, .max = k_d43_sensor_size, .step = k_d43_line_step};
  return limits;
}

imageformat COMMANDS_Z50191::get_pixelformat() const {
  const uint32_t bits = written(d43reg::pixel_depth) != 0 ? pixelcode::mono12 : pixelcode::mono8;
  const bool twoTaps = !has(d43_feature::format_by_line_time) || written(d43reg::line_time_select) == 1;
  return {.flags = 0, .code = (twoTaps ? pixelcode::taps_2 : pixelcode::taps_4) | bits};
}

// ---- exposure

exposure_timing COMMANDS_Z50191::get_timing() const {
  return timing_of(pick_timing_row(m_model->timing, get_speed_code()), written(d43reg::line_time_select) != 0);
}

double COMMANDS_Z50191::get_exposure() const {
  const exposure_words words{.high = written(m_model->countHighRegister), .low = written(m_model->countLowRegister)};
  return time_of_words(get_timing(), m_model->counts, words);
}

exposure_words COMMANDS_Z50191::split_exposure(double seconds) const {
  return split_count(get_timing(), m_model->counts, seconds);
}

result COMMANDS_Z50191::round_exposure(double& seconds, int32_t option) const {
  if (!in_count_mode()) {
    const bool doubled = written(d43reg::line_time_select) != 0;
    const bool inside = round_to_preset(doubled ? m_model->presetsDoubled : m_model->presets, seconds, option);
    return inside ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
  }
  const exposure_timing timing = get_timing();
  int32_t count = 0;
  const bool inside = round_count(timing, m_model->counts, seconds, option, count);
  seconds = count * timing.unit + timing.offset;
  return inside ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
}

result COMMANDS_Z50191::set_exposure(double seconds) {
  if (!std::isfinite(seconds)) return ZYRAERR_INVALIDVALUE;
  const exposure_words words = split_exposure(seconds);
  if (words.high == written(m_model->countHighRegister) && words.low == written(m_model->countLowRegister))
    return ZYRA_OK;
  if (!write(m_model->countHighRegister, words.high) || !write(m_model->countLowRegister, words.low))
    return ZYRAERR_INVALIDVALUE;
  return ZYRA_OK;
}

// ---- contrast gain

uint16_t COMMANDS_Z50191::gain_register(bool forWrite) const {
  const int32_t select = written(d43reg::gain_select);
  const auto by_select = [&] {
    if (select == 1) return d43reg::gain_b;
    if (forWrite) return select == 0 ? d43reg::gain_a : d43reg::gain_c;
    return select == 2 ? d43reg::gain_c : d43reg::gain_a;
  };
  switch (m_model->gain) {
    case gain_rule::single_register:
      return d43reg::gain_a;
    case gain_rule::by_select:
      return by_select();
    case gain_rule::by_speed_and_select:
      if (get_speed_code() == 1) {
        const bool second = forWrite ? select != 0 : select == 1;
        return second ? d43reg::gain_speed1_b : d43reg::gain_speed1_a;
      }
      if (get_speed_code() == 2) return d43reg::gain_speed2;
      return by_select();
    case gain_rule::select_read_first:
      return select == 1 ? d43reg::gain_10c_b : d43reg::gain_10c_a;
  }
  return d43reg::gain_a;
}

int32_t COMMANDS_Z50191::get_gain_code() const { return written(gain_register(false)); }

bool COMMANDS_Z50191::set_gain(double gain) {
  if (!std::isfinite(gain)) return false;
  const auto code = static_cast<int32_t>(std::lround((gain - get_gain_min()) / m_model->gainPerCode));
  if (m_model->gain == gain_rule::select_read_first) {
    // This camera may have changed its gain select itself: ask it before choosing the register.
    static_cast<void>(read(d43reg::gain_select));
    if (register_entry* selected = set_entry(d43reg::gain_select); selected != nullptr)
      selected->value = get_entry(d43reg::gain_select)->value;
  }
  return write(gain_register(true), code);
}

// ---- readout speed

int32_t COMMANDS_Z50191::get_speed_code() const {
  return has(d43_feature::readout_speed) ? written(d43reg::readout_speed) : 0;
}

result COMMANDS_Z50191::set_speed_code(int32_t code) {
  if (!has(d43_feature::readout_speed)) return ZYRAERR_NOTWRITABLE;
  if (code < 0 || code >= k_speed_codes) return ZYRAERR_OUTOFRANGE;
  return write(d43reg::readout_speed, code) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result COMMANDS_Z50191::set_readout_speed(int32_t speed) {
  if (!has(d43_feature::readout_speed)) return ZYRAERR_NOTSUPPORT;
  const int32_t code = (speed >= k_speed_lowest + 1 && speed <= k_speed_highest) ? speed - k_speed_lowest : 0;
  ZYRA_TRY(set_speed_code(code));
  return ZYRA_OK;
}

result COMMANDS_Z50191::get_readout_speed_attr(uint32_t& attribute) const {
  if (!has(d43_feature::readout_speed)) return ZYRAERR_NOTSUPPORT;
  attribute = (prop_attr::readable | prop_attr::writable | prop_attr::ready_access).value();
  return ZYRA_OK;
}

result COMMANDS_Z50191::get_readout_speed_range(int32_t& min, int32_t& max, int32_t& step) const {
  if (!has(d43_feature::readout_speed)) return ZYRAERR_NOTSUPPORT;
  min = k_speed_lowest;
  max = k_speed_highest;
  step = 1;
  return ZYRA_OK;
}

result COMMANDS_Z50191::get_readout_speed(bool wanted, int32_t& speed) const {
  if (!has(d43_feature::readout_speed)) return ZYRAERR_NOTSUPPORT;
  if (!wanted) return ZYRA_OK;
  const int32_t code = get_speed_code();
  if (code < 0 || code >= k_speed_codes) return ZYRAERR_NOTSUPPORT;
  speed = code + k_speed_lowest;
  return ZYRA_OK;
}

// ---- trigger

int32_t COMMANDS_Z50191::get_trigger_source() const {
  return (m_triggerSource == k_source_software || m_triggerSource == k_source_external) ? m_triggerSource
                                                                                        : k_source_internal;
}

int32_t COMMANDS_Z50191::get_trigger_mode() const {
  return (has(d43_feature::trigger_enable) && m_triggerMode == k_mode_start) ? k_mode_start : k_mode_normal;
}

int32_t COMMANDS_Z50191::get_trigger_active() const {
  return written(m_model->triggerKindRegister) == k_kind_level ? k_active_level : k_active_edge;
}

// The trigger kind for the active edge or level that the kind register already holds; a camera that
// comes from internal trigger gets EDGE.
int32_t COMMANDS_Z50191::kind_for_active() const {
  return get_trigger_active() == k_active_edge ? k_kind_edge : k_kind_level;
}

result COMMANDS_Z50191::set_trigger_source(int32_t source) {
  if (source != k_source_internal && source != k_source_software && source != k_source_external) return ZYRA_OK;
  const int32_t external = source == k_source_external ? 1 : 0;
  const uint16_t kind = m_model->triggerKindRegister;
  result sent = ZYRA_OK;
  if (!has(d43_feature::trigger_enable)) {
    if (source == k_source_internal) {
      sent =
          write_sequence({{d43reg::external_trigger, external}, {kind, k_kind_reset_10c}, {kind, k_kind_internal_10c}});
    } else if (source == k_source_software) {
      sent = write_sequence({{d43reg::external_trigger, external}, {kind, k_kind_internal_10c}});
    } else {
      sent = write_sequence({{d43reg::external_trigger, external}, {kind, kind_for_active()}});
    }
  } else {
    const int32_t enable = get_trigger_mode() == k_mode_normal ? 1 : 0;
    if (source == k_source_internal) {
      sent =
          write_sequence({{d43reg::external_trigger, external}, {kind, k_kind_internal}, {d43reg::trigger_enable, 0}});
    } else if (source == k_source_software) {
      sent = write_sequence(
          {{d43reg::external_trigger, external}, {kind, k_kind_internal}, {d43reg::trigger_enable, enable}});
    } else if (get_trigger_mode() == k_mode_normal) {
      sent = write_sequence(
          {{d43reg::external_trigger, external}, {kind, kind_for_active()}, {d43reg::trigger_enable, enable}});
    } else {
      sent = write_sequence({{d43reg::external_trigger, external}, {d43reg::trigger_enable, enable}});
    }
  }
  ZYRA_TRY(sent);
  m_triggerSource = source;
  return ZYRA_OK;
}

result COMMANDS_Z50191::set_trigger_mode(int32_t mode) {
  if (!has(d43_feature::trigger_enable)) {
    if (mode != k_mode_normal) return ZYRAERR_CAMERAWRITEFAIL;
    m_triggerMode = k_mode_normal;
    return ZYRA_OK;
  }
  const uint16_t kind = m_model->triggerKindRegister;
  result sent = ZYRA_OK;
  if (mode == k_mode_start || get_trigger_source() == k_source_internal) {
    sent = write_sequence({{kind, k_kind_internal}, {d43reg::trigger_enable, 0}});
  } else if (get_trigger_source() == k_source_software) {
    sent = write_sequence({{kind, k_kind_internal}, {d43reg::trigger_enable, 1}});
  } else {
    sent = write_sequence({{kind, kind_for_active()}});
  }
  ZYRA_TRY(sent);
  m_triggerMode = mode == k_mode_start ? k_mode_start : k_mode_normal;
  return ZYRA_OK;
}

result COMMANDS_Z50191::set_trigger_active(int32_t active) {
  if (written(d43reg::external_trigger) != 1) return ZYRA_OK;
  const int32_t kind = active == k_active_edge ? k_kind_edge : k_kind_level;
  return write_sequence({{m_model->triggerKindRegister, kind}});
}

// ---- geometry and acquisition

std::array<bool, 4> COMMANDS_Z50191::get_subarray_caps() const {
  return {true, has(d43_feature::horizontal_position), true, true};
}

result COMMANDS_Z50191::set_binning(int32_t binning) {
  if (!has(d43_feature::binning_register)) return ZYRAERR_NOTSUPPORT;
  constexpr int32_t k_two = 2;
  constexpr int32_t k_four = 4;
  const int32_t code = binning == k_two    ? k_binning_code_two
                       : binning == k_four ? k_binning_code_four
                                           : k_binning_code_none;
  return write(d43reg::binning, code) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDVALUE};
}

bool COMMANDS_Z50191::is_acquiring() const {
  return has(d43_feature::acquisition_register) && written(d43reg::acquisition) == 1;
}

result COMMANDS_Z50191::start_acquisition() {
  if (!has(d43_feature::acquisition_register)) return ZYRA_OK;
  return write(d43reg::acquisition, 1) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

void COMMANDS_Z50191::stop_acquisition() {
  if (has(d43_feature::acquisition_register)) static_cast<void>(write(d43reg::acquisition, 0));
}

bool COMMANDS_Z50191::init_registers() {
  bool last = false;
  for (const register_write& w : k_common_start) last = write(w.number, w.value);
  for (const register_write& w : m_model->startWrites) last = write(w.number, w.value);
  return last;
}

}  // namespace zyra
