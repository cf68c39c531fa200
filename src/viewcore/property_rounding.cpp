// Value queries of the view: whether a value is valid, the nearest valid value in double or single
// precision, stepping by a number of valid values, and rounding over explicit value lists for the
// direct gain modes.
#include <cmath>
#include <cstdint>
#include <vector>

#include "viewcore/view_base.h"

namespace zyra {
namespace {

constexpr uint32_t direction_mask = 0xFF000000;
constexpr uint32_t direction_shift = 24;
// The grid of CONTRAST GAIN is listed value by value; a range that would list more is refused.
constexpr double most_grid_values = 1 << 20;

int32_t steps_of(uint32_t option) { return static_cast<int8_t>((option & direction_mask) >> direction_shift); }

// `s` normalised onto the property's valid values.
std::optional<double> normalised(const zyra_property& property, double s) {
  if (!property.step_value(s, 0)) return std::nullopt;
  return s;
}
std::optional<double> stepped(const zyra_property& property, double s, int32_t n) {
  if (!property.step_value(s, n)) return std::nullopt;
  return s;
}

// The nearer of two candidates around `v`; a tie goes to `upper`.
double nearer(double v, double lower, double upper) { return (upper - v) <= (v - lower) ? upper : lower; }

// Index of the first value at least `v`, or the end.
size_t first_at_least(std::span<const double> values, double v, bool single) {
  size_t i = 0;
  if (single) {
    const float asked = static_cast<float>(v);
    while (i < values.size() && static_cast<float>(values[i]) < asked) ++i;
  } else {
    while (i < values.size() && values[i] < v) ++i;
  }
  return i;
}

}  // namespace

result viewbase::prop_queryvalue(uint32_t id, double& value, int32_t option, bool all) {
  sync_lock lock(m_viewMutex);
  result found;
  zyra_property* property = lookup_property(found, id, 0, all, 0);
  if (property == nullptr) return found;
  // No value is valid, nor lies next to a valid one, that is not a number; the drivers' own
  // queries behind this never meet one.
  if (std::isnan(value)) return ZYRAERR_INVALIDVALUE;
  return query_propertyvalue(property, value, static_cast<int32_t>(static_cast<uint32_t>(option) & direction_mask));
}

result viewbase::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const uint32_t word = static_cast<uint32_t>(option) & direction_mask;
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  if (id == prop_id::sensitivity && device_whole(prop_index::direct_em_gain_mode) == propvalue::off_on::on)
    return round_sensitivity_direct(value, option);
  if (id == prop_id::contrast_gain && device_whole(prop_index::direct_gain_mode) == propvalue::off_on::on)
    return round_contrastgain_direct(value, option);
  if (word == 0) return property->is_validvalue(value) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDVALUE};
  if (word == value_rounding::nearest) return round_nearest(*property, value);
  if (word == value_rounding::nearest_single) return round_nearest_single(*property, value);
  return round_on_grid(*property, value, word);
}

// Moves the value by the option's signed count of valid values.
result viewbase::round_on_grid(const zyra_property& property, double& value, uint32_t option) {
  const std::optional<double> moved = stepped(property, value, steps_of(option));
  if (!moved) return ZYRAERR_OUTOFRANGE;
  value = *moved;
  return ZYRA_OK;
}

result viewbase::round_nearest(const zyra_property& property, double& value) {
  const double v = value;
  if (const std::optional<double> s = normalised(property, v)) {
    if (*s <= v) {
      value = *s;
      return ZYRA_OK;
    }
    const std::optional<double> prior = stepped(property, v, -1);
    value = prior ? nearer(v, *prior, *s) : *s;
    return ZYRA_OK;
  }
  std::optional<double> prior = stepped(property, v, -1);
  std::optional<double> next = stepped(property, v, 1);
  // Stepping counts from the end for a value beyond the range, so the prior of a value above the
  // maximum is the maximum less a step; the end itself is the nearer neighbour when it is valid.
  if (property.has_range() && v > property.get_max()) {
    if (const std::optional<double> end = normalised(property, property.get_max()); end && (!prior || *prior < *end))
      prior = end;
  } else if (property.has_range() && v < property.get_min()) {
    if (const std::optional<double> end = normalised(property, property.get_min()); end && (!next || *next > *end))
      next = end;
  }
  if (prior && next)
    value = nearer(v, *prior, *next);
  else if (prior || next)
    value = prior ? *prior : *next;
  else
    return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}

// The single-precision neighbours of a value are one unit of the last place of a float away.
result viewbase::round_nearest_single(const zyra_property& property, double& value) {
  const double v = value;
  int32_t exponent = 0;
  const double mantissa = std::frexp(v, &exponent);
  const double ulp = std::ldexp(1.0, -23);
  const double lo = std::ldexp(mantissa - ulp, exponent);
  const double hi = std::ldexp(mantissa + ulp, exponent);
  const std::optional<double> s = normalised(property, v);
  if (!s) {
    if (const std::optional<double> up = normalised(property, hi))
      value = *up;
    else if (const std::optional<double> down = normalised(property, lo))
      value = *down;
    return ZYRA_OK;  // without a valid neighbour the value stays as asked
  }
  if (*s == v) return ZYRA_OK;
  if (*s < v) {
    const std::optional<double> up = normalised(property, hi);
    value = up ? nearer(v, *s, *up) : *s;
  } else {
    const std::optional<double> down = normalised(property, lo);
    // A tie goes to s, which lies above.
    value = down ? nearer(v, *down, *s) : *s;
  }
  return ZYRA_OK;
}

result viewbase::round_to_valuelist(std::span<const double> values, double& value, int32_t option) {
  if (values.empty()) return ZYRAERR_NOTSUPPORT;
  const uint32_t word = static_cast<uint32_t>(option) & direction_mask;
  const double v = value;
  const size_t i = first_at_least(values, v, word == value_rounding::nearest_single);
  const bool past_end = i == values.size();
  if (word == 0 || word == value_rounding::nearest_single) {
    value = past_end ? values.back() : values[i];
    return ZYRA_OK;
  }
  if (word == value_rounding::nearest) {
    if (past_end)
      value = values.back();
    else
      value = i > 0 && values[i] - v > v - values[i - 1] ? values[i - 1] : values[i];
    return ZYRA_OK;
  }
  const int32_t k = steps_of(word);
  if (k > 0) {
    // From the value's place, k distinct values up; a run of equal values counts once.
    if (past_end) return ZYRAERR_OUTOFRANGE;
    size_t at = i;
    for (int32_t moved = 0; moved < k; ++moved) {
      const double current = values[at];
      while (at < values.size() && values[at] == current) ++at;
      if (at == values.size()) return ZYRAERR_OUTOFRANGE;
    }
    value = values[at];
    return ZYRA_OK;
  }
  // One distinct value down from the value's place.
  size_t at = i;
  while (at > 0 && !past_end && values[at - 1] == values[i]) --at;
  if (at == 0) return ZYRAERR_OUTOFRANGE;
  value = values[at - 1];
  return ZYRA_OK;
}

result viewbase::round_sensitivity_direct(double& value, int32_t option) {
  return round_to_valuelist(m_sensitivityTable, value, option);
}

// Over the allowed values when the driver lists them, else over the grid of CONTRAST GAIN.
result viewbase::round_contrastgain_direct(double& value, int32_t option) {
  if (!m_contrastGainTable.empty()) return round_to_valuelist(m_contrastGainTable, value, option);
  const zyra_property* gain = m_properties.device(prop_index::contrast_gain);
  if (gain == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const double min = gain->get_min();
  const double step = gain->get_step();
  const double count = step > 0 ? std::trunc((gain->get_max() - min) / step + 1) : 1;
  if (!(count >= 1 && count <= most_grid_values)) return ZYRAERR_NOTSUPPORT;
  std::vector<double> grid(static_cast<size_t>(count));
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = min + static_cast<double>(i) * step;
  const bool beyond = value > grid.back();
  ZYRA_TRY(round_to_valuelist(grid, value, option));
  // Past the end of the grid, nearest or not, the answer is the maximum.
  const uint32_t word = static_cast<uint32_t>(option) & direction_mask;
  if (beyond && (word == 0 || word == value_rounding::nearest || word == value_rounding::nearest_single))
    value = gain->get_max();
  return ZYRA_OK;
}

}  // namespace zyra
