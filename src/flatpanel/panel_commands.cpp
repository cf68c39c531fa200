/*
 * Formats the text commands sent to the camera and parses its replies. The base class handles what
 * all kinds share: the mnemonic, the optional suffix, the query and range forms and the reply
 * checks; the derived classes add the value syntax for a letter, an integer, a real number or a
 * window of offsets and sizes. A reply is matched against mnemonic and suffix first, then its
 * value is read through a cursor that moves along the text. Most parsers store their result only
 * once the reply has been accepted, and the integer class also tracks a pending value beside the
 * current one.
 */
#include "flatpanel/panel_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text.h"

namespace zyra {

using platform::equal_nocase;
using platform::starts_with_nocase;

namespace {

constexpr std::size_t k_letter_mnemonic = 3;  // the length of every command word of this set
constexpr char k_separator = ' ';
constexpr char k_list_separator = ',';

// Groups that make a command part of the readout geometry: they get the first construction mark.
constexpr flags<prop_group> k_geometry_groups =
    prop_group::sensor_mode | prop_group::subarray | prop_group::readout_speed;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(std::string_view& cursor) {
  while (!cursor.empty() && is_blank(cursor.front())) cursor.remove_prefix(1);
}

// A decimal integer with an optional sign at the cursor, held to the int32 range; none when no
// digit follows. The cursor moves past what was read.
std::optional<int32_t> read_int(std::string_view& cursor) {
  // Reads through a copy, so the caller's cursor stays put when no digit follows.
  std::string_view text = cursor;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // One more than the int32 maximum, so that -2147483648 can still be reached after negation.
  // Capping at each digit also keeps the product from overflowing: "99999999999" ends as
  // 2147483647, with all its digits consumed.
  constexpr int64_t k_limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    value = std::min<int64_t>(value * 10 + (text.front() - '0'), k_limit);
    text.remove_prefix(1);
  }
  cursor = text;
  value = negative ? -value : value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A real number at the cursor (sign, digits, decimal point, exponent); none when it holds none.
std::optional<double> read_real(std::string_view& cursor) {
  std::string_view text = cursor;
  // std::from_chars accepts a minus sign but no plus sign, so the plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // std::from_chars would also accept "inf" and "nan"; this test turns them away, and the isfinite
  // check below catches the signed forms.
  bool starts_number =
      !text.empty() && (text.front() == '-' || text.front() == '.' || (text.front() >= '0' && text.front() <= '9'));
  if (!starts_number) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  // Measured from the caller's cursor, so a dropped plus sign is counted as well.
  cursor.remove_prefix(static_cast<std::size_t>(end - cursor.data()));
  return value;
}

void append_int(std::string& text, int64_t value) {
  // An int64 needs at most 20 characters with its sign, so the conversion cannot fail.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  text.append(digits, end);
}

// "%f": six decimals, whatever the host's locale.
void append_fixed6(std::string& text, double value) {
  constexpr int k_decimals = 6;
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, k_decimals);
  if (error != std::errc{}) {
    text += "0.000000";
    return;
  }
  text.append(digits, end);
}

// Skips the one character that stands between a mnemonic and its value; none when the reply
// ended at the mnemonic.
std::optional<std::string_view> past_separator(std::string_view rest) {
  // The character is not examined: " 2" and "=2" both leave "2".
  if (rest.empty()) return std::nullopt;
  rest.remove_prefix(1);
  return rest;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// fpscommand

fpscommand::fpscommand(fps_kind kind, flags<prop_group> groups, std::string_view mnemonic)
    : m_kind(kind), m_mnemonic(mnemonic) {
  // A readout-speed command also changes the timing and the exposure it allows.
  if (groups.has(prop_group::readout_speed)) groups |= prop_group::timing | prop_group::exposure;
  // Tests the groups after the extension above, though timing and exposure do not make a command
  // part of the geometry.
  if (groups.has_any(k_geometry_groups)) {
    m_flags = fps_state::marker_a;
  } else {
    m_flags = fps_state::marker_b | fps_state::marker_c;
  }
  m_groups = groups;
  m_attrGroups = groups;
}

std::string fpscommand::format_query() const {
  std::string text = "?";
  text += m_mnemonic;
  text += m_suffix;
  return text;
}

// For the mnemonic SPX without a suffix the forms are "%SPX" and "SPX ?"; a command without a
// range form yields none.
std::optional<std::string> fpscommand::format_rangequery() const {
  switch (m_rangeForm) {
    case fps_range_form::percent: {
      std::string text = "%";
      text += m_mnemonic;
      text += m_suffix;
      return text;
    }
    case fps_range_form::question: {
      std::string text(m_mnemonic);
      text += " ?";
      text += m_suffix;
      return text;
    }
    case fps_range_form::none:
      break;
  }
  return std::nullopt;
}

// Checks only the shape of the reply, not whether the value is the one that was sent. For an
// integer command SPX, "SPX 2" passes while "SPX" and "SPX2" fail; a command without a value must
// end at its mnemonic. Mnemonics of another length are followed by a comma, whatever their kind.
result fpscommand::check_setreply(std::string_view reply) const {
  if (!starts_with_nocase(reply, m_mnemonic)) return ZYRAERR_WRONGHANDSHAKE;
  std::string_view rest = reply.substr(m_mnemonic.size());
  if (m_mnemonic.size() != k_letter_mnemonic) {
    return !rest.empty() && rest.front() == k_list_separator ? result{ZYRA_OK} : result{ZYRAERR_WRONGHANDSHAKE};
  }
  if (m_kind == fps_kind::no_value) return rest.empty() ? result{ZYRA_OK} : result{ZYRAERR_WRONGHANDSHAKE};
  return !rest.empty() && rest.front() == k_separator ? result{ZYRA_OK} : result{ZYRAERR_WRONGHANDSHAKE};
}

int32_t fpscommand::set_replywait(int32_t hundredths) {
  // The old wait is returned so that a caller can put it back afterwards.
  int32_t previous = m_replyWait;
  m_replyWait = hundredths;
  return previous;
}

bool fpscommand::is_queryecho(std::string_view text) const {
  if (text.empty() || text.front() != '?') return false;
  text.remove_prefix(1);
  // The exact length rules out longer texts: "?SPX" is an echo of SPX, "?SPX2" is not.
  if (text.size() != m_mnemonic.size() + m_suffix.size()) return false;
  return starts_with_nocase(text, m_mnemonic) && equal_nocase(text.substr(m_mnemonic.size()), m_suffix);
}

// Moves the cursor past the prefix, so that the derived parsers find the minimum there: "%SPX
// 0,10" and "SPX ? 0,10" both leave "0,10". The percent sign may be absent from the reply.
result fpscommand::parse_rangereply(std::string_view& cursor) {
  switch (m_rangeForm) {
    case fps_range_form::percent:
      if (!cursor.empty() && cursor.front() == '%') cursor.remove_prefix(1);
      // The mnemonic test comes first because substr throws when its start lies beyond the end of
      // the text.
      if (!starts_with_nocase(cursor, m_mnemonic) || cursor.substr(m_mnemonic.size(), 1) != " ") {
        return ZYRAERR_WRONGHANDSHAKE;
      }
      cursor.remove_prefix(m_mnemonic.size() + 1);
      return ZYRA_OK;
    case fps_range_form::question:
      if (!starts_with_nocase(cursor, m_mnemonic) || cursor.substr(m_mnemonic.size(), 3) != " ? ") {
        return ZYRAERR_WRONGHANDSHAKE;
      }
      cursor.remove_prefix(m_mnemonic.size() + 3);
      return ZYRA_OK;
    case fps_range_form::none:
      break;
  }
  return ZYRAERR_UNREACH;
}

bool fpscommand::must_send() const {
  // A command that can be written but not read is sent whatever its state flags say.
  if (is_writable() && !is_readable()) return true;
  return m_flags.has_any(fps_state::always_send | fps_state::action | fps_state::pending | fps_state::forced);
}

// Accepts the suffix at the end or right after the mnemonic: with suffix "#", "SPX 2#" and "SPX#
// 2" pass and "SPX 2" does not. The returned text still contains the suffix.
std::optional<std::string_view> fpscommand::value_text(std::string_view reply) const {
  if (!m_suffix.empty()) {
    bool at_end =
        reply.size() >= m_suffix.size() && equal_nocase(reply.substr(reply.size() - m_suffix.size()), m_suffix);
    // The min keeps substr within a reply shorter than the mnemonic.
    bool after_mnemonic = starts_with_nocase(reply.substr(std::min(reply.size(), m_mnemonic.size())), m_suffix);
    if (!at_end && !after_mnemonic) return std::nullopt;
  }
  if (!starts_with_nocase(reply, m_mnemonic)) return std::nullopt;
  return reply.substr(m_mnemonic.size());
}

std::optional<std::string_view> fpscommand::number_start(std::string_view rest) const {
  // A suffix that stands right after the mnemonic comes before the separator.
  if (!rest.empty() && !is_blank(rest.front())) rest.remove_prefix(std::min(rest.size(), m_suffix.size()));
  // A suffix at the end stays in the text; the number readers stop when they reach a character
  // that cannot continue the number.
  return past_separator(rest);
}

std::string fpscommand::set_text(std::string_view value) const {
  std::string text(m_mnemonic);
  text += k_separator;
  text += value;
  text += m_suffix;
  return text;
}

// ---------------------------------------------------------------------------------------------
// fcmd_char

fcmd_char::fcmd_char(std::string_view mnemonic, flags<prop_group> groups)
    : fpscommand(fps_kind::letter, groups, mnemonic) {}

// The view points at the parameter, which is enough because set_text copies it into the returned
// string.
std::string fcmd_char::format_setvalue(char value) const { return set_text(std::string_view(&value, 1)); }

result fcmd_char::parse_value(std::string_view reply) {
  std::optional<std::string_view> rest = value_text(reply);
  if (!rest) return ZYRAERR_WRONGHANDSHAKE;
  std::optional<std::string_view> value = past_separator(*rest);
  // A letter has no fallback: an empty value is an error, whereas the numeric commands read it as
  // 0.
  if (!value || value->empty()) return ZYRAERR_WRONGHANDSHAKE;
  m_current = value->front();
  return ZYRA_OK;
}

void fcmd_char::set_current(char value) {
  m_current = value;
  m_flags.clear(fps_state::pending);
}

void fcmd_char::add_allowed(std::string_view letters) {
  mark_supported();
  // The first letter of the first non-empty call becomes the default; "NSW" gives 'N', and letters
  // added later do not change it.
  if (m_allowed == 0 && !letters.empty()) m_default = letters.front();
  for (char c : letters) m_allowed |= 1U << letter_bit(c);
}

// ---------------------------------------------------------------------------------------------
// fcmd_long

fcmd_long::fcmd_long(std::string_view mnemonic, flags<prop_group> groups)
    : fpscommand(fps_kind::integer, groups, mnemonic) {}

std::string fcmd_long::format_setvalue(int32_t value) const {
  std::string number;
  append_int(number, value);
  return set_text(number);
}

// The flags choose among three readings: keep_value checks the mnemonic and suffix but leaves the
// value alone, value_list replaces the set of values, and otherwise a single number becomes the
// current value.
result fcmd_long::parse_value(std::string_view reply) {
  std::optional<std::string_view> rest = value_text(reply);
  if (!rest) return ZYRAERR_WRONGHANDSHAKE;
  if (m_flags.has(fps_state::keep_value)) return ZYRA_OK;
  if (m_flags.has(fps_state::value_list)) {
    intset values;
    std::string_view cursor = *rest;
    // Collects numbers until something other than a number or comma appears, so "SPX 1,2,4" gives
    // 1, 2 and 4. A reply without numbers succeeds with an empty set.
    while (true) {
      skip_blanks(cursor);
      std::optional<int32_t> value = read_int(cursor);
      if (!value) break;
      values.insert(*value);
      skip_blanks(cursor);
      if (cursor.empty() || cursor.front() != k_list_separator) break;
      cursor.remove_prefix(1);
    }
    m_values = std::move(values);
    return ZYRA_OK;
  }
  // The camera separates the value by one character; a reply that ends at the mnemonic has none.
  std::optional<std::string_view> cursor = number_start(*rest);
  if (!cursor) return ZYRAERR_WRONGHANDSHAKE;
  // A separator with no number after it counts as 0; only a missing separator is an error.
  m_current = read_int(*cursor).value_or(0);
  return ZYRA_OK;
}

result fcmd_long::parse_rangereply(std::string_view& cursor) {
  ZYRA_TRY(fpscommand::parse_rangereply(cursor));
  std::optional<int32_t> min = read_int(cursor);
  skip_blanks(cursor);
  // A dash may separate the limits as well as a comma. Since read_int takes a sign only at the
  // start, "-5--1" reads as -5, the separator and -1.
  if (!min || cursor.empty() || (cursor.front() != k_list_separator && cursor.front() != '-')) {
    return ZYRAERR_WRONGHANDSHAKE;
  }
  cursor.remove_prefix(1);
  skip_blanks(cursor);
  std::optional<int32_t> max = read_int(cursor);
  if (!max) return ZYRAERR_WRONGHANDSHAKE;
  // Stored only after both limits were read, so a bad reply leaves the old range. The step is not
  // part of the reply and keeps its value.
  m_min = *min;
  m_max = *max;
  m_hasRange = true;
  mark_supported();
  return ZYRA_OK;
}

// Takes the pending value if there is one, then clamps it, rounds it up to the step and finally
// aligns it. With minimum 0, maximum 100 and step 8, 13 becomes 16. The arithmetic is 64-bit so
// that rounding near the int32 limits cannot overflow.
int32_t fcmd_long::get_effectivevalue() const {
  int64_t value = m_flags.has(fps_state::pending) ? m_pending : m_current;
  if (m_flags.has(fps_state::clamped)) {
    if (value < m_min) {
      value = m_min;
    } else if (value > m_max) {
      value = m_max;
    } else if (m_step > 1) {
      int64_t above = (value - m_min) % m_step;
      if (above != 0) value += m_step - above;
    }
  }
  // Moves up to the next value with the wanted remainder: for modulus 4 and remainder 1, both 6
  // and 8 become 9, while 9 stays. A modulus of 0 turns this off.
  if (m_modulus > 0) {
    int64_t c = value % m_modulus;
    if (c < m_remainder) {
      value = value - c + m_remainder;
    } else if (c > m_remainder) {
      value = value - c + m_remainder + m_modulus;
    }
  }
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool fcmd_long::is_allowed(int32_t value) const {
  if (m_step > 0) {
    // Both ends are allowed even off the step grid: minimum 0, maximum 10 and step 4 allow 0, 4, 8
    // and 10.
    if (value == m_min || value == m_max) return true;
    return value > m_min && value < m_max && (int64_t{value} - m_min) % m_step == 0;
  }
  if (!m_values.empty()) return holds_value(value);
  // With neither a step nor a list, the minimum is the one value allowed.
  return value == m_min;
}

bool fcmd_long::holds_value(int32_t value) const {
  std::span<const int32_t> values = m_values.values();
  // A binary search needs the set's values in ascending order.
  return std::binary_search(values.begin(), values.end(), value);
}

void fcmd_long::add_values(std::span<const int32_t> values) {
  mark_supported();
  // The default is the first value as listed, not the smallest: 4, 1, 2 gives default 4, minimum 1
  // and maximum 4.
  if (!values.empty()) m_default = values.front();
  for (int32_t value : values) {
    // Must be read before the insert; the first value then sets both limits instead of being
    // compared with what they held before.
    bool first_ever = m_values.empty();
    m_values.insert(value);
    m_min = first_ever ? value : std::min(m_min, value);
    m_max = first_ever ? value : std::max(m_max, value);
  }
  m_hasRange = true;
}

void fcmd_long::set_range(int32_t min, int32_t max, int32_t step, int32_t initial) {
  mark_supported();
  m_min = min;
  m_max = max;
  m_step = step;
  // The initial value becomes the default only; the current value is left as it is.
  m_default = initial;
  m_hasRange = true;
}

std::optional<fcmd_long::range> fcmd_long::get_range() const {
  if (!m_hasRange) return std::nullopt;
  return range{m_min, m_max, m_step};
}

void fcmd_long::set_current(int32_t value) {
  m_current = value;
  m_flags.clear(fps_state::pending);
}

// The pending value overrides the current one in get_effectivevalue, and makes must_send true,
// until set_current clears the flag.
void fcmd_long::set_pending(int32_t value) {
  m_pending = value;
  m_flags.set(fps_state::pending);
}

void fcmd_long::set_alignment(int32_t modulus, int32_t remainder) {
  m_modulus = modulus;
  m_remainder = remainder;
}

// ---------------------------------------------------------------------------------------------
// fcmd_real

fcmd_real::fcmd_real(std::string_view mnemonic, flags<prop_group> groups)
    : fpscommand(fps_kind::real, groups, mnemonic) {}

std::string fcmd_real::format_setvalue(double value) const {
  std::string number;
  append_fixed6(number, value);
  return set_text(number);
}

result fcmd_real::parse_value(std::string_view reply) {
  std::optional<std::string_view> rest = value_text(reply);
  if (!rest) return ZYRAERR_WRONGHANDSHAKE;
  std::optional<std::string_view> cursor = number_start(*rest);
  if (!cursor) return ZYRAERR_WRONGHANDSHAKE;
  m_current = read_real(*cursor).value_or(0);
  return ZYRA_OK;
}

// Works like the integer version: "0.1-10" gives 0.1 and 10, and neither limit changes unless both
// were read.
result fcmd_real::parse_rangereply(std::string_view& cursor) {
  ZYRA_TRY(fpscommand::parse_rangereply(cursor));
  std::optional<double> min = read_real(cursor);
  skip_blanks(cursor);
  if (!min || cursor.empty() || (cursor.front() != k_list_separator && cursor.front() != '-')) {
    return ZYRAERR_WRONGHANDSHAKE;
  }
  cursor.remove_prefix(1);
  skip_blanks(cursor);
  std::optional<double> max = read_real(cursor);
  if (!max) return ZYRAERR_WRONGHANDSHAKE;
  m_min = *min;
  m_max = *max;
  mark_supported();
  return ZYRA_OK;
}

void fcmd_real::set_range(double min, double max, double step) {
  mark_supported();
  m_min = min;
  m_max = max;
  m_step = step;
}

// ---------------------------------------------------------------------------------------------
// fcmd_FDHV

fcmd_FDHV::fcmd_FDHV(std::string_view mnemonic, flags<prop_group> groups)
    : fpscommand(fps_kind::window, groups, mnemonic) {}

// Offsets come before sizes. Offsets 0 and 0 with both sizes 1536 give "0,0,1536" after the
// mnemonic; sizes 1536 and 1000 give "0,0,1536,1000".
std::string fcmd_FDHV::format_setvalue(const fps_window& window) const {
  std::string values;
  append_int(values, window.offset1);
  values += k_list_separator;
  append_int(values, window.offset2);
  values += k_list_separator;
  append_int(values, window.size1);
  // The camera reads three values as two equal sizes.
  if (window.size2 != window.size1) {
    values += k_list_separator;
    append_int(values, window.size2);
  }
  return set_text(values);
}

// Entries 0 and 1 are the offsets, 2 and 3 the sizes; the other methods of this class depend on
// the same order.
std::string fcmd_FDHV::format_setdefault() const {
  return format_setvalue({.offset1 = m_entries[0].initial,
                          .offset2 = m_entries[1].initial,
                          .size1 = m_entries[2].initial,
                          .size2 = m_entries[3].initial});
}

result fcmd_FDHV::parse_value(std::string_view reply) {
  std::optional<std::string_view> rest = value_text(reply);
  if (!rest) return ZYRAERR_WRONGHANDSHAKE;
  std::optional<std::string_view> cursor = past_separator(*rest);
  if (!cursor) return ZYRAERR_WRONGHANDSHAKE;
  std::array<int32_t, k_entries> values{};
  int32_t count = 0;
  // Stops after four values, so further text is ignored. Fewer than three values are refused
  // below, before anything is stored.
  while (count < k_entries) {
    std::optional<int32_t> value = read_int(*cursor);
    if (!value) break;
    values[static_cast<std::size_t>(count++)] = *value;
    if (cursor->empty() || cursor->front() != k_list_separator) break;
    cursor->remove_prefix(1);
  }
  constexpr int32_t k_least = 3;  // three values mean two equal sizes
  if (count < k_least) return ZYRAERR_WRONGHANDSHAKE;
  if (count == k_least) values[3] = values[2];
  set_current({.offset1 = values[0], .offset2 = values[1], .size1 = values[2], .size2 = values[3]});
  return ZYRA_OK;
}

void fcmd_FDHV::set_range(int32_t index, int32_t min, int32_t max, int32_t initial) {
  mark_supported();
  if (!valid_index(index)) return;
  entry& e = m_entries[static_cast<std::size_t>(index)];
  e.min = min;
  e.max = max;
  e.initial = initial;
  e.hasRange = true;
}

std::optional<fcmd_FDHV::range> fcmd_FDHV::get_range(int32_t index) const {
  if (!valid_index(index)) return std::nullopt;
  const entry& e = m_entries[static_cast<std::size_t>(index)];
  // An entry that was never given a range reports none, rather than limits that nobody set.
  if (!e.hasRange) return std::nullopt;
  return range{e.min, e.max};
}

int32_t fcmd_FDHV::get_default(int32_t index) const {
  return valid_index(index) ? m_entries[static_cast<std::size_t>(index)].initial : k_no_entry;
}

int32_t fcmd_FDHV::get_value(int32_t index) const {
  return valid_index(index) ? m_entries[static_cast<std::size_t>(index)].current : k_no_entry;
}

fps_window fcmd_FDHV::get_current() const {
  return {.offset1 = m_entries[0].current,
          .offset2 = m_entries[1].current,
          .size1 = m_entries[2].current,
          .size2 = m_entries[3].current};
}

void fcmd_FDHV::set_current(const fps_window& window) {
  m_entries[0].current = window.offset1;
  m_entries[1].current = window.offset2;
  m_entries[2].current = window.size1;
  m_entries[3].current = window.size2;
}

// Checks each value against its own limits, then that each offset plus its size stays within the
// largest size. With sizes up to 1536, offset 1535 and size 1 fit exactly, while offset 1 and size
// 1536 reach 1537 and are refused. The sums are 64-bit to avoid overflow.
bool fcmd_FDHV::is_allowed(const fps_window& window) const {
  const std::array<int32_t, k_entries> values{window.offset1, window.offset2, window.size1, window.size2};
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] < m_entries[i].min || values[i] > m_entries[i].max) return false;
  }
  return int64_t{window.offset1} + window.size1 <= m_entries[2].max &&
         int64_t{window.offset2} + window.size2 <= m_entries[3].max;
}

}  // namespace zyra
