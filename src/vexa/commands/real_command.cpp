#include "vexa/commands/real_command.h"

#include <cmath>

#include "vexa/commands/time_text.h"

namespace zyra {

namespace {

constexpr double k_range_tolerance = 1e-10;
constexpr double k_micro = 1e-6;

bool is_list_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

std::string time_set_text(std::string_view name, double seconds, int32_t digits, std::string_view suffix) {
  std::string text(name);
  text += ' ';
  text += time_text(seconds, digits);
  text += suffix;
  return text;
}

std::string real_text(std::string_view name, double value, std::string_view suffix) {
  std::string text(name);
  text += ' ';
  append_fixed6(text, value);
  text += suffix;
  return text;
}

}  // namespace

std::string time_text(double seconds, int32_t digits) {
  return digits < 0 ? format_fixed(seconds, -digits) : format_time(seconds);
}

cmd_real::cmd_real(std::string_view name, flags<prop_group> groups, std::string_view suffix)
    : cmd_real(name, groups, suffix, command_kind::real) {}

cmd_real::cmd_real(std::string_view name, flags<prop_group> groups, std::string_view suffix, command_kind kind)
    : command(name, suffix, kind, groups) {}

std::string cmd_real::format_set() const { return real_text(name(), m_current, m_suffix); }

std::string cmd_real::format_setvalue(double value) const { return real_text(name(), value, m_suffix); }

std::optional<std::string> cmd_real::format_setdefault() const { return format_setvalue(m_default); }

double cmd_real::round_to_step(double value) const {
  if (!m_options.has(cmd_option::round_to_step) || !(m_step > 0)) return value;
  double magnitude = std::floor((m_step * 5 / 10 + std::fabs(value)) / m_step) * m_step;
  return value < 0 ? -magnitude : magnitude;
}

result cmd_real::read_number(std::string_view reply, double& value) const {
  ZYRA_TRY(check_replyhead(reply));
  reply_cursor cursor = value_cursor(reply);
  if (!cursor.skip_one()) return ZYRAERR_WRONGHANDSHAKE;
  std::optional<double> number = cursor.read_real();
  if (!number) return ZYRAERR_WRONGHANDSHAKE;
  value = round_to_step(*number);
  return ZYRA_OK;
}

result cmd_real::read_time(std::string_view reply, double& seconds) const {
  ZYRA_TRY(check_replyhead(reply));
  std::optional<reply_cursor> cursor = value_start(reply);
  std::optional<double> time = cursor ? parse_time(*cursor) : std::nullopt;
  if (!time) return ZYRAERR_WRONGHANDSHAKE;
  seconds = *time;
  return ZYRA_OK;
}

result cmd_real::parse_value(std::string_view reply) {
  double value = 0;
  ZYRA_TRY(read_number(reply, value));
  store_value(value);
  return ZYRA_OK;
}

result cmd_real::parse_rangereply(reply_cursor& cursor) {
  ZYRA_TRY(command::parse_rangereply(cursor));
  if (m_dialect == range_dialect::percent_four) {
    double* fields[4] = {&m_min, &m_max, &m_step, &m_default};
    double numbers[4] = {};
    int count = 0;
    while (count < 4) {
      while (is_list_separator(cursor.peek())) cursor.advance(1);
      std::optional<double> number = cursor.read_real();
      if (!number) break;
      numbers[count++] = *number;
    }
    if (count < 2) return ZYRAERR_WRONGHANDSHAKE;
    for (int i = 0; i < count; ++i) *fields[i] = numbers[i];
    return ZYRA_OK;
  }
  // "a,b": a range in either order. Without this form the reply is accepted and nothing changes.
  reply_cursor form = cursor;
  std::optional<double> first = form.read_real();
  if (!first || form.peek() != ',') return ZYRA_OK;
  form.advance(1);
  std::optional<double> second = form.read_real();
  if (!second) return ZYRA_OK;
  m_min = std::fmin(*first, *second);
  m_max = std::fmax(*first, *second);
  return ZYRA_OK;
}

bool cmd_real::needs_send(double value) { return must_send() || value != get_value(); }

double cmd_real::raise_to_grid(double value) const {
  if (!(m_step > 0)) return value;
  return std::ceil(value / m_step - k_range_tolerance) * m_step;
}

void cmd_real::set_default(double value) {
  m_default = raise_to_grid(value);
  m_options.set(cmd_option::fixed_default);
}

void cmd_real::set_range(double min, double max, double step) {
  m_min = min;
  m_max = max;
  m_step = step;
  set_supported();
}

bool cmd_real::is_in_range(double value) const {
  return m_min <= value + k_range_tolerance && m_max >= value - k_range_tolerance;
}

cmd_real_ch::cmd_real_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base)
    : cmd_real(name, groups), m_channels(suffix_base) {}

void cmd_real_ch::store_value(double value) {
  m_channels.write_selected([value](entry& e) { e.current = value; });
  m_current = value;
}

void cmd_real_ch::set_default(double value) {
  double raised = raise_to_grid(value);
  if (raised == 0) raised = 0.0;  // never a negative zero
  m_channels.write_selected([raised](entry& e) { e.initial = raised; });
  m_options.set(cmd_option::fixed_default);
  m_default = raised;
}

bool cmd_real_ch::select_channel(int32_t n) {
  if (!m_channels.select(n, m_suffix)) return false;
  m_current = m_channels.current().current;
  m_default = m_channels.current().initial;
  return true;
}

bool cmd_real_ch::defaults_agree() const {
  return m_channels.defaults_agree([](const entry& e) { return e.initial; });
}

cmd_time::cmd_time(std::string_view name, flags<prop_group> groups, std::string_view suffix)
    : cmd_real(name, groups, suffix) {}

std::string cmd_time::format_with(double seconds) const { return time_set_text(name(), seconds, m_digits, m_suffix); }

std::string cmd_time::format_set() const { return format_with(m_current); }

std::string cmd_time::format_setvalue(double value) const {
  double t = m_defaultMode ? m_default : value;
  return format_with(m_digits < 0 ? t + m_step * k_micro : t);
}

result cmd_time::parse_value(std::string_view reply) {
  double seconds = 0;
  ZYRA_TRY(read_time(reply, seconds));
  if (m_restoreFlag) {
    m_savedValue = m_savedValue < 0 ? m_default : m_current.load();
    m_restoreFlag = false;
  }
  m_current = seconds;
  return ZYRA_OK;
}

bool cmd_time::needs_send(double value) {
  if (m_defaultMode) {
    if (m_savedValue < 0) {
      m_savedValue = m_current.load();
    } else if (!m_restoreFlag) {
      m_savedValue = value;
    }
    if (value != m_default) return false;
  }
  return cmd_real::needs_send(value);
}

double cmd_time::get_value() const { return m_defaultMode ? m_savedValue : m_current; }

void cmd_time::store_value(double value) {
  if (m_defaultMode && !m_restoreFlag) {
    m_savedValue = value;
  } else {
    m_current = value;
  }
}

double cmd_time::set_defaultmode(bool on) {
  m_defaultMode = on;
  if (on) {
    m_restoreFlag = true;
    return m_default;
  }
  return m_savedValue;
}

int32_t cmd_time::set_digits(int32_t digits) {
  int32_t old = m_digits;
  m_digits = digits;
  return old;
}

int32_t cmd_time::take_modeword() {
  int32_t old = m_modeWord;
  m_modeWord = k_significant_digits;
  return old;
}

cmd_time_ch::cmd_time_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base)
    : cmd_real_ch(name, groups, suffix_base) {}

std::string cmd_time_ch::format_setvalue(double value) const {
  return time_set_text(name(), value, m_digits, m_suffix);
}

std::string cmd_time_ch::format_set() const { return format_setvalue(m_current); }

result cmd_time_ch::parse_value(std::string_view reply) {
  double seconds = 0;
  ZYRA_TRY(read_time(reply, seconds));
  store_value(seconds);
  return ZYRA_OK;
}

int32_t cmd_time_ch::set_digits(int32_t digits) {
  int32_t old = m_digits;
  m_digits = digits;
  return old;
}

}  // namespace zyra
