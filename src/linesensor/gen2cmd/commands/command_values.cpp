/*
 * Checks integers against a command's limits, forces values into ranges and picks numbers out of
 * reply text. A non-zero step selects the grid rule; with step 0 the allowed set decides, which
 * add_allowed fills while it widens the limits. The text readers report no failure: they give 0 or
 * an empty field.
 */
#include "linesensor/gen2cmd/commands/command_values.h"

#include <charconv>
#include <cmath>

#include "base/text_parse.h"

namespace zyra {

namespace {

constexpr char k_field_separator = ',';

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

}  // namespace

bool int_descriptor::is_valid(int32_t value) const {
  if (step != 0) return is_on_grid(value);
  if (!allowed.empty()) return intset_contains(allowed, value);
  return value == min;
}

bool int_descriptor::is_on_grid(int32_t value) const {
  if (step == 0) return value == min;
  if (value == min || value == max) return true;
  // The difference is taken in 64 bits because a negative min could overflow int32. With min 4,
  // max 15 and step 4, the values 4, 8 and 12 pass, and 15 has already passed as an end.
  return value > min && value < max && (static_cast<int64_t>(value) - min) % step == 0;
}

bool intset_contains(const intset& set, int32_t value) {
  for (int32_t entry : set.values())
    if (entry == value) return true;
  return false;
}

void int_descriptor::set_range(int32_t low, int32_t high, int32_t grid) {
  min = low;
  max = high;
  step = grid;
}

void int_descriptor::set_range(int32_t low, int32_t high, int32_t grid, int32_t start) {
  set_range(low, high, grid);
  pending = start;
}

void int_descriptor::add_allowed(std::initializer_list<int32_t> values) {
  if (values.size() == 0) return;
  // Values added to an empty set replace the old limits: {2, 4} on a fresh descriptor gives min 2,
  // not 0.
  if (allowed.empty()) min = max = *values.begin();
  pending = *values.begin();
  for (int32_t value : values) {
    allowed.insert(value);
    if (value < min) min = value;
    if (value > max) max = value;
  }
}

double clamp_into(double value, double min, double max) {
  // The negated test is also true for NaN, which value < min would let through.
  if (!(value >= min)) value = min;
  if (value > max) value = max;
  return value;
}

int32_t clamp_into(int32_t value, int32_t min, int32_t max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

int32_t leading_int(std::string_view text) { return parse_leading_int(text); }

double leading_real(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  // std::from_chars accepts a leading minus but rejects a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || !std::isfinite(value)) return 0;
  return value;
}

double first_real(std::string_view text) {
  while (!text.empty() && !starts_number(text.front())) text.remove_prefix(1);
  return leading_real(text);
}

std::string_view reply_field(std::string_view reply, int32_t index) {
  for (int32_t skipped = 0; skipped < index; ++skipped) {
    const std::size_t comma = reply.find(k_field_separator);
    if (comma == std::string_view::npos) return {};
    reply.remove_prefix(comma + 1);
  }
  // In the last field find gives npos and substr runs to the end, so field 1 of "12,5.5" is "5.5".
  return reply.substr(0, reply.find(k_field_separator));
}

}  // namespace zyra
