// IO lines and timers: selected features, so every per-line or per-timer operation writes the
// selector first. Expanded sources name further sources by a non-zero value, and must read 0 for
// the simple source to count.
#include <bit>

#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Sources of an output line: the expanded value, the simple one (none for expanded kinds) and the
// caps bit.
struct line_source_row {
  int32_t kind;
  // Non-zero selects the source by itself; 0 hands the choice to the simple register.
  uint32_t expanded;
  std::optional<uint32_t> simple;
  // Not computable from the kind: kinds 1 to 4 use bits 0 to 3, kinds 8 to 10 use bits 4 to 6, and
  // kind 15 uses bit 15.
  uint32_t cap;
};
// A row has either a non-zero expanded value and no simple one, or expanded 0 with a simple value.
// The setter, the getter and the caps query all rely on that split, so a new row must keep it.
constexpr std::array<line_source_row, 8> line_sources = {{{1, 1, std::nullopt, 0x1},
                                                          {2, 0, 123, 0x2},
                                                          {3, 0, 106, 0x4},
                                                          {4, 3, std::nullopt, 0x8},
                                                          {8, 0, 64, 0x10},
                                                          {9, 0, 65, 0x20},
                                                          {10, 0, 66, 0x40},
                                                          {15, 2, std::nullopt, 0x8000}}};
// The caps bits of kinds 8, 9 and 10 in the table above; get_io_line_source_caps keeps or drops
// them as a group.
constexpr uint32_t timer_source_caps = 0x10 | 0x20 | 0x40;

// Exposure timing kinds, their values and caps bits (those of the line sources of the same kinds).
struct kind_value_row {
  int32_t kind;
  uint32_t value;
  uint32_t cap;
};
// Kind 8, for example, is written as 32 and reported as 0x10, the same caps bit it has in
// line_sources.
constexpr std::array<kind_value_row, 4> exposure_timings = {{{1, 0, 0x1}, {2, 1, 0x2}, {8, 32, 0x10}, {9, 33, 0x20}}};

// Timer trigger sources, types 1 to 5.
struct timer_source_row {
  uint32_t expanded;
  std::optional<uint32_t> simple;
};
// The type is the index plus 1, so the order of the rows is part of the interface: type 1 is {0,
// 124} and type 3 is the one expanded row.
constexpr std::array<timer_source_row, 5> timer_sources = {{{0, 124}, {0, 109}, {1, std::nullopt}, {0, 108}, {0, 104}}};
constexpr uint32_t expanded_timer_source = 1;
// Must stay in step with the third row of timer_sources, because get_timer_trigger_source answers
// this type without searching the table.
constexpr int32_t expanded_timer_type = 3;

// The setters compare with this value only, so any other type means not inverted.
constexpr int32_t inverted_type = 1;
constexpr int32_t inverted_answer = 1;
constexpr int32_t normal_answer = 2;
constexpr uint32_t input_line_bit = 0x1;
// One bit for each polarity answer: bit 0 for answer 1, bit 1 for answer 2.
constexpr uint32_t both_polarities = 0x3;

uint32_t output_line_bit(uint32_t line) { return 1u << (line + 1); }

}  // namespace

std::optional<uint32_t> iidc2regmap::get_io_line_count() {
  if (!has(feature_id::io_line_selector)) return std::nullopt;
  m_ioLineCount = io_line_count_from_caps();
  if (m_ioLineCount == 0) return std::nullopt;
  return m_ioLineCount;
}

bool iidc2regmap::select_io_line(uint32_t selector) {
  // Takes the raw selector value, so 0 passes as well as 1 to the line count.
  return selector <= m_ioLineCount && write_value(feature_id::io_line_selector, selector);
}

std::optional<uint32_t> iidc2regmap::io_line_selector(uint32_t line) const {
  if (line + 1 > m_ioLineCount) return std::nullopt;
  return line + 1;
}

bool iidc2regmap::select_output_line(uint32_t line) {
  std::optional<uint32_t> selector = io_line_selector(line);
  return selector && write_value(feature_id::io_line_selector, *selector);
}

// The companion first; a simple source is written only once the companion reads 0, and a failed
// simple write puts the companion back.
bool iidc2regmap::set_expanded_source(feature_id expanded, uint32_t expandedValue, feature_id simple,
                                      std::optional<uint32_t> simpleValue) {
  // Needed twice: to skip a write that would change nothing, and to restore the companion if the
  // simple write fails.
  std::optional<uint32_t> old = read_value(expanded);
  if (!old) return false;
  if (*old != expandedValue && !write_value(expanded, expandedValue)) return false;
  // An expanded source is complete once the companion holds its value; the simple register is left
  // as it was.
  if (expandedValue != 0 || !simpleValue) return true;
  if (write_value(simple, *simpleValue)) return true;
  write_value(expanded, *old);
  return false;
}

bool iidc2regmap::set_io_line_source(int32_t kind, uint32_t line) {
  for (const line_source_row& row : line_sources) {
    // The kind is looked up before the selector is written, so an unknown kind sends nothing to
    // the camera.
    if (row.kind != kind) continue;
    if (!select_output_line(line)) return false;
    return set_expanded_source(feature_id::io_line_source_expanded, row.expanded, feature_id::io_line_source,
                               row.simple);
  }
  return false;
}

std::optional<int32_t> iidc2regmap::get_io_line_source(uint32_t line) {
  if (!select_output_line(line)) return std::nullopt;
  std::optional<uint32_t> expanded =
      has(feature_id::io_line_source_expanded) ? read_value(feature_id::io_line_source_expanded) : std::nullopt;
  // A non-zero companion decides alone. A value that matches no expanded row gives no answer
  // rather than falling back to the simple register, which does not count then.
  if (expanded && *expanded != 0) {
    for (const line_source_row& row : line_sources) {
      if (!row.simple && row.expanded == *expanded) return row.kind;
    }
    return std::nullopt;
  }
  std::optional<uint32_t> simple = read_value(feature_id::io_line_source);
  if (!simple) return std::nullopt;
  for (const line_source_row& row : line_sources) {
    // An empty optional never equals a value, so the expanded rows drop out by themselves. A
    // register value of 64 answers kind 8.
    if (row.simple == *simple) return row.kind;
  }
  return std::nullopt;
}

// Timer sources count only when the camera offers one per timer.
std::optional<uint32_t> iidc2regmap::get_io_line_source_caps(uint32_t line) {
  if (!select_output_line(line)) return std::nullopt;
  // Both reloads come after the selector write, so that the capabilities tested below are read
  // with this line selected.
  reload(feature_id::io_line_source);
  reload(feature_id::io_line_source_expanded);
  const bool companion = has(feature_id::io_line_source_expanded);
  uint32_t mask = 0;
  for (const line_source_row& row : line_sources) {
    const bool offered = row.simple ? has(feature_id::io_line_source) && allows(feature_id::io_line_source, *row.simple)
                                    : companion && allows(feature_id::io_line_source_expanded, row.expanded);
    if (offered) mask |= row.cap;
  }
  if ((mask & timer_source_caps) != 0) {
    m_timerCount = timer_count_from_caps();
    // Mask 0x32 holds two timer bits: with two timers it stays 0x32, with three it shrinks to
    // 0x02. The count stored here is also the bound that select_timer checks.
    if (static_cast<uint32_t>(std::popcount(mask & timer_source_caps)) != m_timerCount || m_timerCount == 0) {
      mask &= ~timer_source_caps;
    }
  }
  if (mask == 0) return std::nullopt;
  return mask;
}

bool iidc2regmap::set_io_line_exposure_timing(int32_t kind, uint32_t line) {
  for (const kind_value_row& row : exposure_timings) {
    if (row.kind == kind)
      return select_output_line(line) && write_value(feature_id::io_line_exposure_timing, row.value);
  }
  return false;
}

std::optional<int32_t> iidc2regmap::get_io_line_exposure_timing(uint32_t line) {
  if (!select_output_line(line)) return std::nullopt;
  std::optional<uint32_t> value = read_value(feature_id::io_line_exposure_timing);
  for (const kind_value_row& row : exposure_timings) {
    // A failed read leaves value empty, which equals no row, so the loop falls through to the
    // empty answer.
    if (row.value == value) return row.kind;
  }
  return std::nullopt;
}

std::optional<uint32_t> iidc2regmap::get_io_line_exposure_timing_caps(uint32_t line) {
  if (!select_output_line(line) || !has(feature_id::io_line_exposure_timing)) return std::nullopt;
  reload(feature_id::io_line_exposure_timing);
  uint32_t mask = 0;
  for (const kind_value_row& row : exposure_timings) {
    // A camera that allows values 0 and 32 gives 0x1 | 0x10 = 0x11.
    if (allows(feature_id::io_line_exposure_timing, row.value)) mask |= row.cap;
  }
  if (mask == 0) return std::nullopt;
  return mask;
}

// Inverter bit 0 is the input line, bit n + 1 output line n; type 1 is "bit set".
bool iidc2regmap::set_io_line_inverter(int32_t type, uint32_t line) {
  return select_output_line(line) &&
         change_bit(feature_id::io_line_inverter_all, output_line_bit(line), type == inverted_type);
}

std::optional<int32_t> iidc2regmap::get_io_line_inverter(uint32_t line) {
  if (!select_output_line(line)) return std::nullopt;
  std::optional<uint32_t> value = read_value(feature_id::io_line_inverter_all);
  if (!value) return std::nullopt;
  return (*value & output_line_bit(line)) != 0 ? inverted_answer : normal_answer;
}

std::optional<uint32_t> iidc2regmap::get_io_line_inverter_caps(uint32_t line) {
  if (!select_output_line(line)) return std::nullopt;
  std::optional<uint32_t> mask = reloaded_bitmask(feature_id::io_line_inverter_all);
  // A line whose bit is clear in the mask gets no caps at all; the input line's query reports its
  // fixed polarity instead.
  if (!mask || (*mask & output_line_bit(line)) == 0) return std::nullopt;
  return both_polarities;
}

bool iidc2regmap::set_all_io_lines_inverted(int32_t type) {
  uint32_t value = 0;
  if (type == inverted_type) {
    // The whole register is written at once, so no line is selected and input bit 0 is written as
    // 0. Three output lines give 0x2 | 0x4 | 0x8 = 0xE; the loop relies on m_ioLineCount being
    // filled beforehand.
    for (uint32_t line = 0; line < m_ioLineCount; ++line) value |= output_line_bit(line);
  }
  return write_value(feature_id::io_line_inverter_all, value);
}

bool iidc2regmap::set_input_line_inverter(int32_t type) {
  return change_bit(feature_id::io_line_inverter_all, input_line_bit, type == inverted_type);
}

std::optional<int32_t> iidc2regmap::get_input_line_inverter() {
  std::optional<uint32_t> value = read_value(feature_id::io_line_inverter_all);
  if (!value) return std::nullopt;
  return (*value & input_line_bit) != 0 ? inverted_answer : normal_answer;
}

// A fixed input polarity answers itself.
std::optional<uint32_t> iidc2regmap::get_input_line_inverter_caps() {
  std::optional<uint32_t> mask = reloaded_bitmask(feature_id::io_line_inverter_all);
  if (!mask) return std::nullopt;
  if ((*mask & input_line_bit) != 0) return both_polarities;
  std::optional<int32_t> fixed = get_input_line_inverter();
  if (!fixed) return std::nullopt;
  // The answer can serve as a mask because the numbers coincide: answer 1 is bit 0 and answer 2 is
  // bit 1 of both_polarities.
  return static_cast<uint32_t>(*fixed);
}

std::optional<uint32_t> iidc2regmap::get_timer_count() {
  const uint32_t timers = timer_count_from_caps();
  if (timers == 0) return std::nullopt;
  m_timerCount = timers;
  return timers;
}

bool iidc2regmap::select_timer(uint32_t timer) {
  // Timers count from 0. While the count is still 0 the index is not checked here and goes to the
  // camera as it is.
  if (m_timerCount != 0 && timer >= m_timerCount) return false;
  return write_value(feature_id::timer_selector, timer);
}

// The feature is tested first, so a timer without it leaves the selector where it was.
bool iidc2regmap::select_timer_for(feature_id id, uint32_t timer) { return has(id) && select_timer(timer); }

bool iidc2regmap::set_timer_trigger_source(int32_t type, uint32_t timer, bool reloadFirst) {
  // Checked before the cast and the subtraction below, which would otherwise index outside the
  // table for type 0 or 6.
  if (type < 1 || static_cast<size_t>(type) > timer_sources.size()) return false;
  if (!select_timer_for(feature_id::timer_trigger_source, timer)) return false;
  if (reloadFirst) {
    reload(feature_id::timer_trigger_source);
    reload(feature_id::timer_trigger_source_expanded);
  }
  const timer_source_row& row = timer_sources[static_cast<size_t>(type - 1)];
  return set_expanded_source(feature_id::timer_trigger_source_expanded, row.expanded, feature_id::timer_trigger_source,
                             row.simple);
}

std::optional<int32_t> iidc2regmap::get_timer_trigger_source(uint32_t timer) {
  if (!select_timer(timer)) return std::nullopt;
  std::optional<uint32_t> expanded = read_value(feature_id::timer_trigger_source_expanded);
  if (!expanded) return std::nullopt;
  // The expanded source is recognised before the simple register is read; any other non-zero
  // companion value has no type.
  if (*expanded == expanded_timer_source) return expanded_timer_type;
  if (*expanded != 0) return std::nullopt;
  std::optional<uint32_t> simple = read_value(feature_id::timer_trigger_source);
  for (size_t i = 0; i < timer_sources.size(); ++i) {
    // The first test matters when the read failed: an empty simple would equal the empty optional
    // of the expanded row and wrongly answer type 3.
    if (timer_sources[i].simple && timer_sources[i].simple == simple) return static_cast<int32_t>(i + 1);
  }
  return std::nullopt;
}

std::optional<uint32_t> iidc2regmap::get_timer_trigger_source_caps(uint32_t timer) {
  if (!select_timer(timer)) return std::nullopt;
  reload(feature_id::timer_trigger_source);
  reload(feature_id::timer_trigger_source_expanded);
  uint32_t mask = 0;
  for (size_t i = 0; i < timer_sources.size(); ++i) {
    const timer_source_row& row = timer_sources[i];
    const bool offered =
        row.simple ? has(feature_id::timer_trigger_source) && allows(feature_id::timer_trigger_source, *row.simple)
                   : has(feature_id::timer_trigger_source_expanded) &&
                         allows(feature_id::timer_trigger_source_expanded, row.expanded);
    // Bit i stands for type i + 1, so 0x5 means that types 1 and 3 are offered.
    if (offered) mask |= 1u << i;
  }
  if (mask == 0) return std::nullopt;
  return mask;
}

bool iidc2regmap::set_timer_delay(double seconds, uint32_t timer) {
  // The delay register serves whichever timer is selected, so the selection must succeed before
  // the value is written.
  return select_timer_for(feature_id::timer_delay, timer) && set_value(feature_id::timer_delay, seconds);
}
std::optional<double> iidc2regmap::get_timer_delay(uint32_t timer) {
  if (!select_timer_for(feature_id::timer_delay, timer)) return std::nullopt;
  return get_value(feature_id::timer_delay);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_timer_delay_range(uint32_t timer) {
  // The range is also asked for per timer, with the selector written before get_range reloads the
  // limits.
  if (!select_timer_for(feature_id::timer_delay, timer)) return std::nullopt;
  return get_range(feature_id::timer_delay);
}
bool iidc2regmap::set_timer_duration(double seconds, uint32_t timer) {
  return select_timer_for(feature_id::timer_duration, timer) && set_value(feature_id::timer_duration, seconds);
}
std::optional<double> iidc2regmap::get_timer_duration(uint32_t timer) {
  if (!select_timer_for(feature_id::timer_duration, timer)) return std::nullopt;
  return get_value(feature_id::timer_duration);
}
std::optional<iidc2rangeinfo> iidc2regmap::get_timer_duration_range(uint32_t timer) {
  if (!select_timer_for(feature_id::timer_duration, timer)) return std::nullopt;
  return get_range(feature_id::timer_duration);
}

}  // namespace zyra
