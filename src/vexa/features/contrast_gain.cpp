/*
 * Maps the camera's gain and offset commands to the host's properties and back. update() refreshes
 * the offset, the taps, then the gain in the one form that fits the model, and last the direct
 * gain view, which rewrites the gain that was just stored. set() decodes the option bits, picks
 * the matching form and sends the command, while read() queries the camera afresh for the gain and
 * offset. The forms share the command objects in m_context.camera, and the channelled ones also
 * share a selected channel, so a channel must be selected before its value is used. Direct gain
 * mode changes how the gain is shown, not the code in the camera.
 */
#include "vexa/features/contrast_gain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/gain_tables.h"
#include "vexa/features/shared_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;

constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;
// Entering the direct mode adds exactly these marks and leaving it removes the same set, so a mark
// added here is handled on both paths.
constexpr flags<prop_attr> k_directGainMarks = prop_attr::round_up | prop_attr::irregular;
constexpr double k_directGainStep = 0.01;

// The slow-scan analogue gain letters and the CONTRAST GAIN they stand for.
constexpr cmdcharvalue k_sagTable[] = {{'L', 0}, {'H', 1}, {'S', 2}};

constexpr int32_t k_threeGains = 3;
// The ids of the tap properties step by this much from one tap to the next.
constexpr uint32_t k_tapIdStep = 0x10;
constexpr int32_t k_twoGains = 2;
// Views are channels of m_cmdCEGCh2 and are counted from 1.
constexpr int32_t k_firstView = 1;
constexpr int32_t k_secondView = 2;
// The lowest gain of a high-dynamic-range model: its gain 0 is the high dynamic range.
constexpr int32_t k_hdrLowestGain = 1;
constexpr int32_t k_hdrGainCode = 0;

// The types whose direct gain follows the first "CEG" always, and those that follow the second in
// the slow scan.
constexpr int32_t k_firstGainTypes[] = {60, 62, 100};
constexpr int32_t k_slowGainTypes[] = {57, 58, 59, 63, 67};

bool is_one_of(int32_t type, std::span<const int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool attributes_due(const group_changes& changes) { return !changes.attributes.none(); }
bool values_due(const group_changes& changes) { return !changes.values.none(); }

// With the bit layout given in the header, option 0x02000001 yields component 1 here and view 2 in
// view_of(). Component 0 means the gain as a whole.
int32_t component_of(int32_t option) { return option & static_cast<int32_t>(prop_id_bits::element); }
int32_t view_of(int32_t option) {
  return static_cast<int32_t>((static_cast<uint32_t>(option) & prop_id_bits::view) >> prop_id_bits::view_shift);
}
// The ratio mark is the top bit, which is the sign bit of an int32_t, so the test is made on the
// unsigned value.
bool is_ratio_request(int32_t option) { return (static_cast<uint32_t>(option) & prop_id_bits::ratio_access) != 0; }

// A component gain from its ratio: rounded up and kept within the property's range.
int32_t clamp_ceil(const zyra_property& gain, double value) {
  // Rounding comes before the limit: in a range of 0 to 255, 50.5 becomes 51 and 255.2 becomes
  // 256, then 255. std::clamp needs a minimum that is not above the maximum, so the property's
  // range must be set first.
  const double limited = std::clamp(std::ceil(value), gain.get_min(), gain.get_max());
  return truncated_int(limited);
}

}  // namespace

contrast_gain_group::contrast_gain_group(const group_context& context) : m_context(context) {}

// An empty span tells the callers to show and send plain codes even in the direct mode.
std::span<const double> contrast_gain_group::table() const {
  return m_context.facts.has_second_gain_table() ? contrast_gain_table() : std::span<const double>{};
}

bool contrast_gain_group::is_direct_mode() const {
  return readable_equals(m_context.properties, prop_index::direct_gain_mode, oo::on);
}

cmd_long& contrast_gain_group::plain_gain() const {
  vexa_camstate& c = m_context.camera;
  return c.is_ceg_slowmode() ? c.m_cmdCEG2 : c.m_cmdCEG;
}

// Types in the first list stay with the first command even in the slow scan, types in the second
// list follow plain_gain(), and types in neither list use the first command.
cmd_long& contrast_gain_group::table_gain() const {
  vexa_camstate& c = m_context.camera;
  if (is_one_of(c.m_typeCode, k_firstGainTypes)) return c.m_cmdCEG;
  if (is_one_of(c.m_typeCode, k_slowGainTypes)) return plain_gain();
  return c.m_cmdCEG;
}

// A camera whose offset runs the other way shows and takes it mirrored within its range.
int32_t contrast_gain_group::shown_offset(int32_t camera_value) const {
  const vexa_camstate& c = m_context.camera;
  if (!c.m_capFlags.has(capability::offset_reversed)) return camera_value;
  const std::optional<cmd_long::range> range = c.m_cmdCEO.get_range();
  // With a range of 0 to 255 the camera value 10 is shown as 0 + 255 - 10 = 245, and 245 turns
  // back into 10. Since the mirror undoes itself, sent_offset() can use this same method. Without
  // a known range the value passes unchanged.
  return range ? range->min + range->max - camera_value : camera_value;
}

int32_t contrast_gain_group::sent_offset(double value) const { return shown_offset(truncated_int(value)); }

// update_direct_mode() has to stay last: it reads the gain that update_gain() stored and replaces
// its range and value with those of the current form. Run earlier, its factors would be
// overwritten by codes.
result contrast_gain_group::update(const group_changes& changes) {
  update_offset(changes);
  vexa_camstate& c = m_context.camera;
  if (c.m_cmdCEOCh.is_readable()) update_taps(c.m_cmdCEOCh, prop_index::tapcalib_offset, changes);
  update_gain(changes);
  update_direct_mode(changes);
  return ZYRA_OK;
}

void contrast_gain_group::update_offset(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  const cmd_long& ceo = c.m_cmdCEO;
  if (!ceo.is_readable()) return;
  zyra_property& offset = property(prop_index::contrast_offset);
  if (attributes_due(changes)) {
    update_property_attribute(offset, ceo);
    update_property_from_long(offset, ceo);
    // On a model without "ASL" support the offset has no effect while the scan letter is 'S'. It
    // stays listed with its range but is marked as not effective.
    const bool slow_scan_sag = !c.m_cmdASL.is_supported() && c.m_cmdSSP.is_readable() && letter_is(c.m_cmdSSP, 'S');
    offset.set_effective(!slow_scan_sag);
  }
  if (values_due(changes)) offset.set_value(shown_offset(ceo.get_adjustedvalue()));
}

void contrast_gain_group::update_taps(cmd_long_ch& taps, uint32_t first, const group_changes& changes) {
  // The limit keeps first + k inside the block of tap properties, whatever channel count the
  // camera reports.
  const int32_t count = std::clamp<int32_t>(taps.get_channelcount(), 0, k_gain_table_entries);
  zyra_property& number = property(prop_index::number_of_tapcalib);
  // Offsets and gains of the taps share this one count property. The first call during opening
  // fills it and makes it readable, so a second call leaves it alone. Its range runs from count to
  // count because the number is fixed.
  if (m_context.view.m_opening && !number.is_readable()) {
    number.set_attribute(prop_attr::readable);
    number.change_attribute2(prop_attr2::array_count, {});
    number.clear_accessflags();
    number.set_longrange(count, count, 0);
  }
  if (attributes_due(changes)) {
    for (int32_t k = 0; k < count; ++k) {
      zyra_property& tap = property(first + static_cast<uint32_t>(k));
      update_property_attribute(tap, taps);
      tap.change_attribute2(k == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
      if (const std::optional<cmd_long::range> range = taps.get_range()) {
        tap.set_longrange(range->min, range->max, range->step);
      }
    }
  }
  if (!values_due(changes)) return;
  for (int32_t k = 1; k <= count; ++k) {
    // Channels count from 1 and properties from 0, so channel 3 fills property first + 2. A
    // channel that cannot be selected is skipped, since the value read would otherwise be that of
    // the channel selected before; its property keeps its old value.
    if (!taps.select_channel(k)) continue;
    property(first + static_cast<uint32_t>(k - 1)).set_value(taps.get_adjustedvalue());
  }
}

// The first form that matches wins and returns, so the order of the tests is the order of
// precedence. A new form must be placed with that in mind: put behind a broader test, it would not
// be reached on a model that passes both.
void contrast_gain_group::update_gain(const group_changes& changes) {
  vexa_camstate& c = m_context.camera;
  zyra_property& gain = property(prop_index::contrast_gain);
  if (c.has_sag_slowscan()) {
    if (attributes_due(changes)) {
      update_property_attribute(gain, c.m_cmdSAG);
      update_property_from_char(gain, c.m_cmdSAG, k_sagTable);
    }
    if (values_due(changes)) c.m_cmdSAG.store_in_property(gain, k_sagTable).ignore();  // no row keeps it
    return;
  }
  if (c.m_cmdMCG.is_supported()) {
    // The three-gain form is set up and filled only while the view opens. Later values come from
    // set_three_gains() and read_gain(), so an update does not overwrite the gain they stored.
    if (!m_context.view.m_opening) return;
    if (attributes_due(changes)) {
      // Access and range come from "CEG" although the values travel through m_cmdMCG. The
      // follows_ratios mark added below is what lets set_ratio() accept the property.
      update_property_attribute(gain, c.m_cmdCEG);
      update_property_from_long(gain, c.m_cmdCEG);
      gain.set_elementcount(k_threeGains);
      gain.add_attribute(prop_attr::follows_ratios);
    }
    if (values_due(changes)) gain.set_value(c.m_cmdMCG.get_values()[0]);
    return;
  }
  if (c.is_ceg_slowmode()) {
    if (attributes_due(changes)) {
      update_property_attribute(gain, c.m_cmdCEG2);
      update_property_from_long(gain, c.m_cmdCEG2);
    }
    if (values_due(changes)) gain.set_value(c.m_cmdCEG2.get_adjustedvalue());
    return;
  }
  if (c.m_cmdCEG.is_supported()) {
    if (c.m_capFlags.has(capability::high_dynamic_range)) {
      update_hdr_gain(changes);
      return;
    }
    if (attributes_due(changes)) {
      update_property_attribute(gain, c.m_cmdCEG);
      update_property_from_long(gain, c.m_cmdCEG);
    }
    if (values_due(changes)) {
      // The mark asks for one fresh query before the value is shown. It is cleared even when the
      // query fails, so a failure is not retried on each update.
      if (c.m_cmdCEG.m_state.has(cmd_state::reread)) {
        m_context.commands.query_command(c.m_cmdCEG).ignore();  // the gain held stays
        c.m_cmdCEG.m_state.clear(cmd_state::reread);
      }
      gain.set_value(c.m_cmdCEG.get_adjustedvalue());
    }
    return;
  }
  if (c.m_cmdCEGA.is_supported()) {
    update_ab_gain(changes);
    return;
  }
  if (c.m_cmdCEGCh.is_readable()) {
    update_taps(c.m_cmdCEGCh, prop_index::tapcalib_gain, changes);
    return;
  }
  if (c.m_cmdCEGCh2.is_supported()) update_per_view_gain(changes);
}

void contrast_gain_group::update_hdr_gain(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  const cmd_long& ceg = c.m_cmdCEG;
  zyra_property& gain = property(prop_index::contrast_gain);
  zyra_property& hdr = property(prop_index::high_dynamic_range_mode);
  const bool opening = m_context.view.m_opening;
  if (attributes_due(changes)) {
    // On models with the hdr_needs_ssp_u flag the list of modes depends on the current "SSP"
    // letter, so it is built again at each attribute update. For the others the list made at
    // opening stays valid.
    const bool rebuild = opening || c.m_capFlags.has(capability::hdr_needs_ssp_u);
    if (rebuild) {
      if (opening) hdr.set_attribute(k_readWrite);
      hdr.clear_valuelist();
      hdr.add_modevalue(oo::off);
      if (!(c.m_capFlags.has(capability::hdr_needs_ssp_u) && letter_is(c.m_cmdSSP, 'U'))) hdr.add_modevalue(oo::on);
    }
    if (opening) {
      update_property_attribute(gain, ceg);
      if (const std::optional<cmd_long::range> range = ceg.get_range()) {
        // The range starts at 1 so that the host cannot pick code 0 as a gain, which would switch
        // on the high dynamic range.
        gain.set_longrange(k_hdrLowestGain, range->max, range->step);
      }
      gain.set_default(ceg.get_default());
    }
  }
  if (values_due(changes)) {
    // Only at opening is the mode derived from the gain code. Afterwards the property holds the
    // mode, and set_hdr_mode() derives the code from it.
    if (opening) hdr.set_value(ceg.get_value() == k_hdrGainCode ? oo::on : oo::off);
    gain.set_value(ceg.get_adjustedvalue(), 0, true);
  }
  // After the values, so that the mode read at open already decides.
  if (attributes_due(changes)) {
    // The mode has to be settled before the gain, because the next line asks whether it is
    // effective. The gain is without effect only while the mode is both effective and on.
    hdr.set_effective(!(c.m_cmdASL.is_readable() && !letter_is(c.m_cmdASL, 'G')));
    gain.set_effective(!(hdr.is_effective() && hdr.get_int() == oo::on));
  }
}

void contrast_gain_group::update_ab_gain(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& gain = property(prop_index::contrast_gain);
  if (attributes_due(changes)) {
    update_property_attribute(gain, c.m_cmdCEGA);
    gain.set_elementcount(k_twoGains);
    if (const std::optional<cmd_long::range> range = c.m_cmdCEGA.get_range()) {
      gain.set_longrange(range->min, range->max, range->step);
    }
  }
  if (!values_due(changes)) return;
  const int32_t a = c.m_cmdCEGA.get_adjustedvalue();
  const int32_t b = c.m_cmdCEGB.get_adjustedvalue();
  // Element 0 shows the larger of the two gains and elements 1 and 2 show A and B: with A = 10 and
  // B = 14 they become 14, 10 and 14.
  gain.set_value(std::max(a, b));
  gain.set_value(a, 1);
  gain.set_value(b, 2);
}

void contrast_gain_group::update_per_view_gain(const group_changes& changes) {
  cmd_long_ch& views = m_context.camera.m_cmdCEGCh2;
  const view_copies copies = view_copies_of(m_context, view_copy_block::contrast_gain);
  // The gain of each view lives in separate copies of the property; without them there is nothing
  // to fill.
  if (!copies.exist()) return;
  if (m_context.view.m_opening) {
    if (attributes_due(changes)) {
      const flags<prop_attr> access = get_command_attribute(views);
      copies.single->add_attribute(access);
      m_context.view.set_attribute_allviews(copies.both, access.value(), false, false);
      for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
        if (const std::optional<cmd_long::range> range = views.get_range()) {
          copy->set_longrange(range->min, range->max, range->step);
        }
        copy->set_default(views.get_default());
      }
    }
    if (values_due(changes)) {
      for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
        // The copies start from the default, but a locked copy keeps the value it has. The
        // camera's values read further down are then stored without that test.
        if (!copy->is_locked()) copy->set_value(copy->get_default());
      }
    }
  }
  if (values_due(changes)) {
    // Both channels read through the same object, so each value must be taken before the next
    // channel is selected. The second view is left selected afterwards.
    views.select_channel(k_firstView);
    const int32_t first = views.get_adjustedvalue();
    views.select_channel(k_secondView);
    const int32_t second = views.get_adjustedvalue();
    show_per_view_gains(first, second);
  }
  // The main gain takes its attributes from the copy for both views, so this has to follow the
  // setup of the copies above.
  property(prop_index::contrast_gain).copy_attributes(*copies.both, true);
}

// The views' own gains, and what both show together: the larger one while they differ.
void contrast_gain_group::show_per_view_gains(int32_t first, int32_t second) {
  const view_copies copies = view_copies_of(m_context, view_copy_block::contrast_gain);
  if (!copies.exist()) return;
  const int32_t shown = std::max(first, second);
  copies.single->set_value(shown);
  copies.both->set_value(shown);
  // The flag marks that the common value does not hold for both views: gains of 5 and 9 show 9
  // with the flag set, while 7 and 7 show 7 with it cleared.
  copies.both->set_extra_flag(first != second);
  copies.first->set_value(first);
  copies.second->set_value(second);
}

void contrast_gain_group::update_direct_mode(const group_changes& changes) {
  if (!m_context.facts.em_features().has(em_feature::direct_gain)) return;
  const bool opening = m_context.view.m_opening;
  zyra_property& mode = property(prop_index::direct_gain_mode);
  if (opening && attributes_due(changes)) {
    mode.set_attribute(k_readWrite);
    mode.set_valuelist(std::vector<int32_t>{oo::off, oo::on});
  }
  // Each opening starts with plain codes; after that only set_direct_mode() changes the form.
  if (opening && values_due(changes)) mode.set_value(oo::off);
  update_contrastgain_table(attributes_due(changes), values_due(changes), opening);
}

void contrast_gain_group::update_contrastgain_table(bool attributes, bool values, bool convert) {
  const vexa_camstate& c = m_context.camera;
  const cmd_long& ceg = table_gain();
  const bool direct = is_direct_mode();
  const bool hdr_model = c.m_capFlags.has(capability::high_dynamic_range);
  zyra_property& gain = property(prop_index::contrast_gain);
  // Taken before the range and default are rewritten, so that the high-dynamic-range case below
  // works from the value the property held on entry.
  const double entry = gain.get_value();
  const std::optional<cmd_long::range> range = ceg.get_range();
  if (attributes) {
    if (direct) {
      gain.add_attribute(k_directGainMarks);
      if (!table().empty()) {
        // The table turns both ends of the code range into factors, so the range shown covers what
        // the camera's codes can reach. Without a table the codes themselves serve as the direct
        // gain.
        if (range)
          gain.set_range(gain_of_code(table(), range->min), gain_of_code(table(), range->max), k_directGainStep);
        gain.set_default(gain_of_code(table(), ceg.get_default()));
      } else {
        if (range) gain.set_range(hdr_model ? k_hdrLowestGain : range->min, range->max, range->step);
        gain.set_default(ceg.get_default());
      }
    } else {
      gain.remove_attribute(k_directGainMarks);
      if (hdr_model) {
        update_property_attribute(gain, ceg);
        if (range) gain.set_longrange(k_hdrLowestGain, range->max, range->step);
      } else {
        update_property_from_long(gain, ceg);
      }
      gain.set_default(ceg.get_default());
    }
  }
  if (!values) return;
  // With code 0 on a high-dynamic-range model the camera no longer knows the gain that was asked
  // for, so the property is the only place it survives. In the other cases the camera's code
  // decides.
  const int32_t code = ceg.get_adjustedvalue();
  double shown = code;
  if (hdr_model && code == k_hdrGainCode) {
    // The high dynamic range holds the gain that was asked for; only a switch of form converts it.
    shown = entry;
    if (convert && !table().empty()) {
      // When set_direct_mode() turns the mode on, the held value is a code and becomes a factor;
      // when it turns the mode off, the factor is looked up in the table and becomes an index
      // again.
      shown = direct ? gain_of_code(table(), truncated_int(entry)) : table_index_for(table(), entry);
    }
  } else if (direct && !table().empty()) {
    shown = gain_of_code(table(), code);
  }
  gain.set_value(shown, 0, direct);
}

result contrast_gain_group::set(zyra_property& target, int32_t option, double value) {
  // This comes before the general check because the value is a ratio here and not a gain, so the
  // gain's range does not apply to it. set_ratio() makes its own tests.
  if (is_ratio_request(option)) return set_ratio(target, option, value);
  ZYRA_TRY(check_set_request(target, value));
  vexa_camstate& c = m_context.camera;
  switch (target.get_id()) {
    case prop_id::high_dynamic_range_mode:
      return set_hdr_mode(target, value);
    case prop_id::contrast_gain:
      return set_gain(target, option, value);
    case prop_id::contrast_offset: {
      // The camera gets the mirrored value while the property must keep the host's: with a
      // reversed range of 0 to 255, a request of 245 sends 10, and the line below stores 245.
      ZYRA_TRY(set_long_command_from_property(m_context.sends, target, 0, c.m_cmdCEO, sent_offset(value)));
      target.set_value(truncated_int(value));  // the host's side of the mirrored offset
      return ZYRA_OK;
    }
    case prop_id::direct_gain_mode:
      return set_direct_mode(target, value);
    default:
      break;
  }
  // TAPCALIB GAIN[k] and TAPCALIB OFFSET[k]: index k addresses tap k + 1.
  const uint32_t id = target.get_id();
  for (auto [first_id, taps] :
       {std::pair{prop_id::tapcalib_gain, &c.m_cmdCEGCh}, std::pair{prop_id::tapcalib_offset, &c.m_cmdCEOCh}}) {
    if (id >= first_id && id < first_id + k_tapIdStep * k_gain_table_entries) {
      // The distance of the ids gives the index: an id 0x20 above the first gives 0x20 / 0x10 = 2,
      // which set_tap() turns into channel 3.
      return set_tap(target, *taps, (id - first_id) / k_tapIdStep, value);
    }
  }
  return ZYRAERR_INVALIDPROPERTY;
}

result contrast_gain_group::set_ratio(zyra_property& gain, int32_t option, double ratio) {
  if (!gain.get_attribute().has(prop_attr::follows_ratios)) return ZYRAERR_NOTWRITABLE;
  if (ratio < 0) return ZYRAERR_INVALIDPARAM;
  const int32_t component = component_of(option);
  std::array<double, k_threeGains> ratios{};
  for (int32_t k = 1; k <= k_threeGains; ++k) {
    // The new ratio stands in for the stored one of its component and the other two are kept. With
    // a base gain of 100, ratios of 1, 0.505 and 1.5 give gains of 100, 51 and 150, if the range
    // allows them.
    ratios[static_cast<size_t>(k - 1)] = k == component ? ratio : gain.get_elementratio(k);
  }
  const double base = gain.get_value();
  const cmd_rgblong::values gains = {clamp_ceil(gain, ratios[0] * base), clamp_ceil(gain, ratios[1] * base),
                                     clamp_ceil(gain, ratios[2] * base)};
  ZYRA_TRY(m_context.commands.set_command_triple(m_context.camera.m_cmdMCG, gains));
  // The ratio is remembered only after the camera has accepted the gains, so a refused request
  // leaves the ratios as they were. A component outside 1 to 3 sends the gains from the stored
  // ratios and stores nothing.
  if (component >= 1 && component <= k_threeGains) gain.set_elementratio(ratio, component);
  return ZYRA_OK;
}

result contrast_gain_group::set_gain(zyra_property& gain, int32_t option, double value) {
  vexa_camstate& c = m_context.camera;
  const int32_t element = component_of(option);
  // The direct mode is tested first because the value is then a factor, which the forms below
  // would take for a code.
  if (is_direct_mode()) return set_direct_gain(gain, option, value);
  if (c.has_sag_slowscan()) return set_char_command_from_property(m_context.sends, gain, c.m_cmdSAG, value, k_sagTable);
  if (c.m_cmdMCG.is_supported()) return set_three_gains(gain, option, value);
  if (c.m_cmdCEGA.is_supported()) return set_ab_gain(gain, option, value);
  if (c.m_cmdCEGCh2.is_supported()) return set_per_view_gain(gain, option, value);
  if (c.m_capFlags.has(capability::high_dynamic_range) &&
      effective_equals(m_context.properties, prop_index::high_dynamic_range_mode, oo::on)) {
    // The high dynamic range runs at gain code 0; the gain waits until it is switched off.
    gain.set_value(value);
    return ZYRA_OK;
  }
  return set_long_command_from_property(m_context.sends, gain, element, plain_gain(), value);
}

result contrast_gain_group::set_direct_gain(zyra_property& gain, int32_t option, double value) {
  vexa_camstate& c = m_context.camera;
  const int32_t element = component_of(option);
  if (c.is_ceg_slowmode()) return set_long_command_from_property(m_context.sends, gain, element, c.m_cmdCEG2, value);
  return set_index_command_from_table(m_context.sends, gain, element, c.m_cmdCEG, value, table());
}

result contrast_gain_group::set_three_gains(zyra_property& gain, int32_t option, double value) {
  const int32_t component = component_of(option);
  cmd_rgblong::values gains{};
  // Component 0 derives the three gains from the new value; a single component keeps the others at
  // the held gain. With ratios 1, 0.5 and 2, setting 20 for component 0 sends 20, 10 and 40, and
  // setting 33 for component 2 after that sends 20, 33 and 40.
  const double base = component == 0 ? value : truncated_int(gain.get_value());
  for (int32_t k = 1; k <= k_threeGains; ++k) {
    gains[static_cast<size_t>(k - 1)] = clamp_ceil(gain, gain.get_elementratio(k) * base);
  }
  if (component >= 1 && component <= k_threeGains) gains[static_cast<size_t>(component - 1)] = truncated_int(value);
  ZYRA_TRY(m_context.commands.set_command_triple(m_context.camera.m_cmdMCG, gains));
  gain.set_value(value, component);
  return ZYRA_OK;
}

result contrast_gain_group::set_ab_gain(zyra_property& gain, int32_t option, double value) {
  vexa_camstate& c = m_context.camera;
  const int32_t component = component_of(option);
  const int32_t asked = truncated_int(value);
  // Component 1 changes A alone, component 2 changes B alone, and component 0 gives both the same
  // gain. The one not asked for is sent again with its present value. The property is stored only
  // after both commands have succeeded.
  const int32_t a = component == 2 ? c.m_cmdCEGA.get_adjustedvalue() : asked;
  const int32_t b = component == 1 ? c.m_cmdCEGB.get_adjustedvalue() : asked;
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdCEGA, a));
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdCEGB, b));
  gain.set_value(asked, component);
  return ZYRA_OK;
}

result contrast_gain_group::set_per_view_gain(zyra_property& gain, int32_t option, double value) {
  cmd_long_ch& views = m_context.camera.m_cmdCEGCh2;
  views.select_channel(view_of(option));
  const result sent = m_context.commands.set_command_value(views, truncated_int(value));
  if (sent.failed()) return sent;
  // Both views are read back after the send, so that the common value and its flag reflect the
  // pair and not just the view that was set. The main gain follows only when the two agree,
  // because it has no single value otherwise.
  views.select_channel(k_firstView);
  const int32_t first = views.get_adjustedvalue();
  views.select_channel(k_secondView);
  const int32_t second = views.get_adjustedvalue();
  show_per_view_gains(first, second);
  if (first == second) gain.set_value(first);
  return sent;
}

result contrast_gain_group::set_tap(zyra_property& tap, cmd_long_ch& taps, uint32_t index, double value) {
  const int32_t channel = static_cast<int32_t>(index) + 1;
  if (channel <= taps.get_channelcount()) taps.select_channel(channel);
  const int32_t whole = truncated_int(value);
  // The limits come from the tap command itself, and the test is made on the truncated number
  // because that is what gets sent.
  if (!taps.is_value_allowed(whole)) return ZYRAERR_INVALIDPARAM;
  const result sent = m_context.commands.set_command_value(taps, whole);
  if (sent.succeeded()) tap.set_value(value);
  return sent;
}

// A switch the camera refuses keeps the mode it had.
result contrast_gain_group::set_hdr_mode(zyra_property& hdr, double value) {
  vexa_camstate& c = m_context.camera;
  const double old = hdr.get_value();
  // The new mode has to be stored before the code is chosen, because the next lines read it back
  // from the property. With a gain of 40, switching on sends code 0 and switching off sends 40. A
  // mode that is not effective also sends the gain.
  hdr.set_value(value);
  const bool on = hdr.is_effective() && hdr.get_int() == oo::on;
  const int32_t code = on ? k_hdrGainCode : property(prop_index::contrast_gain).get_int();
  // Raised before the send, so the group is marked as changed even when the camera refuses the
  // switch.
  m_context.changes.raise(prop_group::contrast_gain);
  const result sent = m_context.commands.set_command_value(c.m_cmdCEG, code);
  if (sent.failed()) {
    hdr.set_value(old);
    return sent;
  }
  return ZYRA_OK;
}

result contrast_gain_group::set_direct_mode(zyra_property& mode, double value) {
  // The order matters: the table update asks the mode property which form to build, and the gain
  // must already be of type real before a fractional factor is stored in it. No command goes to
  // the camera, since its code stays the same.
  mode.set_value(value, 0, true);
  property(prop_index::contrast_gain).set_type(truncated_int(value) == oo::on ? prop_type::real : prop_type::integer);
  update_contrastgain_table(true, true, true);
  return ZYRA_OK;
}

result contrast_gain_group::read(zyra_property& target, int32_t /*option*/) {
  vexa_camstate& c = m_context.camera;
  switch (target.get_id()) {
    case prop_id::contrast_gain:
      return read_gain(target);
    case prop_id::contrast_offset:
      ZYRA_TRY(m_context.commands.query_command(c.m_cmdCEO));
      // The fresh camera value passes through the same mirror as in update_offset(), so a read and
      // an update show the same number.
      target.set_value(shown_offset(c.m_cmdCEO.get_adjustedvalue()), 0, true);
      return ZYRA_OK;
    default:
      return ZYRAERR_INVALIDPROPERTY;
  }
}

result contrast_gain_group::read_gain(zyra_property& gain) {
  vexa_camstate& c = m_context.camera;
  if (c.has_sag_slowscan()) {
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdSAG));
    return c.m_cmdSAG.store_in_property(gain, k_sagTable);
  }
  if (c.m_cmdMCG.is_supported()) {
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdMCG));
    // Fills elements 1 to 3 and does not write element 0, the common gain.
    for (int32_t k = 1; k <= k_threeGains; ++k) gain.set_value(c.m_cmdMCG.get_values()[static_cast<size_t>(k - 1)], k);
    return ZYRA_OK;
  }
  if (c.m_cmdCEGA.is_supported()) {
    // Both queries come before the first store, so a failure in either leaves the property
    // unchanged.
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdCEGA));
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdCEGB));
    const int32_t a = c.m_cmdCEGA.get_adjustedvalue();
    const int32_t b = c.m_cmdCEGB.get_adjustedvalue();
    gain.set_value(std::max(a, b));
    gain.set_value(a, 1);
    gain.set_value(b, 2);
    return ZYRA_OK;
  }
  // The remaining models are read through the command that the slow scan or the normal scan uses,
  // the same choice that set_gain() makes for its last form.
  cmd_long& ceg = plain_gain();
  ZYRA_TRY(m_context.commands.query_command(ceg));
  gain.set_value(ceg.get_adjustedvalue(), 0, true);
  return ZYRA_OK;
}

}  // namespace zyra
