/*
 * Derives exposure limits from a sensor's frame rates and writes a changed exposure pair to the
 * grabber. The limits are only computed here; apply_exposure does not check the request against
 * them, so a caller has to do so beforehand. Its writes run under a guard that suspends
 * acquisition where the grabber asks for it.
 */
#include "flatpanel/exposure.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace zyra {

namespace {

constexpr double k_microsecond = 1e-6;
constexpr double k_millisecond = 1e-3;

// The types whose exposure the panel times in microseconds.
constexpr std::array<int32_t, 25> k_microsecond_types{157, 158, 167, 170, 173, 178, 181, 182, 183, 185, 189, 191, 193,
                                                      194, 195, 196, 199, 202, 203, 204, 206, 253, 258, 263, 265};

// A missing or zero rate gives a limit of 0 instead of a division by zero.
double inverse_or_zero(std::optional<double> rate) { return rate && *rate != 0 ? 1 / *rate : 0; }

// Parsing stops at the first character that does not fit, so "2.5s" reads as 2.5. Infinity and NaN
// are refused.
std::optional<double> decimal(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  static_cast<void>(end);
  return value;
}

// Acquisition stays suspended while the pair changes, on grabbers that need it.
class acquisition_pause {
 public:
  // The answer is stored once, so that resume runs exactly when suspend did, early error returns
  // included.
  explicit acquisition_pause(exposure_items& items) : m_items(items), m_paused(items.pauses_for_exposure()) {
    if (m_paused) m_items.suspend();
  }
  acquisition_pause(const acquisition_pause&) = delete;
  acquisition_pause& operator=(const acquisition_pause&) = delete;
  ~acquisition_pause() {
    if (m_paused) m_items.resume();
  }

 private:
  exposure_items& m_items;
  bool m_paused;
};

}  // namespace

double fps_exposure_unit(int32_t typeCode) {
  for (const int32_t type : k_microsecond_types) {
    if (type == typeCode) return k_microsecond;
  }
  return k_millisecond;
}

fps_exposure_limits fps_exposure_range(const fpssensorinfo* sensor, std::string_view overrideMax) {
  fps_exposure_limits limits;
  if (sensor == nullptr || sensor->get_sensortype() == 0) return limits;
  limits.unit = fps_exposure_unit(sensor->get_sensortype());
  limits.minimum = inverse_or_zero(sensor->get_max_framerate());
  // At 30 frames per second the minimum is 33.33 ms, which becomes 34 ms on the millisecond grid.
  limits.roundedMinimum = std::ceil(limits.minimum / limits.unit) * limits.unit;
  limits.maximum = inverse_or_zero(sensor->get_min_framerate());
  if (!overrideMax.empty()) {
    const std::optional<double> given = decimal(overrideMax);
    if (given && *given > 0 && *given > limits.minimum) limits.maximum = *given;
  }
  return limits;
}

result apply_exposure(exposure_items& items, exposure_pair& pair) {
  const acquisition_pause pause(items);
  const bool exposureChanged = pair.applied != pair.requested;
  const bool halfChanged = pair.appliedHalf != pair.requestedHalf;
  auto write_half = [&] { return items.set_half(pair.requestedHalf); };
  auto write_exposure = [&] { return items.set_exposure(pair.requested); };
  auto read_half = [&] { return items.get_half(pair.appliedHalf); };
  auto read_exposure = [&] { return items.get_exposure(pair.applied); };
  // Going from 0.10 and 0.05 to 0.04 and 0.02, the half drops first. Going up, the exposure is
  // written first and the half follows, so it never exceeds the exposure.
  if (exposureChanged && halfChanged) {
    if (pair.requestedHalf < pair.appliedHalf) ZYRA_TRY(write_half());
    ZYRA_TRY(write_exposure());
    ZYRA_TRY(write_half());
    ZYRA_TRY(read_exposure());
    return read_half();
  }
  if (exposureChanged) {
    // A shorter exposure takes its half down first.
    if (pair.requested / 2 < pair.appliedHalf) {
      // From 0.10 and 0.05 to a request of 0.06, the half goes to 0.03 first. A longer exposure
      // leaves the half as it is.
      pair.requestedHalf = pair.requested / 2;
      ZYRA_TRY(write_half());
      ZYRA_TRY(read_half());
    }
    ZYRA_TRY(write_exposure());
    return read_exposure();
  }
  if (halfChanged) {
    ZYRA_TRY(write_half());
    return read_half();
  }
  return 1;
}

}  // namespace zyra
