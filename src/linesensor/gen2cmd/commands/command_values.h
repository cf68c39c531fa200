// The values a line-sensor command carries: an integer with its limits and allowed values, a rate or
// time with its decimals, and the helpers that read numbers out of the camera's replies.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/int_set.h"

namespace zyra {

// One integer of a command: the camera's last known value, the model's limits, and the value that the
// next pending set sends (the model's default until the view changes it).
struct int_descriptor {
  int32_t current = 0;
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;  // 0: the allowed values decide, or only the minimum when there are none
  int32_t pending = 0;
  intset allowed;

  // Both ends count, and between them the grid from the minimum; without a step, the allowed values
  // or, when there are none, the minimum alone.
  bool is_valid(int32_t value) const;
  // The same rule without the allowed values: the ends, or the grid between them.
  bool is_on_grid(int32_t value) const;
  void set_range(int32_t low, int32_t high, int32_t grid);
  void set_range(int32_t low, int32_t high, int32_t grid, int32_t start);
  // The first listed value becomes the pending one; the limits widen to cover every value.
  void add_allowed(std::initializer_list<int32_t> values);
};

// True when the set holds the value.
bool intset_contains(const intset& set, int32_t value);

// The limits of a rate or time as the timing code uses them.
struct rate_limits {
  double min = 0;
  double max = 0;
  double step = 0;
  double pending = 0;
};

// A rate (lines per second) or time (seconds) of a command, written with `decimals` decimals.
struct time_descriptor {
  double current = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double pending = 0;
  int32_t decimals = 0;
};

// A {minimum, maximum} pair of rates or times.
struct real_pair {
  double min = 0;
  double max = 0;
};

// Raised to the minimum first, then lowered to the maximum, so a range whose maximum lies below its
// minimum gives the maximum. NaN becomes the minimum.
double clamp_into(double value, double min, double max);
int32_t clamp_into(int32_t value, int32_t min, int32_t max);

// The integer and the floating-point number that the text begins with, after blanks and a sign;
// text that begins with no number reads 0.
int32_t leading_int(std::string_view text);
double leading_real(std::string_view text);

// The number in a reply, wherever its first digit, sign or point stands; 0 without one.
double first_real(std::string_view text);

// Field `index` (from 0) of a comma-separated reply; empty when the reply has fewer fields.
std::string_view reply_field(std::string_view reply, int32_t index);

}  // namespace zyra
