// The exposure group of the command-set line sensor: EXPOSURE TIME drives the area rate (`AE`)
// or count (`FB`) in area mode, and in the line modes a line period, that is the line rate (`SS`,
// or `TE` for an edge trigger on code 308), through the timing model.
#include <algorithm>
#include <cmath>

#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;

const flags<prop_attr> k_rounded_rw = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
const flags<prop_attr> k_rounded_ro = prop_attr::readable | prop_attr::round_up;
constexpr int32_t k_gm_area = 8;
constexpr int32_t k_tr_edge = 2;
constexpr int32_t k_delay_on = 1;  // `DF`
// The single-precision margin of the nearest-value query.
constexpr double k_single_margin = 3.0 / (1 << 23);

// Compares against the ASCII digits only, so the result doesn't depend on a locale and a negative
// char is simply no digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Attribute changes rebuild the range, step and default from the timing model, and value changes
// show the exposure worked from the stored command state. Nothing is sent to the camera here. A
// camera without the exposure property is not an error.
result viewxline2cmd::update_exposure_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  xcmd2set& s = m_commands;
  zyra_property* exposure = prop(pi::exposure_time);
  if (exposure == nullptr) return ZYRA_OK;
  if (!changes.attributes.none()) {
    const line_range range = s.get_exposure_range().value_or(line_range{});
    if (is_model_308()) {
      // With the multi-line data mode the exposure follows the line rate, unless an edge starts it.
      const bool writable = !s.m_cmdDC.is_present() || s.m_cmdGM.current() == k_gm_area ||
                            (s.m_cmdTR.is_present() && s.m_cmdTR.current() == k_tr_edge);
      exposure->set_attribute(writable ? k_rounded_rw : k_rounded_ro);
      exposure->set_range(range.min, range.max, range.step);
      exposure->set_default(range.value);
    } else if (m_opening) {
      // While opening, attribute, range and default are all set without a comparison, as there is
      // no earlier state worth keeping.
      exposure->set_attribute(k_rounded_rw);
      exposure->set_range(range.min, range.max, range.step);
      exposure->set_default(range.value);
    } else {
      // After the opening the range and default are written only when they differ from what the
      // property holds, and the attribute stays as the opening left it.
      if (exposure->get_min() != range.min || exposure->get_max() != range.max || exposure->get_step() != range.step)
        exposure->set_range(range.min, range.max, range.step);
      if (exposure->get_default() != range.value) exposure->set_default(range.value);
    }
  }
  if (!changes.values.none()) exposure->set_value(s.get_exposure().value_or(0));
  return ZYRA_OK;
}

// Clamps an exposure first, then checks it, so a value past an end is moved onto the range before
// check_valid sees it. The clamp is skipped when the minimum exceeds the maximum, since std::clamp
// is undefined for such bounds. Any other property arriving here sends nothing and only raises the
// timing group.
result viewxline2cmd::set_exposure_property(zyra_property& property, uint32_t, double value) {
  const bool is_exposure = (property.get_id() & prop_id_bits::catalogue) == prop_id::exposure_time;
  // The exposure rounds any value onto its range: one past an end is that end, never a line rate
  // worked from a time below zero.
  if (is_exposure && property.get_min() <= property.get_max())
    value = std::clamp(value, property.get_min(), property.get_max());
  if (is_model_308()) {
    if (!is_exposure) {
      m_changes.raise(prop_group::timing, {});
      return ZYRAERR_UNREACH;
    }
    ZYRA_TRY(check_writable(property));
    ZYRA_TRY(check_valid(property, value));
    return set_exposure_code308(property, value);
  }
  if (!is_exposure) {
    m_changes.raise(prop_group::timing, {});
    return ZYRA_OK;
  }
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  xcmd2set& s = m_commands;
  result sent = ZYRA_OK;
  // Takes the results of the follow-up queries. It is kept apart from `sent`, so a failed
  // read-back does not turn an accepted exposure into an error.
  result slot = ZYRA_OK;
  if (get_sensor_mode() == propvalue::sensor_mode::area) {
    if (s.m_cmdAE.is_present()) {
      sent = m_transport.set_command_time(s.m_cmdAE, s.exposure_to_arearate(value).value_or(0));
      if (sent.succeeded()) m_transport.query_command(slot, s.m_cmdAQ);
    } else {
      sent = m_transport.set_command_value(s.m_cmdFB, s.exposure_to_count(value).value_or(0));
    }
  } else if (s.m_cmdSS.is_present() || s.m_cmdSSTime.is_present()) {
    // The mode the command already holds goes out again with the new rate, so only the rate
    // changes.
    sent = m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), s.exposure_to_linerate(value).value_or(0));
    if (sent.succeeded() && s.m_cmdTL.is_readable() && m_transport.query_command(slot, s.m_cmdTL))
      s.read_linerate_reply();
  }
  // Refused or not, the next refresh shows the exposure the camera keeps.
  m_changes.raise(prop_group::timing, {});
  if (sent.failed()) return sent;
  // Shows the exposure worked from the command state after the send, which can differ from the
  // request because the camera takes a rate or a count, not a time. The request itself is shown
  // only when no exposure can be worked out.
  property.set_value(s.get_exposure().value_or(value));
  return ZYRA_OK;
}

// Adds the line delay, summed over the stages after the first, to the exposure. With u = 0.5, 5
// stages and a delay of 10, an exposure of 100 gives 10 * 0.5 * 4 + 100 = 120. This is more than a
// calculation: it may also lower the stored delay.
double viewxline2cmd::delayed_target(double exposure) {
  xcmd2set& s = m_commands;
  cmd2_xLD& delay = s.m_cmdLD;
  const double u = delay.m_countTime;
  const double stages = s.m_cmdTI.current(1) - 1;
  int64_t n = delay.value().current;
  if (u > 0 && stages > 0) {
    // The largest whole delay whose total fits in the exposure: 100 / (4 * 0.5) = 50, so a stored
    // delay of 60 becomes 50 and the target 200. The comparison is made in double, so a quotient
    // too large for an integer is never converted.
    const double fitting = std::floor(exposure / (stages * u));
    // The delay may not outlast the exposure; the camera is told at the next clip.
    if (fitting < static_cast<double>(n)) {
      n = static_cast<int64_t>(fitting);
      delay.value().current = static_cast<int32_t>(n);
    }
  }
  return static_cast<double>(n) * u * stages + exposure;
}

// Expects a value already clamped and checked by set_exposure_property. The sensor mode, the
// trigger and the commands present decide which command carries the exposure; the ending is common
// to all modes.
result viewxline2cmd::set_exposure_code308(zyra_property& property, double x) {
  xcmd2set& s = m_commands;
  const int32_t mode = get_sensor_mode();
  const bool edge = is_triggeractive_edge();
  const bool delay_on = s.m_cmdDF.is_present() && s.m_cmdDF.current() == k_delay_on;
  result sent = ZYRA_OK;
  result slot = ZYRA_OK;
  // Set in the two line modes only, where a new line period can change which delay fits.
  bool clip = false;
  switch (mode) {
    case propvalue::sensor_mode::area:
      if (s.m_cmdAE.is_present()) {
        sent = m_transport.set_command_time(s.m_cmdAE, s.exposure_to_arearate(x).value_or(0));
        // The camera's own answer replaces the stored rate, but only if it starts with a digit.
        // The test for an empty reply must come before front(), which is undefined on an empty
        // string.
        if (sent.succeeded() && m_transport.query_command(slot, s.m_cmdAQ) && !s.m_cmdAQ.reply().empty() &&
            is_digit(s.m_cmdAQ.reply().front()))
          s.m_cmdAE.time().current = leading_real(s.m_cmdAQ.reply());
      } else {
        sent = m_transport.set_command_value(s.m_cmdFB, s.exposure_to_count(x).value_or(0));
      }
      break;
    case propvalue::sensor_mode::whole_lines:
      clip = true;
      if (edge) {
        const double target = delay_on ? delayed_target(x) : x;
        sent = m_transport.set_command_time(s.m_cmdTE, s.exposure_to_edgerate(target).value_or(0));
      } else {
        sent = m_transport.set_command_time(s.m_cmdSSTime, s.exposure_to_linerate(x).value_or(0));
      }
      break;
    case propvalue::sensor_mode::line:
      clip = true;
      if (!s.m_cmdTR.is_present()) {
        sent = m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), s.exposure_to_linerate(x).value_or(0));
      } else {
        const double binning = s.get_binning().vertical;
        if (edge) {
          double target = x;
          // Vertical binning multiplies the sum of exposure and delay, not the exposure alone: the
          // 120 of the example in delayed_target becomes 240 at a binning of 2. Without `DF`
          // neither delay nor binning enters the target.
          if (s.m_cmdDF.is_present()) target = (delay_on ? delayed_target(x) : x) * binning;
          sent = m_transport.set_command_time(s.m_cmdTE, s.exposure_to_edgerate(target).value_or(0));
        } else {
          const double rate = s.exposure_to_linerate(s.m_cmdDF.is_present() ? x * binning : x).value_or(0);
          sent = s.m_cmdSSTime.is_present() ? m_transport.set_command_time(s.m_cmdSSTime, rate)
                                            : m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), rate);
        }
      }
      break;
    default:
      sent = m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), s.exposure_to_linerate(x).value_or(0));
      break;
  }
  m_changes.raise(prop_group::timing, {});
  if (sent.failed()) return sent;
  // Runs only after an accepted exposure and before the property is refreshed. Its result is
  // dropped, so a refused delay does not fail an exposure the camera has taken.
  if (clip && s.m_cmdLD.is_present()) clip_linedelay().ignore();
  property.set_value(s.get_exposure().value_or(x));
  return ZYRA_OK;
}

// Replaces `value` with one the camera can take, chosen by `option`; on an error `value` is left
// as it was.
result viewxline2cmd::query_exposuretime(double& value, int32_t option) {
  const xcmd2set& s = m_commands;
  const uint32_t word = static_cast<uint32_t>(option);
  if (word == 0) {
    const std::optional<double> snapped = s.step_exposure(value, 0);
    if (!snapped) return ZYRAERR_INVALIDVALUE;
    value = *snapped;
    return ZYRA_OK;
  }
  if (word == value_rounding::nearest || word == value_rounding::nearest_single) {
    // Step 0 serves as the neighbour above and step -1 as the one below. If only one of them
    // exists, it is the answer however far away it lies.
    const std::optional<double> up = s.step_exposure(value, 0);
    const std::optional<double> down = s.step_exposure(value, -1);
    if (up && down) {
      // Between 10 and 20, a value of 14 gives 10, as 6 > 4, while 15 gives 20.
      if (word == value_rounding::nearest) {
        value = *up - value > value - *down ? *down : *up;  // a tie goes up
      } else {
        // Goes up unless the value is within the margin of the lower neighbour. With 10 and 20,
        // 10.000003 stays at 10 and 10.00001 goes to 20, so a value that lost precision as a float
        // is not pushed a whole step up.
        value = value > *down * (1 + k_single_margin) ? *up : *down;
      }
    } else if (up) {
      value = *up;
    } else if (down) {
      value = *down;
    } else {
      return ZYRAERR_INVALIDVALUE;
    }
    return ZYRA_OK;
  }
  const std::optional<double> stepped = s.step_exposure(value, query_step_count(option));
  if (!stepped) return ZYRAERR_OUTOFRANGE;
  value = *stepped;
  return ZYRA_OK;
}

}  // namespace zyra
