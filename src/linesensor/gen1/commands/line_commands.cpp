/*
 * Turns values into the text of a camera command and judges whether a candidate value is
 * acceptable. The format functions build a parameter string and hand it to wire_text, which puts
 * the command name in front; lists of integers pass through wire_ints on the way. The validity
 * checks compare candidates with the limits or lists that the range setters fill, and those
 * setters also mark the command available. Formatting does not run the checks and neither step
 * stores the candidate, so a caller has to check, format and store separately.
 */
#include "linesensor/gen1/commands/line_commands.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "linesensor/gen1/commands/wire_numbers.h"

namespace zyra {

namespace {

constexpr double k_msPerSecond = 1000.0;

bool between_bounds(const int_limits& range, int32_t value) { return value > range.min && value < range.max; }

}  // namespace

bool on_grid(const int_limits& range, int32_t value) {
  // The bounds pass before the step is looked at, so the upper one may lie off the grid: for 10 to
  // 25 in steps of 4, the values 10, 14, 18, 22 and 25 pass.
  if (value == range.min || value == range.max) return true;
  if (!between_bounds(range, value) || range.step == 0) return false;
  // Widened to 64 bits because the difference can overflow an int32_t when min is far below zero.
  return (static_cast<int64_t>(value) - range.min) % range.step == 0;
}

// With a range of 0, 0, 0 on_grid would accept 0 as a bound; the step test refuses it.
bool on_stepped_grid(const int_limits& range, int32_t value) { return range.step != 0 && on_grid(range, value); }

xcommand::xcommand(std::string_view name, xcmd_class code, xcmd_mode mode)
    : m_name(name), m_class(code), m_mode(mode) {}

// A set_only command yields no query unless it has no parameters, because then its bare name is
// the whole request.
std::optional<std::string> xcommand::format_query() const {
  if (m_mode != xcmd_mode::queried && m_class != xcmd_class::noparam) return std::nullopt;
  return wire_text({});
}

result xcommand::check_setreply(std::string_view reply) {
  return begins_with_nak(reply) ? result(ZYRAERR_WRONGHANDSHAKE) : result(ZYRA_OK);
}

result xcommand::parse_reply(std::string_view) { return ZYRA_OK; }

// Hands back the former wait, so a caller can change it for one exchange and restore it
// afterwards.
int32_t xcommand::set_replywait(int32_t ms) { return std::exchange(m_replyWaitMs, ms); }

std::string xcommand::wire_text(std::string_view parameters) const {
  std::string text(m_name);
  text += parameters;
  text += m_suffix;
  return text;
}

std::string xcommand::wire_ints(std::span<const int32_t> values) const {
  std::string parameters;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) parameters += ',';
    append_int(parameters, values[i]);
  }
  return wire_text(parameters);
}

cmd_xnoparam::cmd_xnoparam(std::string_view name, size_t capacity, xcmd_mode mode)
    : xcommand(name, xcmd_class::noparam, mode), m_capacity(capacity) {}

// An answer of m_capacity characters or more leaves the stored text as it was, whereas parse_reply
// cuts a long one to fit.
result cmd_xnoparam::check_setreply(std::string_view reply) {
  if (reply.size() < m_capacity) m_text = reply;
  return xcommand::check_setreply(reply);
}

result cmd_xnoparam::parse_reply(std::string_view reply) {
  set_text(reply);
  return ZYRA_OK;
}

int32_t cmd_xnoparam::int_value() const {
  int32_t value = 0;
  return read_leading_int(m_text, value) ? value : 0;
}

std::string cmd_xlong1::format_set(int32_t value) const { return wire_ints(std::array{value}); }

void cmd_xlong1::set_range(int32_t min, int32_t max, int32_t step) {
  m_range = {min, max, step};
  make_available();
}

std::string cmd_xlong2::format_set(int32_t a, int32_t b) const { return wire_ints(std::array{a, b}); }

// One flag switches both elements to lists, so once either has a list, an element whose list is
// still empty refuses every value.
bool cmd_xlong2::is_validpair(int32_t a, int32_t b) const {
  const std::array<int32_t, k_values> pair{a, b};
  for (size_t e = 0; e < k_values; ++e) {
    const bool allowed = m_usesLists ? is_listed(m_list[e], pair[e]) : on_grid(m_range[e], pair[e]);
    if (!allowed) return false;
  }
  return true;
}

void cmd_xlong2::set_range(size_t e, int32_t min, int32_t max, int32_t step) {
  m_range.at(e) = {min, max, step};
  make_available();
}

void cmd_xlong2::add_listvalues(size_t e, std::span<const int32_t> values) {
  // An empty span must leave before front() is read and before the command is switched to lists.
  if (values.empty()) return;
  intset& list = m_list.at(e);
  for (int32_t value : values) list.insert(value);
  // The default follows the order given, the range the sorted list: 4, 1, 2 gives default 4 and
  // range 1 to 4. A later call extends the list and moves the default.
  m_default.at(e) = values.front();
  m_range.at(e).min = list.values().front();
  m_range.at(e).max = list.values().back();
  m_usesLists = true;
  make_available();
}

bool cmd_xBG::is_validpair(int32_t a, int32_t b) const {
  if (m_equalOnly && a != b) return false;
  return cmd_xlong2::is_validpair(a, b);
}

std::string cmd_xlongreal::format_set(int32_t i, double x) const {
  std::string parameters;
  append_int(parameters, i);
  parameters += ',';
  append_fixed3(parameters, x);
  return wire_text(parameters);
}

// The real part is held to its bounds but not to its step. NaN fails both comparisons and is
// refused.
bool cmd_xlongreal::is_valid(int32_t i, double x) const {
  return on_grid(m_intRange, i) && x >= m_realRange.min && x <= m_realRange.max;
}

void cmd_xlongreal::set_int_range(int32_t min, int32_t max, int32_t step) {
  m_intRange = {min, max, step};
  make_available();
}

void cmd_xlongreal::set_real_range(double min, double max, double step) {
  m_realRange = {min, max, step};
  make_available();
}

cmd_xrangearray::cmd_xrangearray(std::string_view name) : xcommand(name, xcmd_class::rangearray) {
  // Only the mask list may be empty.
  m_countRange = {name == "ME" ? 0 : 1, k_regionsMax, 1};
  // Available from construction on, yet is_valid refuses a list with regions until
  // set_position_range supplies a step other than 0.
  make_available();
}

std::string cmd_xrangearray::format_set(int32_t count, std::span<const line_region> regions) const {
  if (count < 0 || count > k_regionsMax || regions.size() < static_cast<size_t>(count)) return {};
  // An empty list still carries one start and end pair, both 0.
  if (count == 0) return wire_ints(std::array{0, 0, 0});
  // Two regions 10 to 20 and 30 to 40 become 2,10,20,30,40 after the name.
  std::vector<int32_t> values{count};
  for (const line_region& region : regions.first(static_cast<size_t>(count))) {
    values.push_back(region.start);
    values.push_back(region.end);
  }
  return wire_ints(values);
}

bool cmd_xrangearray::is_valid(int32_t count, std::span<const line_region> regions) const {
  if (!on_stepped_grid(m_countRange, count) || count > k_regionsMax) return false;
  if (count == 0) return true;
  if (regions.size() < static_cast<size_t>(count)) return false;
  const std::span<const line_region> used = regions.first(static_cast<size_t>(count));
  // Testing the two outermost edges is enough for the limits, since the ordering below keeps the
  // inner edges between them. The inner edges are not tested against the step.
  if (!on_stepped_grid(m_positionRange, used.front().start) || !on_stepped_grid(m_positionRange, used.back().end))
    return false;
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i].end < used[i].start) return false;
    // Both ends belong to a region, so after one that ends at 20 the next may start at 21 but not
    // at 20.
    if (i > 0 && used[i].start <= used[i - 1].end) return false;
  }
  return true;
}

bool cmd_xrangearray::differs(int32_t count, std::span<const line_region> regions) const {
  if (count != m_count) return true;
  // Entries beyond the count are ignored. A negative count is raised to 0 before the cast, which
  // would otherwise make it huge.
  const size_t compared = std::min<size_t>({static_cast<size_t>(std::max(count, 0)), regions.size(), m_regions.size()});
  return !std::equal(regions.begin(), regions.begin() + static_cast<std::ptrdiff_t>(compared), m_regions.begin());
}

// Slots beyond the given regions keep their old contents, so m_count tells how many are current.
// It is stored as given, without a check.
void cmd_xrangearray::set_regions(int32_t count, std::span<const line_region> regions) {
  m_count = count;
  const size_t kept = std::min(regions.size(), m_regions.size());
  std::copy_n(regions.begin(), kept, m_regions.begin());
}

void cmd_xrangearray::set_region(int32_t i, line_region region) {
  if (i >= 0 && i < k_regionsMax) m_regions[static_cast<size_t>(i)] = region;
}

line_region cmd_xrangearray::region(int32_t i) const {
  return i >= 0 && i < k_regionsMax ? m_regions[static_cast<size_t>(i)] : line_region{};
}

void cmd_xrangearray::set_position_range(int32_t min, int32_t max, int32_t step) {
  m_positionRange = {min, max, step};
  make_available();
}

cmd_xCM::cmd_xCM() : xcommand("CM", xcmd_class::cm) {}

std::string cmd_xCM::format_set(int32_t mode, int32_t custom) const {
  // Method 1 goes out as 1; method 3 with a target of 120 goes out as 120, without the 3.
  return wire_ints(std::array{mode == k_customMode ? custom : mode});
}

bool cmd_xCM::is_valid(int32_t mode, int32_t custom) const {
  return on_stepped_grid(m_modeRange, mode) || on_stepped_grid(m_customRange, custom);
}

void cmd_xCM::set_mode_range(int32_t min, int32_t max, int32_t step) {
  m_modeRange = {min, max, step};
  make_available();
}

void cmd_xCM::set_custom_range(int32_t min, int32_t max, int32_t step) {
  m_customRange = {min, max, step};
  make_available();
}

line_direction direction_of(double value) {
  if (value < 0) return line_direction::reverse;
  if (value == 0) return line_direction::stopped;
  return line_direction::forward;
}

namespace {

xcmd_class signed_class(cmd_xsignedreal::quantity what) {
  switch (what) {
    case cmd_xsignedreal::quantity::line_speed:
      return xcmd_class::line_speed;
    case cmd_xsignedreal::quantity::line_rate:
      return xcmd_class::line_rate;
    case cmd_xsignedreal::quantity::exposure:
      break;
  }
  return xcmd_class::exposure;
}

constexpr double k_initialLineSpeed = 10.0;
constexpr int_limits k_directionCodes{0, static_cast<int32_t>(line_direction::stopped), 1};

}  // namespace

cmd_xsignedreal::cmd_xsignedreal(std::string_view name, quantity what)
    : xcommand(name, signed_class(what)), m_what(what) {
  // The other two quantities start at 0 and leave the direction range as it was default-built.
  if (what == quantity::line_speed) {
    m_value = k_initialLineSpeed;
    m_directionRange = k_directionCodes;
  }
}

// Exposure is the one quantity whose unit changes: 0.0025 s goes out as 2.5 ms.
double cmd_xsignedreal::wire_value(double value) const {
  return m_what == quantity::exposure ? value * k_msPerSecond : value;
}

std::string cmd_xsignedreal::format_current() const {
  if (m_what == quantity::line_speed) return {};
  std::string parameters;
  append_fixed3(parameters, wire_value(m_value));
  return wire_text(parameters);
}

// Expects a magnitude, because the direction supplies the sign: reverse with 12.5 sends -12.5.
// Stopped sends 0 whatever the value.
std::string cmd_xsignedreal::format_set(line_direction direction, double value) const {
  double sent = 0;
  if (direction == line_direction::forward) sent = wire_value(value);
  if (direction == line_direction::reverse) sent = -wire_value(value);
  std::string parameters;
  append_fixed3(parameters, sent);
  return wire_text(parameters);
}

bool cmd_xsignedreal::is_valid(double value) const {
  const double slack = m_range.step;
  if (m_what != quantity::line_speed) return value > m_range.min - slack && value < m_range.max + slack;
  const double magnitude = std::fabs(value);
  // With a range of 5 to 100 in steps of 1, magnitudes above 4 and below 101 pass, and so do those
  // below 1; a speed of 2 is refused.
  return (magnitude > m_range.min - slack && magnitude < m_range.max + slack) || magnitude < slack;
}

double cmd_xsignedreal::effective_value() const {
  // std::clamp is undefined when the upper bound is below the lower, and set_range keeps two
  // non-negative bounds in the order given. The inner max prevents that, and min wins in such a
  // case.
  return std::clamp(m_value, m_range.min, std::max(m_range.min, m_range.max));
}

double cmd_xsignedreal::rounded(double value) const {
  switch (m_what) {
    case quantity::line_rate:
      return round_thousandths(value);
    case quantity::exposure:
      // Rounds in milliseconds, the unit on the wire: 0.00123456 s is 1.23456 ms, becomes 1.235 ms
      // and is kept as 0.001235 s.
      return round_thousandths(value * k_msPerSecond) / k_msPerSecond;
    case quantity::line_speed:
      break;
  }
  return value;
}

void cmd_xsignedreal::set_value(line_direction direction, double value) {
  m_direction = direction;
  m_value = rounded(value);
}

void cmd_xsignedreal::set_range(double a, double b, double step, double initial) {
  m_default = rounded(initial);
  if (a >= 0 && b >= 0) {
    m_range = {a, b, std::fabs(step)};
  } else if (a < 0 && b < 0) {
    // Negating swaps the order of the bounds, so they are sorted again: -100 and -5 become 5 to
    // 100.
    m_range = {std::min(-a, -b), std::max(-a, -b), std::fabs(step)};
  } else {
    // Zero counts as non-negative, so 0 with -5 ends here too. The return also skips
    // make_available, leaving the availability unchanged.
    return;
  }
  make_available();
}

}  // namespace zyra
