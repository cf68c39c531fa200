/*
 * Keeps the four master pulse properties in step with the camera commands "PMD", "PSC", "PGI" and
 * "PGN". While the view opens, update derives choices and ranges from what the commands allow and
 * then copies their values; afterwards it only refreshes which properties are effective or
 * volatile. set sends a host value and stores it once the camera has accepted it, or just stores
 * it while is_held is true. read asks the camera again, for the mode alone.
 */
#include "vexa/features/master_pulse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace mp = propvalue::master_pulse_mode;
namespace mps = propvalue::master_pulse_trigger_source;

constexpr double k_microsecondsPerSecond = 1e6;
// A requested interval more than this many microseconds above whole microseconds takes the next.
constexpr double k_microsecondRoundingSlack = 0.01;
constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;

// A mode other than start or burst goes out as 'N', the continuous letter.
int32_t mode_letter(int32_t mode) {
  switch (mode) {
    case mp::start:
      return 'S';
    case mp::burst:
      return 'B';
    default:
      return 'N';
  }
}

// The reverse of mode_letter: 'N' and any unknown letter read as continuous.
int32_t mode_of_letter(int32_t letter) {
  switch (letter) {
    case 'B':
      return mp::burst;
    case 'S':
      return mp::start;
    default:
      return mp::continuous;
  }
}

// With one choice or none there is nothing for the host to select, so the property stays
// read-only.
flags<prop_attr> access_for(const std::vector<int32_t>& values) {
  return values.size() > 1 ? k_readWrite : flags<prop_attr>(prop_attr::readable);
}

}  // namespace

result master_pulse_group::update(const group_changes& changes) {
  if (!is_served()) return ZYRA_OK;
  if (!changes.attributes.none()) {
    if (m_context.view.m_opening) {
      // The offers run before the loop below because they decide which properties are writable,
      // and the loop skips those that are not.
      offer_mode();
      offer_source();
      offer_interval();
      offer_burst();
    }
    const bool master_pulse =
        readable_equals(m_context.properties, prop_index::trigger_source, propvalue::trigger_source::master_pulse);
    for (size_t index : {prop_index::master_pulse_mode, prop_index::master_pulse_trigger_source,
                         prop_index::master_pulse_interval, prop_index::master_pulse_burst_times}) {
      zyra_property& property = *m_context.property(index);
      // A writable property stays writable under another trigger source; it is only marked as not
      // effective until the master pulse becomes the source.
      if (property.is_writable()) property.set_effective(master_pulse);
    }
    m_context.view.update_masterpulse_volatile().ignore();
  }
  // Values are copied from the camera during opening only. Later they change through set and, for
  // the mode, through read.
  if (!changes.values.none() && m_context.view.m_opening) update_values();
  return ZYRA_OK;
}

void master_pulse_group::offer_mode() {
  const cmd_char& pmd = m_context.camera.m_cmdPMD;
  if (!pmd.is_supported()) return;
  std::vector<int32_t> values;
  if (pmd.is_allowed('N')) values.push_back(mp::continuous);
  if (pmd.is_allowed('S')) values.push_back(mp::start);
  if (pmd.is_allowed('B')) values.push_back(mp::burst);
  zyra_property& mode = *m_context.property(prop_index::master_pulse_mode);
  mode.set_attribute(access_for(values));
  mode.set_valuelist(values);
}

void master_pulse_group::offer_source() {
  const vexa_camstate& c = m_context.camera;
  // A start source has a meaning only for the start and burst modes, so a camera whose "PMD"
  // allows neither is offered no source, even if it supports "PSC".
  if (!c.m_cmdPSC.is_supported() || !(c.m_cmdPMD.is_allowed('S') || c.m_cmdPMD.is_allowed('B'))) return;
  std::vector<int32_t> values;
  // Either letter 'M' or 'B' stands for an external source, and having both still adds one choice.
  if (c.m_cmdPSC.is_allowed('M') || c.m_cmdPSC.is_allowed('B')) values.push_back(mps::external);
  if (c.m_cmdPSC.is_allowed('I')) values.push_back(mps::software);
  zyra_property& source = *m_context.property(prop_index::master_pulse_trigger_source);
  source.set_attribute(access_for(values));
  source.set_valuelist(values);
}

void master_pulse_group::offer_interval() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& interval = *m_context.property(prop_index::master_pulse_interval);
  const cmd_long& pgi = counts_clocks() ? c.m_cmdPGI2 : c.m_cmdPGI;
  const std::optional<cmd_long::range> range = pgi.is_supported() ? pgi.get_range() : std::nullopt;
  // Without a supported command and a range the property is left untouched, and update_values
  // later skips it if it is not readable.
  if (!range) return;
  // Seconds of one count: a period of the timing clock, or a microsecond.
  const double unit = counts_clocks() ? 1 / c.m_timingClock : 1 / k_microsecondsPerSecond;
  interval.set_attribute(k_readWrite | prop_attr::round_up);
  // The range is converted from counts to seconds. In the microsecond form, 10 to 1000000 in steps
  // of 1 becomes 0.00001 to 1 second in steps of 0.000001.
  interval.set_range(range->min * unit, range->max * unit, range->step * unit);
  interval.set_default(pgi.get_default() * unit);
}

void master_pulse_group::offer_burst() {
  const cmd_long& pgn = m_context.camera.m_cmdPGN;
  const std::optional<cmd_long::range> range = pgn.is_supported() ? pgn.get_range() : std::nullopt;
  if (!range) return;
  zyra_property& burst = *m_context.property(prop_index::master_pulse_burst_times);
  burst.set_attribute(k_readWrite);
  burst.set_longrange(range->min, range->max, range->step);
  burst.set_default(pgn.get_default());
}

void master_pulse_group::update_values() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& mode = *m_context.property(prop_index::master_pulse_mode);
  if (mode.is_readable()) mode.set_value(mode_of_letter(c.m_cmdPMD.get_effectivevalue()), 0, !mode.is_writable());
  zyra_property& source = *m_context.property(prop_index::master_pulse_trigger_source);
  // Any letter other than 'I' reads as external, which matches the two external letters in
  // offer_source.
  if (source.is_readable()) source.set_value(letter_is(c.m_cmdPSC, 'I') ? mps::software : mps::external);
  zyra_property& interval = *m_context.property(prop_index::master_pulse_interval);
  if (interval.is_readable()) {
    // A count divided by the timing clock gives seconds: 5000 counts of a 1 MHz clock are 0.005
    // seconds. The other form divides microseconds by a million.
    interval.set_value(c.m_cmdPGI2.is_readable() ? c.m_cmdPGI2.get_adjustedvalue() / c.m_timingClock
                                                 : c.m_cmdPGI.get_adjustedvalue() / k_microsecondsPerSecond);
  }
  zyra_property& burst = *m_context.property(prop_index::master_pulse_burst_times);
  if (burst.is_readable()) burst.set_value(c.m_cmdPGN.get_adjustedvalue());
}

// All three conditions must hold: "ESC" at 'P', a trigger source other than the master pulse, and
// internal trigger handling set to a shorter exposure time. If one is false, set sends to the
// camera as usual.
bool master_pulse_group::is_held() const {
  const property_table& table = m_context.properties;
  return letter_is(m_context.camera.m_cmdESC, 'P') &&
         current_int(table, prop_index::trigger_source) != propvalue::trigger_source::master_pulse &&
         current_int(table, prop_index::internal_trigger_handling) ==
             propvalue::internal_trigger_handling::shorter_exposure_time;
}

void master_pulse_group::raise_trigger_group() { m_context.changes.raise(prop_group::trigger); }

result master_pulse_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  vexa_camstate& c = m_context.camera;
  // Worked out once, before anything is sent or stored, so the whole request follows one decision.
  const bool held = is_held();
  switch (property.get_id()) {
    case prop_id::master_pulse_mode: {
      result sent = ZYRA_OK;
      if (!held) {
        // The property is written only after the camera has accepted the letter, so a refused mode
        // leaves the old value showing. A held request skips the send but still updates the
        // property and raises the trigger group.
        sent = m_context.commands.set_command_char(c.m_cmdPMD, mode_letter(truncated_int(value)));
        if (sent.failed()) return sent;
      }
      property.set_value(value);
      m_context.view.update_masterpulse_volatile().ignore();
      raise_trigger_group();
      return sent;
    }
    case prop_id::master_pulse_trigger_source: {
      result sent = ZYRA_OK;
      if (!held) {
        // The letters come from the camera state and are not fixed here, because an external
        // source can be either 'M' or 'B'.
        const int32_t letter =
            truncated_int(value) == mps::software ? c.m_softwareSourceLetter : c.m_externalSourceLetter;
        sent = m_context.commands.set_command_char(c.m_cmdPSC, letter);
        if (sent.failed()) return sent;
      }
      property.set_value(value);
      raise_trigger_group();
      return sent;
    }
    case prop_id::master_pulse_interval:
      // Leaving the switch while held leads to the common store at the end: the interval is kept
      // unrounded and nothing is sent.
      if (held) break;
      return set_interval(property, value);
    case prop_id::master_pulse_burst_times:
      if (held) break;
      ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdPGN, truncated_int(value)));
      property.set_value(value);
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
  // Reached only by a held interval or burst count, since the other paths return inside the
  // switch.
  property.set_value(value);
  return ZYRA_OK;
}

result master_pulse_group::set_interval(zyra_property& interval, double seconds) {
  vexa_camstate& c = m_context.camera;
  cmd_long& pgi = counts_clocks() ? c.m_cmdPGI2 : c.m_cmdPGI;
  double count = 0;
  if (counts_clocks()) {
    // Rounds up to a whole clock count, so the interval is not shortened: 0.0000125 seconds at 1
    // MHz is 12.5 counts and becomes 13.
    count = std::ceil(seconds * c.m_timingClock);
  } else {
    const double microseconds = seconds * k_microsecondsPerSecond;
    count = std::floor(microseconds);
    // The slack absorbs small floating-point excess, which would otherwise add a whole
    // microsecond. 10.005 stays at 10, while 10.02 becomes 11.
    if (microseconds - count > k_microsecondRoundingSlack) count += 1;
  }
  const std::optional<cmd_long::range> range = pgi.get_range();
  // The limit is applied after the rounding, because rounding up could push the count just past
  // the maximum.
  if (range) count = std::clamp<double>(count, range->min, range->max);
  const result sent = m_context.commands.set_command_value(pgi, truncated_int(count));
  if (sent.failed()) return sent;
  // The property keeps the seconds the host asked for, not the count that was sent: a request of
  // 10.02 microseconds stays 10.02 although 11 goes out.
  interval.set_value(seconds);
  return sent;
}

result master_pulse_group::read(zyra_property& property, int32_t /*option*/) {
  if (!property.is_readable()) return ZYRAERR_NOTREADABLE;
  if (property.get_id() != prop_id::master_pulse_mode) return ZYRAERR_NOTSUPPORT;
  cmd_char& pmd = m_context.camera.m_cmdPMD;
  // The query comes before get_value so that the letter translated below is the camera's present
  // one. If it fails, the property keeps its old value.
  ZYRA_TRY(m_context.commands.query_command(pmd));
  const int32_t mode = mode_of_letter(pmd.get_value());
  property.set_value(mode);
  // A continuous generator does not change by itself.
  if (mode == mp::continuous) property.remove_attribute(prop_attr::is_volatile);
  return ZYRA_OK;
}

}  // namespace zyra
