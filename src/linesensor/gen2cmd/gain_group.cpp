// The gain group of the command-set line sensor: the tap-calibration memories (`GW`, `AI`), the
// contrast gain or per-tap gains and offsets (`GT`, `XS`), and the real-time gain correction with
// its level, interval and column spans (`RO`, `UI`, `UE`).
#include "base/int_set.h"
#include "linesensor/gen2base/realtime_correction.h"
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::k_rw;
using cmd2_props::mark_element;
using cmd2_props::set_word;

constexpr int32_t k_on = propvalue::off_on::on;
constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_seconds_a_minute = 60;
// Bounds both the taps offered and the tap properties the setter recognises, so the two must stay
// in agreement.
constexpr int32_t k_max_taps = 256;
// Bounds the region properties offered and those the setter recognises. It is separate from
// cmd2_xUE::k_max_spans, the number of spans one command can carry.
constexpr int32_t k_max_spans_offered = 16;
constexpr int32_t k_gain_element = 1;
constexpr int32_t k_offset_element = 2;

}  // namespace

result viewxline2cmd::update_gain_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  return update_gain_general(m_commands, changes);
}

// A readable count marks the work as done, so the first caller decides: when offer_tap_gains has
// reported the gain taps, the later call for the offsets changes nothing. Minimum and maximum are
// equal because the count is a fixed fact, not a setting.
void viewxline2cmd::report_tap_count(int32_t taps) {
  zyra_property* count = prop(pi::number_of_tapcalib);
  if (count == nullptr || count->is_readable()) return;
  count->set_attribute(prop_attr::readable);
  count->change_attribute2(prop_attr2::array_count, {});
  count->clear_accessflags();
  count->set_longrange(taps, taps, 0);
  count->set_value(taps);  // what it reports, before the gains are shown for each tap
}

// The memories a store or select command offers: every value of its range on its step.
void viewxline2cmd::offer_memories(zyra_property* property, const cmd2_xlong1& cmd) {
  if (property == nullptr) return;
  apply_command_attributes(*property, cmd);
  property->change_attribute2(prop_attr2::driver_mark, {});
  property->clear_accessflags();
  intset memories;
  memories.fill_range(cmd.value().min, cmd.value().max, cmd.value().step);
  property->set_valuelist(memories.values());
}

// Works in three stages: while opening, the properties are offered; on attribute changes, the
// correction's properties are marked in or out of effect; while opening again, the first values
// are filled in. The offers must come first, because the later stages go by the readable flags,
// the tap count and the region maximum they set.
result viewxline2cmd::update_gain_general(xcmd2set& set, const group_changes& changes) {
  zyra_property* mode = prop(pi::realtime_gain_correct_mode);
  zyra_property* level = prop(pi::realtime_gain_correct_level);
  zyra_property* interval = prop(pi::realtime_gain_correct_interval);
  zyra_property* regions = prop(pi::number_of_realtime_gain_correct_region);
  auto tap = [this](uint32_t base, int32_t n) { return prop(base + static_cast<uint32_t>(n)); };
  auto span = [this](uint32_t base, int32_t n) { return prop(base + static_cast<uint32_t>(n)); };
  if (m_opening && !changes.attributes.none()) {
    if (set.m_cmdGW.is_present()) offer_memories(prop(pi::store_tap_calib_data_to_memory), set.m_cmdGW);
    if (set.m_cmdAI.is_present()) offer_memories(prop(pi::tap_calib_data_memory), set.m_cmdAI);
    offer_tap_gains(set);
    offer_realtime_correction(set);
  }
  if (!changes.attributes.none()) {
    const bool realtime =
        set.m_cmdRO.is_present() && realtime_correction_in_effect(m_properties) && set.m_cmdRO.current() > 0;
    // Properties that were never offered are not readable and are passed over.
    for (zyra_property* each : {level, interval})
      if (each != nullptr && each->is_readable()) each->set_effective(realtime);
    if (regions != nullptr && regions->is_readable()) {
      regions->set_effective(realtime);
      // Only the regions in use take effect. With a maximum of 4, a count of 2 and the correction
      // on, regions 0 and 1 are in effect and 2 and 3 are not; with the correction off, none is.
      const int32_t used = truncated_int(regions->get_value());
      for (int32_t n = 0; n < truncated_int(regions->get_max()); ++n)
        for (uint32_t base : {pi::realtime_gain_correct_region_hpos, pi::realtime_gain_correct_region_hsize})
          if (zyra_property* element = span(base, n)) element->set_effective(realtime && n < used);
    }
  }
  // Values are filled in only while opening. Later refreshes leave them alone, so what
  // set_gain_property stored stays shown.
  if (!m_opening || changes.values.none()) return ZYRA_OK;
  const zyra_property* count = prop(pi::number_of_tapcalib);
  // Stays 0 when no tap count was offered, which makes the per-tap loops below do nothing.
  const int32_t taps = count != nullptr && count->is_readable() ? truncated_int(count->get_value()) : 0;
  if (set.m_cmdGT.is_present()) {
    if (count != nullptr && count->is_readable()) {
      // One pending gain is held for the command, not one for each tap, so every tap starts from
      // the same value.
      for (int32_t n = 0; n < taps; ++n)
        if (zyra_property* gain = tap(pi::tapcalib_gain, n)) gain->set_value(set.m_cmdGT.pending(1));
    } else if (zyra_property* gain = prop(pi::contrast_gain)) {
      gain->set_value(set.m_cmdGT.pending(1));
    }
  } else if (set.m_cmdGT3.is_present()) {
    for (int32_t n = 0; n < taps; ++n)
      if (zyra_property* gain = tap(pi::tapcalib_gain, n)) gain->set_value(set.m_cmdGT3.pending(1));
  }
  // Index 2 is the offset within `XS`, the same place offer_tap_gains takes its range from and
  // send_gain_property writes it to.
  if (set.m_cmdXS.is_present())
    for (int32_t n = 0; n < taps; ++n)
      if (zyra_property* offset = tap(pi::tapcalib_offset, n)) offset->set_value(set.m_cmdXS.pending(2));
  if (set.m_cmdRO.is_present()) {
    // `RO` carries switch and level in one number: 3 shows as on with level 3, and 0 shows as off.
    // As 0 is not among the levels offered, the level then shows 1, the lowest one.
    if (mode != nullptr) mode->set_value(set.m_cmdRO.current() != 0 ? k_on : k_off);
    if (level != nullptr) level->set_value(set.m_cmdRO.current() != 0 ? set.m_cmdRO.current() : 1);
  }
  // The command counts in minutes and the property in seconds, so 5 shows as 300. The setter
  // divides by the same constant.
  if (set.m_cmdUI.is_present() && interval != nullptr) interval->set_value(set.m_cmdUI.current() * k_seconds_a_minute);
  if (set.m_cmdUE.is_present() && regions != nullptr) {
    regions->set_value(set.m_cmdUE.count());
    for (int32_t n = 0; n < truncated_int(regions->get_max()); ++n) {
      // The index stops at the last span the command holds, because more regions can be offered
      // than that; the regions beyond it repeat the last span's values.
      const int_pair current = set.m_cmdUE.current()[static_cast<size_t>(std::min(n, cmd2_xUE::k_max_spans - 1))];
      if (zyra_property* hpos = span(pi::realtime_gain_correct_region_hpos, n)) hpos->set_value(current.first);
      if (zyra_property* hsize = span(pi::realtime_gain_correct_region_hsize, n)) hsize->set_value(current.second);
    }
  }
  return ZYRA_OK;
}

// The gain and offset of each tap, or the one contrast gain of a camera with a single tap setting.
void viewxline2cmd::offer_tap_gains(const xcmd2set& set) {
  auto tap = [this](uint32_t base, int32_t n) { return prop(base + static_cast<uint32_t>(n)); };
  const cmd2_xlong2& pair = set.m_cmdGT;
  const cmd2_xlong3& triple = set.m_cmdGT3;
  // A tap range with a single value leaves nothing to choose, so one contrast gain is offered and
  // no tap count is reported. The setter sends that single tap number along with the gain.
  if (pair.is_present() && pair.value(0).min == pair.value(0).max) {
    if (zyra_property* gain = prop(pi::contrast_gain)) {
      gain->set_attribute(k_rw);
      gain->set_longrange(pair.value(1).min, pair.value(1).max, pair.value(1).step);
      gain->set_default(pair.pending(1));
    }
  } else if (pair.is_present() || triple.is_present()) {
    // `GT` is preferred when both forms are present, as it is in the setter, so the range offered
    // belongs to the command that is sent.
    const int_descriptor& taps = pair.is_present() ? pair.value(0) : triple.value(0);
    const int_descriptor& gains = pair.is_present() ? pair.value(1) : triple.value(1);
    const int32_t c = std::min(taps.max, k_max_taps);
    report_tap_count(c);
    for (int32_t n = 0; n < c; ++n) {
      zyra_property* gain = tap(pi::tapcalib_gain, n);
      if (gain == nullptr) continue;
      // In the three-value form a tap property holds two elements, the gain and the offset, which
      // the setter sends together.
      if (!pair.is_present()) gain->set_elementcount(2);
      set_word(gain, k_rw);
      mark_element(gain, n);
      gain->set_longrange(gains.min, gains.max, gains.step);
      gain->set_default(gains.pending);
    }
  }
  // Independent of the gains above, so a camera may offer offsets alone or next to any form of
  // gain.
  if (set.m_cmdXS.is_present()) {
    // The range holds tap numbers, so the count is the highest number plus one: a maximum of 7
    // gives 8 taps.
    const int32_t c = std::min(set.m_cmdXS.value(1).max + 1, k_max_taps);
    report_tap_count(c);
    const int_descriptor& offsets = set.m_cmdXS.value(2);
    for (int32_t n = 0; n < c; ++n) {
      zyra_property* offset = tap(pi::tapcalib_offset, n);
      if (offset == nullptr) continue;
      offset->set_attribute(k_rw);
      mark_element(offset, n);
      offset->set_longrange(offsets.min, offsets.max, offsets.step);
      offset->set_default(offsets.pending);
    }
  }
}

// The real-time gain correction: its switch, level, interval and the spans it measures.
void viewxline2cmd::offer_realtime_correction(const xcmd2set& set) {
  zyra_property* mode = prop(pi::realtime_gain_correct_mode);
  zyra_property* level = prop(pi::realtime_gain_correct_level);
  zyra_property* interval = prop(pi::realtime_gain_correct_interval);
  zyra_property* regions = prop(pi::number_of_realtime_gain_correct_region);
  auto span = [this](uint32_t base, int32_t n) { return prop(base + static_cast<uint32_t>(n)); };
  if (set.m_cmdRO.is_present()) {
    if (mode != nullptr) {
      mode->set_attribute(k_rw);
      mode->add_modevalue(k_off);
      mode->add_modevalue(k_on);
    }
    std::vector<int32_t> levels;
    // A step of 0 would keep the loop below from ever ending, so it counts as 1.
    const int32_t step = std::max(1, set.m_cmdRO.value().step);
    // Levels start at 1 because 0 means off: a maximum of 7 on a step of 3 gives 1, 4 and 7. The
    // 64-bit counter keeps the last addition from overflowing near the top of the 32-bit range.
    for (int64_t v = 1; v <= set.m_cmdRO.value().max; v += step) levels.push_back(static_cast<int32_t>(v));
    if (level != nullptr) {
      // With one level or none there is nothing to choose, so the property is read-only.
      level->set_attribute(levels.size() > 1 ? k_rw : flags<prop_attr>(prop_attr::readable));
      level->set_valuelist(levels);
    }
  }
  if (set.m_cmdUI.is_present() && interval != nullptr) {
    std::vector<int32_t> seconds;
    // Each allowed number of minutes becomes seconds, multiplied in 64 bits and then saturated, so
    // a large entry cannot overflow.
    for (int32_t minutes : set.m_cmdUI.value().allowed.values())
      seconds.push_back(saturated_int(int64_t{minutes} * k_seconds_a_minute));
    interval->set_attribute(seconds.size() > 1 ? k_rw : flags<prop_attr>(prop_attr::readable));
    interval->set_valuelist(seconds);
  }
  if (set.m_cmdUE.is_present() && regions != nullptr) {
    const cmd2_xUE& spans = set.m_cmdUE;
    const int32_t c = std::min(spans.max_count(), k_max_spans_offered);
    regions->set_attribute(k_rw);
    // The maximum set here is also the loop bound update_gain_general uses to walk the region
    // properties.
    regions->set_longrange(1, c, 1);
    regions->set_default(1);
    for (int32_t n = 0; n < c; ++n) {
      // Regions from the fifth on repeat the last span's defaults.
      const int_pair pending = spans.pending()[static_cast<size_t>(std::min(n, cmd2_xUE::k_max_spans - 1))];
      for (auto [base, limits, initial] :
           {std::tuple{pi::realtime_gain_correct_region_hpos, &spans.position(), pending.first},
            std::tuple{pi::realtime_gain_correct_region_hsize, &spans.size(), pending.second}}) {
        zyra_property* element = span(base, n);
        if (element == nullptr) continue;
        element->set_attribute(k_rw);
        // A lone region is left unmarked, as there are no others to tell it from.
        if (c > 1) mark_element(element, n);
        element->set_longrange(limits->min, limits->max, limits->step);
        element->set_default(initial);
      }
    }
  }
}

// ---- the setter ----

// The column spans of the first `count` regions; none when one ends beyond the camera's columns.
std::optional<cmd2_xUE::request> viewxline2cmd::gain_spans(int32_t count) const {
  const cmd2_xUE& ue = m_commands.m_cmdUE;
  // A count above the command's limit is cut to it, so regions past that limit are neither checked
  // nor sent; a negative count gives an empty request.
  cmd2_xUE::request spans{.values = {}, .count = std::clamp(count, 0, cmd2_xUE::k_max_spans)};
  for (int32_t k = 0; k < spans.count; ++k) {
    const int32_t position = value_of(pi::realtime_gain_correct_region_hpos + static_cast<uint32_t>(k), 0);
    const int32_t size = value_of(pi::realtime_gain_correct_region_hsize + static_cast<uint32_t>(k), 0);
    // A span may end exactly at the last column: with a width of 4096, position 4000 and size 96
    // pass and size 97 does not. The sum is made in 64 bits because two large 32-bit values could
    // overflow.
    if (int64_t{position} + size > ue.width()) return std::nullopt;
    spans.values[static_cast<size_t>(k)] = {position, size};
  }
  return spans;
}

// Stores the new value before sending it, because send_gain_property and gain_spans build whole
// commands out of the property values and must find the new one there. The old value is read first
// so that it can be put back.
result viewxline2cmd::set_gain_property(zyra_property& property, uint32_t element, double x) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, x));
  const int32_t e = static_cast<int32_t>(element & prop_id_bits::element);
  const double d = property.get_elementvalue(e);
  // An unchanged value sends nothing but still raises the group. A property marked write_always is
  // sent each time, even with the same value.
  if (x == d && !property.get_attribute().has(prop_attr::write_always)) {
    raise(prop_group::contrast_gain);
    return ZYRA_OK;
  }
  property.set_value(x, e);
  const result sent = send_gain_property(property, e, x);
  if (sent.failed()) {
    // The camera did not take the value, so the element shows the previous one again, and the
    // group is not raised.
    property.set_value(d, e, true);
    return sent;
  }
  raise(prop_group::contrast_gain);
  return sent;
}

// Turns one property into its command. Position, size, count and level travel only while the
// correction is on; otherwise they are just kept in the properties and the call succeeds.
// Switching the correction on then sends them.
result viewxline2cmd::send_gain_property(zyra_property& property, int32_t e, double x) {
  xcmd2set& s = m_commands;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const int32_t whole = truncated_int(x);
  // Read from the property, not from `RO`. When the mode itself is being set, it already holds the
  // new value.
  const bool correcting = value_of(pi::realtime_gain_correct_mode, k_off) == k_on;
  switch (id) {
    case prop_id::store_tap_calib_data_to_memory:
      return m_transport.set_command_value(s.m_cmdGW, whole);
    case prop_id::tap_calib_data_memory:
      return m_transport.set_command_value(s.m_cmdAI, whole);
    case prop_id::contrast_gain:
      return m_transport.set_command_pair(s.m_cmdGT, s.m_cmdGT.value(0).min, whole);
    case prop_id::realtime_gain_correct_mode:
      // Switching off sends level 0 and leaves the level property alone, so switching on again
      // uses the level chosen before.
      if (whole != k_on) return m_transport.set_command_value(s.m_cmdRO, 0);
      // The spans go out before the level that starts the correction, so it does not start on old
      // columns. If a span does not fit or is refused, the method returns here and the correction
      // is not switched on.
      if (s.m_cmdUE.is_present()) {
        const std::optional<cmd2_xUE::request> spans =
            gain_spans(value_of(pi::number_of_realtime_gain_correct_region, 0));
        if (!spans) return ZYRAERR_INVALIDGAINREGIONS;
        ZYRA_TRY(m_transport.set_command_spans(s.m_cmdUE, *spans));
      }
      return m_transport.set_command_value(s.m_cmdRO, value_of(pi::realtime_gain_correct_level, 0));
    case prop_id::realtime_gain_correct_level:
      // With the correction off the level must not be sent, since any level above 0 in `RO` would
      // switch it on.
      return correcting ? m_transport.set_command_value(s.m_cmdRO, whole) : result(ZYRA_OK);
    case prop_id::realtime_gain_correct_interval:
      // Back to whole minutes: 300 gives 5. The values offered are multiples of 60, so those leave
      // no remainder.
      return m_transport.set_command_value(s.m_cmdUI, whole / k_seconds_a_minute);
    case prop_id::number_of_realtime_gain_correct_region: {
      if (!correcting) return ZYRA_OK;
      // The new count decides how many regions are checked, so raising it fails if a region it
      // brings in ends beyond the columns.
      const std::optional<cmd2_xUE::request> spans = gain_spans(whole);
      if (!spans) return ZYRAERR_INVALIDGAINREGIONS;
      return m_transport.set_command_spans(s.m_cmdUE, *spans);
    }
    default:
      break;
  }
  if (const std::optional<int32_t> tap = family_element(id, prop_id::tapcalib_gain, k_max_taps)) {
    if (s.m_cmdGT.is_present()) return m_transport.set_command_pair(s.m_cmdGT, *tap, whole);
    // The three-value form carries gain and offset: element 0 writes both.
    if (e == 0) {
      property.set_value(x, k_gain_element);
      property.set_value(x, k_offset_element);
    }
    // The command always takes both values, so setting one element sends the other again as the
    // property holds it.
    return m_transport.set_command_triple(s.m_cmdGT3, {*tap, truncated_int(property.get_elementvalue(k_gain_element)),
                                                       truncated_int(property.get_elementvalue(k_offset_element))});
  }
  if (const std::optional<int32_t> tap = family_element(id, prop_id::tapcalib_offset, k_max_taps))
    return m_transport.set_command_quad(s.m_cmdXS, {0, *tap, truncated_int(property.get_value()), 0});
  // One moved or resized region resends every region in use, as the command carries the whole set.
  // The new number is already in its property, so gain_spans checks it together with the others.
  if (family_element(id, prop_id::realtime_gain_correct_region_hpos, k_max_spans_offered) ||
      family_element(id, prop_id::realtime_gain_correct_region_hsize, k_max_spans_offered)) {
    if (!correcting) return ZYRA_OK;
    const std::optional<cmd2_xUE::request> spans = gain_spans(value_of(pi::number_of_realtime_gain_correct_region, 0));
    if (!spans) return ZYRAERR_INVALIDPARAM;
    return m_transport.set_command_spans(s.m_cmdUE, *spans);
  }
  // Reached by a property with no command here; set_gain_property takes it as a failure and puts
  // the old value back.
  return ZYRAERR_UNREACH;
}

}  // namespace zyra
