// The correction group of the command-set line sensor: the capture mode of a calibration capture,
// the dark subtraction and shading correction with the memories that hold their data and the
// stores into them, the calibration parameters, sensor-gap correction, and the intensity lookup
// table and gamma. The builders of code 308 and of the other codes share their steps; where they
// differ the step says so.
#include <cmath>

#include "base/int_set.h"
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::k_rw;
namespace capture = propvalue::capture_mode;
namespace data = propvalue::subtract_data_status;

const flags<prop_attr> k_rounded_rw = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr int32_t k_on = propvalue::off_on::on;
constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_gm_area = 8;
constexpr int32_t k_dc_whole_lines = 3;
constexpr int32_t k_td_backward = 2;
// The property numbers 2 and 3 of the calibration method stand for the `CM` numbers 1 and 1024.
// offer_method_and_target translates from `CM` to the property and the setter translates back, so
// a new method needs an entry in both places.
constexpr int32_t k_method_maximum = 2;
constexpr int32_t k_method_target = 3;
constexpr int32_t k_cm_plain = 1;
constexpr int32_t k_cm_target = 1024;
constexpr int32_t k_dark = 1;  // the kind in `CF`, `CL` and `CS`
constexpr int32_t k_shading = 2;
// The bits have the same numbers as the kinds above, but they may be combined: a status of 3 means
// dark and shading together, while a kind names exactly one of them.
constexpr int32_t k_dark_bit = 0x1;  // in a `QF` status and an `FC` value
constexpr int32_t k_shading_bit = 0x2;
constexpr int32_t k_held_both = k_dark_bit | k_shading_bit;
constexpr int32_t k_backward_index = 2;  // the `QF` value of the backward readout
constexpr int32_t k_lut_on = 1;          // `LT`

// A list with a single entry leaves nothing to choose, so its property becomes readable only. An
// empty list gets the same word.
flags<prop_attr> list_word(size_t values) { return values > 1 ? k_rw : flags<prop_attr>(prop_attr::readable); }

// Replaces the whole attribute word, so writability always follows the length of the latest list.
// A property that grew to two values becomes writable again without further steps.
void offer_list(zyra_property* property, const std::vector<int32_t>& values) {
  if (property == nullptr) return;
  property->set_attribute(list_word(values.size()));
  property->clear_busyflag();
  property->set_valuelist(values);
}

// A property that is not readable keeps its effective flag as it was.
void effective(zyra_property* property, bool on) {
  if (property != nullptr && property->is_readable()) property->set_effective(on);
}

// Expands a descriptor into single numbers, because the memory and store properties take a value
// list and the `FC` filter has to test memory by memory.
std::vector<int32_t> every_number(const int_descriptor& range) {
  intset numbers;
  numbers.fill_range(range.min, range.max, range.step);
  return {numbers.values().begin(), numbers.values().end()};
}

bool writable(const zyra_property* property) { return property != nullptr && property->is_writable(); }

// The data that a `QF` status or an `FC` entry says is held: 1 dark, 2 shading, 3 both; any other
// number holds none.
struct held_data {
  bool dark = false;
  bool shading = false;
};
held_data held_of(int32_t state) {
  // The range test comes before the bit tests, since other numbers share these bits: 5 would
  // otherwise read as dark, and -1 as both.
  if (state < 0 || state > k_held_both) return {};
  return {.dark = (state & k_dark_bit) != 0, .shading = (state & k_shading_bit) != 0};
}

}  // namespace

// ---- the camera's data state ----

void viewxline2cmd::bring_up_to_date(xcommand2& cmd) {
  // Asks the camera only when something marked the command stale. Code that changes the camera's
  // data must set that mark, or the builders go on showing the old answer.
  if (!cmd.m_status.has(cmd2_status::stale)) return;
  result slot = ZYRA_OK;
  m_transport.query_command(slot, cmd);  // a refused re-read leaves what the command holds
  // The mark goes even after a refused query, so a refusal is not repeated on each call. The next
  // query waits until a setter marks the command stale again.
  cmd.m_status.clear(cmd2_status::stale);
}

// Returns false when `QF` cannot be read and leaves both outputs untouched, so a caller has to
// choose its own fallback. A direction of -1 means the direction that `TD` holds now.
bool viewxline2cmd::get_calibdata_presence(bool& dark, bool& shading, int32_t direction) {
  cmd2_xQFn& qf = m_commands.m_cmdQF;
  if (!qf.is_readable()) return false;
  int32_t index = direction;
  // With a single value there is nothing to choose: an index left at -1 is not the backward one,
  // so m_first is read below.
  if (qf.m_twoValues) {
    if (!m_commands.m_cmdTD.is_present()) {
      // Without `TD` there is no direction to follow, so the first value is used whichever
      // direction was asked for.
      index = 1;
    } else if (direction == -1) {
      index = m_commands.m_cmdTD.current();
    }
  }
  bring_up_to_date(qf);
  const held_data held = held_of(index == k_backward_index ? qf.m_second : qf.m_first);
  dark = held.dark;
  shading = held.shading;
  return true;
}

// `QH` answers for one parameter at a time. The answer held is reused only when it is not stale
// and was asked for the same parameter, so forward flags are not taken for backward ones after a
// change of direction.
bool viewxline2cmd::get_calibstatus_flags(bool& first, bool& second, int32_t parameter) {
  cmd2_xQH& qh = m_commands.m_cmdQH;
  if (!qh.is_readable()) return false;
  if (qh.m_status.has(cmd2_status::stale) || qh.current() != parameter) {
    // The parameter is stored before the query, and the test above compares against it on the next
    // call.
    qh.value().current = parameter;
    result slot = ZYRA_OK;
    // The result of the query is not passed on: after a refusal the flags are those the command
    // already held, and the method still returns true.
    m_transport.query_command(slot, qh);
    qh.m_status.clear(cmd2_status::stale);
  }
  first = qh.m_firstFlag != 0;
  second = qh.m_secondFlag != 0;
  return true;
}

// The `QH` parameter of the readout direction: 1 for a backward readout.
int32_t viewxline2cmd::status_parameter() const {
  return m_commands.m_cmdTD.is_present() && m_commands.m_cmdTD.current() == k_td_backward ? 1 : 0;
}

calibration_presence viewxline2cmd::calibration_state() {
  // The -1 asks for the current readout direction, so the answer can change with `TD` although the
  // camera's data stayed the same.
  calibration_presence state;
  // Without the inquiry both calibrations count as possible, which keeps the properties usable.
  if (!get_calibdata_presence(state.dark, state.shading, -1)) state.dark = state.shading = true;
  return state;
}

// ---- the builders ----

result viewxline2cmd::update_correction_group(const group_changes& changes) {
  // With neither values nor attributes to renew, nothing is built and the camera is not asked.
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  if (is_model_308()) return build_corrections(m_commands, changes, true);
  return update_correction_general(m_commands, changes);
}

result viewxline2cmd::update_correction_general(xcmd2set& set, const group_changes& changes) {
  return build_corrections(set, changes, false);
}

// The memory lists that `FC` allows for each kind, or every memory when it allows none.
memory_lists viewxline2cmd::memory_choices(const xcmd2set& set) {
  memory_lists lists;
  const int_descriptor& range = set.m_cmdCL.value(0);
  const std::vector<int32_t> every = every_number(range);
  // Without `CF` the `FC` table is not consulted. Both kinds offer every memory, and the fallback
  // marks are not set here.
  if (!set.m_cmdCF.is_present()) {
    lists.dark = lists.shading = every;
    return lists;
  }
  cmd2_xFC& table = m_commands.m_cmdFC;
  if (table.is_present()) bring_up_to_date(table);
  // The memory number is the index into the `FC` table, and a number outside the table is skipped.
  // With memories 0 to 3 and entries 0, 1, 3, 2, the dark list becomes 1, 2 and the shading list
  // 2, 3.
  for (int32_t m : every) {
    if (m < 0 || m >= table.count()) continue;
    const held_data held = held_of(table.values()[static_cast<size_t>(m)]);
    if (held.dark) lists.dark.push_back(m);
    if (held.shading) lists.shading.push_back(m);
  }
  // An empty list is replaced by every memory so that the property still has values to show. The
  // mark tells offer_corrections that no memory held such data, and it then takes away the write
  // attribute.
  if (lists.dark.empty()) {
    lists.dark = every;
    lists.darkFallback = true;
  }
  if (lists.shading.empty()) {
    lists.shading = every;
    lists.shadingFallback = true;
  }
  return lists;
}

// The attributes are applied afresh from the command here, so offer_corrections takes the write
// attribute away only after this call. In the other order the removal could be undone.
void viewxline2cmd::offer_memory(zyra_property* property, const xcommand2& cmd, const std::vector<int32_t>& values) {
  if (property == nullptr) return;
  apply_command_attributes(*property, cmd);
  property->change_attribute2(prop_attr2::driver_mark, {});
  property->clear_busyflag();
  property->set_valuelist(values);
}

void viewxline2cmd::offer_store(zyra_property* property, bool has_data, bool line) {
  const cmd2_xlong2& store = m_commands.m_cmdCS;
  if (property == nullptr) return;
  apply_command_attributes(*property, store);
  property->change_attribute2(prop_attr2::driver_mark, {});
  property->clear_busyflag();
  // Without data of this kind there is nothing to store: the property can still be read, but not
  // written.
  if (!has_data) {
    property->remove_attribute(prop_attr::writable);
    property->add_attribute(prop_attr::readable);
  }
  property->set_valuelist(every_number(store.value(0)));
  property->set_default(store.value(0).min);
  // The setter tests this flag too. A store to a property that is not effective is answered with
  // the missing-data error, unless the property carries the suspended attribute.
  property->set_effective(line && has_data);
}

void viewxline2cmd::offer_intensity_limits(const xcmd2set& set) {
  // Field 0 holds the dark limit and field 1 the shading limit, in `BS` as well as in the first
  // pair of `BS4`. set_stable_limit sends them in the same order.
  for (auto [index, field] :
       {std::pair{pi::darkcalib_stable_max_intensity, 0}, std::pair{pi::shading_calib_stable_min_intensity, 1}}) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    const bool pair = set.m_cmdBS.is_present();
    if (!pair && !set.m_cmdBS4.is_present()) continue;
    // `BS` wins when both commands are present, and set_stable_limit makes the same choice. The
    // two must agree, or limits offered from one command would be sent with the other.
    const xcommand2& cmd = pair ? static_cast<const xcommand2&>(set.m_cmdBS) : set.m_cmdBS4;
    const int_descriptor& limits = pair ? set.m_cmdBS.value(field) : set.m_cmdBS4.value(field);
    apply_command_attributes(*property, cmd);
    property->clear_busyflag();
    property->set_longrange(limits.min, limits.max, limits.step);
    property->set_default(limits.pending);
    // With `BS4` the property gets two elements, one per tap, and both share the range and default
    // taken from the first pair.
    if (!pair) property->set_elementcount(2);
  }
}

void viewxline2cmd::offer_method_and_target(const xcmd2set& set, bool code308, bool area) {
  const cmd2_xCM& method = set.m_cmdCM;
  if (!method.is_present()) return;
  std::vector<int32_t> methods;
  if (method.allows_method(k_cm_plain)) methods.push_back(k_method_maximum);
  if (method.allows_method(k_cm_target)) methods.push_back(k_method_target);
  zyra_property* chosen = prop(pi::shading_calib_method);
  if (chosen != nullptr) {
    // The method is fixed when there is only one, and also in the area readout. Code 308 reads the
    // area from the `GM` value itself, the others take the flag worked out by build_corrections.
    const bool fixed = methods.size() < 2 || (code308 ? set.m_cmdGM.current() == k_gm_area : area);
    chosen->set_attribute(fixed ? flags<prop_attr>(prop_attr::readable) : k_rw);
    chosen->clear_busyflag();
    chosen->set_valuelist(methods);
    chosen->set_default(method.pending_method() == k_cm_target ? k_method_target : k_method_maximum);
  }
  // Without the target method the two target properties are left untouched.
  if (std::find(methods.begin(), methods.end(), k_method_target) == methods.end()) return;
  const flags<prop_attr> word =
      (code308 ? set.m_cmdGM.current() == k_gm_area : area) ? flags<prop_attr>(prop_attr::readable) : k_rw;
  int32_t lowest = method.target().min;
  // With a `CM` minimum of 60 and a model value of 100, for example, the floor property offers 60
  // and 100 while the target range starts at 100. show_correction_effects later moves that start
  // to the floor chosen.
  if (!code308 && lowest < set.m_modelValue) {
    // The one model with a lower target offers it beside its own.
    if (zyra_property* floor = prop(pi::shading_calib_target_min)) {
      floor->set_attribute(word);
      floor->clear_busyflag();
      const int32_t floors[] = {lowest, set.m_modelValue};
      floor->set_valuelist(floors);
      floor->set_default(set.m_modelFlags.has(line_model_flag::low_target_default) ? lowest : set.m_modelValue);
    }
    lowest = set.m_modelValue;
  }
  if (zyra_property* target = prop(pi::shading_calib_target)) {
    target->set_attribute(word);
    target->clear_busyflag();
    // A step of zero or less is raised to 1, so the range always has a usable step.
    target->set_longrange(lowest, method.target().max, std::max(1, method.target().step));
    target->set_default(method.target().pending);
  }
}

// The camera takes the sample count as a power of two, held in the third value of `JS`. The
// property shows the count itself, so exponents 4 to 6 in steps of 1 become 16, 32 and 64.
void viewxline2cmd::offer_samples(const xcmd2set& set, bool fixed) {
  const cmd2_xlong3& samples = set.m_cmdJS;
  zyra_property* property = prop(pi::shading_calib_samples);
  if (!samples.is_present() || property == nullptr) return;
  property->set_attribute(fixed ? flags<prop_attr>(prop_attr::readable) : k_rw);
  property->clear_busyflag();
  std::vector<int32_t> counts;
  const int_descriptor& exponent = samples.value(2);
  // Stopping below 31 keeps each count within a 32-bit integer, and the 64-bit counter keeps the
  // additions from overflowing. A negative exponent counts as 0 and gives 1, and a step below 1 is
  // raised so that the loop ends.
  for (int64_t e = exponent.min; e <= exponent.max && e < 31; e += std::max(1, exponent.step))
    counts.push_back(static_cast<int32_t>(int64_t{1} << std::max<int64_t>(e, 0)));
  property->set_valuelist(counts);
  // The same limits hold for the default: the exponent is clamped to 0 to 30 before the shift.
  property->set_default(static_cast<double>(int64_t{1} << std::clamp(exponent.pending, 0, 30)));
}

void viewxline2cmd::offer_status_and_lookup(const xcmd2set& set) {
  const cmd2_xQFn& qf = set.m_cmdQF;
  if (qf.is_present()) {
    std::vector<int32_t> states{data::none, data::forward};
    // Two values allow the directions to be told apart, so all four states are offered. When the
    // directions are combined, only none and both remain.
    if (qf.m_twoValues)
      states = qf.m_combinedDirections ? std::vector<int32_t>{data::none, data::both}
                                       : std::vector<int32_t>{data::none, data::forward, data::backward, data::both};
    for (uint32_t index : {pi::subtract_data_status, pi::shading_calib_data_status})
      if (zyra_property* property = prop(index)) {
        property->set_attribute(prop_attr::readable);
        property->set_valuelist(states);
      }
  }
  if (set.m_cmdGI.is_present())
    if (zyra_property* gap = prop(pi::sensor_gap_correct_mode)) {
      gap->set_attribute(k_rw);
      gap->add_modevalue(k_off);
      gap->add_modevalue(k_on);
      gap->set_default(k_off);
    }
  if (set.m_cmdLT.is_present()) {
    if (zyra_property* lut = prop(pi::intensity_lut_mode)) {
      lut->set_attribute(k_rw);
      lut->clear_busyflag();
      const int32_t modes[] = {propvalue::intensity_lut_mode::through, propvalue::intensity_lut_mode::page};
      lut->set_valuelist(modes);
      lut->set_default(set.m_cmdLT.pending() == k_lut_on ? propvalue::intensity_lut_mode::page
                                                         : propvalue::intensity_lut_mode::through);
    }
    if (zyra_property* page = prop(pi::intensity_lut_page)) {
      // There is a single page, number 1, so the property is readable only. set_intensitylut
      // refuses to change it as well.
      page->set_attribute(prop_attr::readable);
      page->add_modevalue(1);
      page->set_default(1);
      page->clear_busyflag();
    }
  }
  if (set.m_cmdLG.is_present())
    if (zyra_property* gamma = prop(pi::intensity_gamma)) {
      const time_descriptor& factor = set.m_cmdLG.gamma();
      gamma->set_attribute(k_rounded_rw);
      gamma->set_range(factor.min, factor.max, factor.step);
      gamma->clear_busyflag();
      gamma->set_default(factor.current);
    }
}

result viewxline2cmd::build_corrections(xcmd2set& set, const group_changes& changes, bool code308) {
  const int32_t now = get_sensor_mode();
  // Code 308 tests its readout; the others whether `GM` holds the area readout.
  const bool area = set.is_area_mode();
  // Everything that calibrates or corrects is offered for line readouts only. Code 308 excludes
  // two sensor modes by name, while the others just need the area flag to be clear.
  const bool line = code308 ? now != propvalue::sensor_mode::area && now != propvalue::sensor_mode::whole_lines : !area;
  // Attributes come before values, because show_correction_values skips properties that are not
  // readable and offer_corrections is what makes many of them readable.
  if (!changes.attributes.none()) {
    offer_corrections(set, code308, line, area);
    show_correction_effects(set, code308, area);
  }
  if (changes.values.none()) return ZYRA_OK;
  show_correction_values(set, line);
  return ZYRA_OK;
}

// The capture modes, the correction switches, the memories and the stores that the readout and
// the data the camera holds allow.
void viewxline2cmd::offer_corrections(xcmd2set& set, bool code308, bool line, bool area) {
  const bool has_cf = set.m_cmdCF.is_present();
  // The always_send mark on `DB` and `BA` decides whether the dark and shading parts are offered.
  // Without it the capture mode loses the matching entry, and the switch is left as it is.
  const bool dark_mark = set.m_cmdDB.m_status.has(cmd2_status::always_send);
  const bool shading_mark = set.m_cmdBA.m_status.has(cmd2_status::always_send);
  zyra_property* mode = prop(pi::capture_mode);
  zyra_property* subtract = prop(pi::subtract);
  zyra_property* shading = prop(pi::shading_correction);
  zyra_property* dark_memory = prop(pi::subtract_image_memory);
  zyra_property* shading_memory = prop(pi::shading_data_memory);
  zyra_property* dark_store = prop(pi::store_subtract_image_to_memory);
  zyra_property* shading_store = prop(pi::store_shading_data_to_memory);
  bool f1 = false;
  bool f2 = false;
  const calibration_presence state = calibration_state();
  // Normal capture is always in the list. If no calibration joins it, offer_list makes the capture
  // mode readable only.
  std::vector<int32_t> modes{capture::normal_data};
  if (line) {
    if (dark_mark) modes.push_back(capture::dark_calibration);
    if (shading_mark) {
      // Shading calibration builds on dark subtraction. With `CF` the first `QH` flag must be set,
      // the one show_correction_values displays as the subtract switch; without `CF` it is enough
      // that dark data is held.
      if (has_cf) {
        if (get_calibstatus_flags(f1, f2, status_parameter()) && f1) modes.push_back(capture::shading_calibration);
      } else if (state.dark) {
        modes.push_back(capture::shading_calibration);
      }
    }
  }
  offer_list(mode, modes);
  // Limits, method, samples and lookup table are offered only while opening. Later passes leave
  // their attributes alone, so a change of readout does not renew them here.
  if (m_opening) {
    offer_intensity_limits(set);
    offer_method_and_target(set, code308, area);
    offer_samples(set, code308 ? set.m_cmdGM.current() == k_gm_area : area);
    offer_status_and_lookup(set);
  }
  if (dark_mark) {
    std::vector<int32_t> values{k_off};
    // With `CF` the switch needs dark data already held. Without it, switching on loads the data
    // from a memory first, so on is offered in any line readout and set_correction_switch checks
    // the data after the load.
    if (line && (!has_cf || state.dark)) values.push_back(k_on);
    offer_list(subtract, values);
  }
  if (shading_mark && shading != nullptr) {
    std::vector<int32_t> values{k_off};
    bool choice = false;
    if (line) {
      // With `CF`, on appears only when shading data is held, and then it can be chosen. Without
      // `CF`, on is listed in every line readout, but the property stays readable only until dark
      // data is held.
      if (has_cf) {
        if (state.shading) {
          values.push_back(k_on);
          choice = true;
        }
      } else {
        values.push_back(k_on);
        choice = state.dark;  // offered, but only with dark data to correct
      }
    }
    shading->set_attribute(choice ? k_rw : flags<prop_attr>(prop_attr::readable));
    shading->clear_busyflag();
    shading->set_valuelist(values);
  }
  if (set.m_cmdCL.m_status.has(cmd2_status::always_send)) {
    const memory_lists lists = memory_choices(set);
    offer_memory(dark_memory, set.m_cmdCL, lists.dark);
    offer_memory(shading_memory, set.m_cmdCL, lists.shading);
    // The fallback marks count only when the camera has the `FC` table. Without one the lists may
    // have fallen back merely because there was nothing to read.
    const bool table = set.m_cmdFC.is_present();
    const bool dark_fixed = !line || (table && lists.darkFallback);
    // Without a table the held data decides instead, and the codes differ: 308 needs dark data
    // before a shading memory can be chosen, the others need shading data.
    const bool shading_fixed =
        !line || (table && lists.shadingFallback) || (!table && (code308 ? !state.dark : !state.shading));
    if (dark_fixed && dark_memory != nullptr) dark_memory->remove_attribute(prop_attr::writable);
    if (shading_fixed && shading_memory != nullptr) shading_memory->remove_attribute(prop_attr::writable);
    if (!code308 && dark_memory != nullptr) {
      dark_memory->set_default(set.m_cmdCL.value(0).min);
      // Whether a writable dark memory is effective follows the data held, so it can be changed
      // and yet be shown as without effect.
      if (dark_memory->is_writable()) dark_memory->set_effective(state.dark);
    }
  }
  if (set.m_cmdCS.m_status.has(cmd2_status::always_send)) {
    offer_store(dark_store, state.dark, line);
    offer_store(shading_store, state.shading, line);
  }
}

// Which calibration limits, method, samples, target and gamma count for the capture mode now.
void viewxline2cmd::show_correction_effects(xcmd2set& set, bool code308, bool area) {
  zyra_property* dark_limit = prop(pi::darkcalib_stable_max_intensity);
  zyra_property* shading_limit = prop(pi::shading_calib_stable_min_intensity);
  // The capture mode is taken from its property. No command carries it here, and normal capture
  // stands in when there is no value.
  const int32_t capture_now = value_of(pi::capture_mode, capture::normal_data);
  // The stable limits count while their calibration may run.
  const bool usable = code308 ? !(set.m_cmdGM.is_present() && set.m_cmdGM.current() == k_gm_area) &&
                                    !(set.m_cmdDC.is_present() && set.m_cmdDC.current() == k_dc_whole_lines)
                              : !area;
  if (writable(dark_limit)) {
    bool on = false;
    if (capture_now == capture::dark_calibration) {
      on = usable;
    } else if (capture_now != capture::shading_calibration) {
      bool first = false;
      bool second = false;
      if (set.m_cmdQH.is_present() && get_calibstatus_flags(first, second, status_parameter())) {
        on = !first && usable;
      } else {
        on = !readable_equals(m_properties, pi::subtract, k_on) && usable;
      }
    }
    dark_limit->set_effective(on);
  }
  // Method and sample count matter only while shading calibration is the capture mode; the target
  // also needs the target method in `CM`.
  const bool c3 = capture_now == capture::shading_calibration;
  effective(prop(pi::shading_calib_method), c3);
  effective(prop(pi::shading_calib_samples), c3);
  zyra_property* target = prop(pi::shading_calib_target);
  if (target != nullptr && target->is_readable()) {
    const bool t = c3 && set.m_cmdCM.method() == k_cm_target;
    if (zyra_property* floor = prop(pi::shading_calib_target_min); !code308 && floor && floor->is_readable()) {
      floor->set_effective(t);
      // While opening, the floor has no value yet, because show_correction_values runs after this,
      // so its default is used.
      const int32_t tm = truncated_int(m_opening ? floor->get_default() : floor->get_value());
      // The target range starts at the floor now chosen and is rebuilt only when that start
      // differs. The default is lifted with it, so it cannot lie below the new minimum.
      if (target->get_min() != tm) {
        target->set_longrange(tm, set.m_cmdCM.target().max, std::max(1, set.m_cmdCM.target().step));
        target->set_default(std::max(tm, set.m_cmdCM.target().pending));
      }
    }
    target->set_effective(t);
  }
  if (shading_limit != nullptr && shading_limit->is_readable()) {
    bool on = false;
    if (capture_now == capture::shading_calibration) {
      // For the other codes the area readout is tested once, at the end, so true here is not yet
      // the final answer. Code 308 has its own test in usable.
      on = code308 ? usable : true;
    } else if (capture_now != capture::dark_calibration) {
      bool first = false;
      bool second = false;
      if (set.m_cmdQF.is_readable() && get_calibstatus_flags(first, second, status_parameter())) {
        on = first && (code308 ? usable : true);
      } else {
        on = readable_equals(m_properties, pi::subtract, k_on) && (code308 ? usable : true);
      }
    }
    shading_limit->set_effective(on && (code308 || !area));
  }
  // Gamma has no effect while the lookup table is switched through. If that property is missing or
  // not readable, gamma counts as effective.
  if (zyra_property* gamma = prop(pi::intensity_gamma); gamma != nullptr && set.m_cmdLG.is_present())
    gamma->set_effective(
        !readable_equals(m_properties, pi::intensity_lut_mode, propvalue::intensity_lut_mode::through));
}

// The values of the group: start values while opening, then the correction switches, the data
// status and the lookup table as the camera reports them.
void viewxline2cmd::show_correction_values(xcmd2set& set, bool line) {
  zyra_property* subtract = prop(pi::subtract);
  zyra_property* shading = prop(pi::shading_correction);
  bool f1 = false;
  bool f2 = false;
  const calibration_presence state = calibration_state();
  // `CF` switches the corrections of the direction the camera reads in, so `QH` is asked for that
  // direction: a switch set reads back as set.
  const bool has_qh = set.m_cmdQH.is_present() && get_calibstatus_flags(f1, f2, status_parameter());
  if (m_opening) {
    for (uint32_t index :
         {pi::subtract_image_memory, pi::store_subtract_image_to_memory, pi::darkcalib_stable_max_intensity,
          pi::shading_data_memory, pi::store_shading_data_to_memory, pi::shading_calib_method, pi::shading_calib_target,
          pi::shading_calib_stable_min_intensity, pi::shading_calib_target_min})
      if (zyra_property* each = prop(index); each != nullptr && each->is_readable())
        each->set_value(each->get_default());
    // Samples start from the current exponent instead of the default, with the same clamp as in
    // offer_samples: an exponent of 5 shows as 32.
    if (set.m_cmdJS.is_present())
      if (zyra_property* samples = prop(pi::shading_calib_samples))
        samples->set_value(static_cast<double>(int64_t{1} << std::clamp(set.m_cmdJS.current(2), 0, 30)));
    if (set.m_cmdGI.is_present())
      if (zyra_property* gap = prop(pi::sensor_gap_correct_mode))
        gap->set_value(set.m_cmdGI.current() == 1 ? k_on : k_off);
  }
  // The `QH` flag is the switch itself and is preferred. Without it, data held in a line readout
  // is taken to mean that the correction is on.
  if (subtract != nullptr && subtract->is_readable())
    subtract->set_value((has_qh ? f1 : state.dark && line) ? k_on : k_off);
  if (shading != nullptr && shading->is_readable())
    shading->set_value((has_qh ? f2 : state.shading && line) ? k_on : k_off);
  show_data_status(set);
  if (zyra_property* lut = prop(pi::intensity_lut_mode); lut != nullptr && lut->is_readable())
    lut->set_value(set.m_cmdLT.current() == k_lut_on ? propvalue::intensity_lut_mode::page
                                                     : propvalue::intensity_lut_mode::through);
  if (zyra_property* page = prop(pi::intensity_lut_page); m_opening && page != nullptr && page->is_readable())
    page->set_value(1);
  if (zyra_property* gamma = prop(pi::intensity_gamma); gamma != nullptr && gamma->is_readable())
    gamma->set_value(set.m_cmdLG.gamma().current);
}

// SUBTRACT DATA STATUS and SHADING CALIB DATA STATUS from the data the camera holds per direction.
void viewxline2cmd::show_data_status(xcmd2set& set) {
  zyra_property* dark = prop(pi::subtract_data_status);
  zyra_property* shading = prop(pi::shading_calib_data_status);
  // The dark status decides for both: if it is missing or not readable, the shading status is not
  // renewed either.
  if (dark == nullptr || !dark->is_readable()) return;
  cmd2_xQFn& qf = set.m_cmdQF;
  bring_up_to_date(qf);
  auto status_of = [](bool forward, bool backward) {
    if (forward && backward) return data::both;
    if (forward) return data::forward;
    return backward ? data::backward : data::none;
  };
  const held_data forward = held_of(qf.m_first);
  // A camera with one value cannot tell the directions apart, so data held is reported as forward.
  if (!qf.m_twoValues) {
    dark->set_value(forward.dark ? data::forward : data::none);
    if (shading != nullptr) shading->set_value(forward.shading ? data::forward : data::none);
    return;
  }
  // Without `TD` the first value stands for both directions, so data held reads as both and never
  // as one direction alone.
  const held_data backward = set.m_cmdTD.is_present() ? held_of(qf.m_second) : forward;
  dark->set_value(status_of(forward.dark, backward.dark));
  if (shading != nullptr) shading->set_value(status_of(forward.shading, backward.shading));
}

result viewxline2cmd::reread_correction_status(zyra_property*) { return ZYRAERR_NOTSUPPORT; }

// ---- the setter ----

// Whether the camera holds data of the kind for the current direction; a present inquiry that
// cannot be read counts as no data.
result viewxline2cmd::check_correction_data(int32_t kind) {
  cmd2_xQFn& qf = m_commands.m_cmdQF;
  // A camera without the inquiry cannot contradict the setter, so the data is taken as present.
  if (!qf.is_present()) return ZYRA_OK;
  // The callers have just sent `CL`, which may have changed what the camera holds. Marking `QF`
  // stale forces a fresh read; otherwise the check could pass on the answer from before the load.
  qf.m_status.set(cmd2_status::stale);
  bool dark = false;
  bool shading = false;
  if (!get_calibdata_presence(dark, shading, -1)) return ZYRAERR_NOCORRECTIONDATA;
  return (kind == k_dark ? dark : shading) ? result(ZYRA_OK) : result(ZYRAERR_NOCORRECTIONDATA);
}

// Models that want the calibration method again after a memory change.
result viewxline2cmd::resend_method() {
  cmd2_xCM& method = m_commands.m_cmdCM;
  if (!m_commands.m_modelFlags.has(line_model_flag::calib_method_resend)) return ZYRA_OK;
  method.m_status.set(cmd2_status::resend_once);
  // The method and target go out as the command holds them, so this repeats the setting and
  // changes nothing in it.
  return m_transport.set_command_mode(method, method.method(), method.target().current);
}

result viewxline2cmd::set_correction_property(zyra_property& property, uint32_t element, double value) {
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  // These two leave before the checks below, which therefore do not apply to them.
  if (id == prop_id::intensity_lut_mode || id == prop_id::intensity_gamma)
    return set_imageproc_property(&property, value);
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  xcmd2set& s = m_commands;
  const bool code308 = is_model_308();
  const int32_t whole = truncated_int(value);
  switch (id) {
    case prop_id::capture_mode:
      // Nothing is sent to the camera here. The new mode is stored, and the groups raised let the
      // builders work out which limits and parameters count for it.
      property.set_value(value);
      raise(prop_group::corrections | prop_group::camera_status);
      return ZYRA_OK;
    case prop_id::subtract:
    case prop_id::shading_correction:
      return set_correction_switch(property, id, value);
    case prop_id::subtract_image_memory:
    case prop_id::shading_data_memory:
      return set_correction_memory(property, id, value);
    case prop_id::store_subtract_image_to_memory:
    case prop_id::store_shading_data_to_memory: {
      const int32_t kind = id == prop_id::store_subtract_image_to_memory ? k_dark : k_shading;
      // offer_store keeps this flag: it is set only in a line readout with data of the kind held.
      if (!property.is_effective() && !property.get_attribute2().has(prop_attr2::suspended))
        return ZYRAERR_NOCORRECTIONDATA;
      if (s.m_cmdQF.is_readable()) bring_up_to_date(s.m_cmdQF);
      // The pair is the memory number and then the kind, the same order as for `CL`.
      ZYRA_TRY(m_transport.set_command_pair(s.m_cmdCS, whole, kind));
      property.set_value(value);
      if (code308 && s.m_cmdFC.is_present()) {
        // A store can change which memories hold data, so the table is read again when
        // memory_choices next asks, and the memory lists follow.
        mark_stale(s.m_cmdFC);
        raise(prop_group::corrections);
      }
      return ZYRA_OK;
    }
    case prop_id::darkcalib_stable_max_intensity:
    case prop_id::shading_calib_stable_min_intensity:
      return set_stable_limit(property, id, element, value);
    case prop_id::shading_calib_method:
    case prop_id::shading_calib_target: {
      const bool target_written = id == prop_id::shading_calib_target;
      // `CM` carries method and target together, so the one not being written is taken from its
      // property. Writing a target of 240 while the method is 2 sends 1 and 240.
      const int32_t chosen = target_written ? value_of(pi::shading_calib_method, k_method_maximum) : whole;
      const int32_t target = target_written ? whole : value_of(pi::shading_calib_target, 0);
      ZYRA_TRY(m_transport.set_command_mode(s.m_cmdCM, chosen == k_method_target ? k_cm_target : k_cm_plain, target));
      property.set_value(value);
      raise(prop_group::corrections);
      return ZYRA_OK;
    }
    case prop_id::shading_calib_target_min: {
      if (code308) return ZYRAERR_NOTSUPPORT;
      zyra_property* target = prop(pi::shading_calib_target);
      // A floor above the present target pulls the target up with it, from 80 to 100 for a new
      // floor of 100. A lower floor leaves the target alone.
      if (target != nullptr && whole > truncated_int(target->get_value())) {
        // The raised target is sent only while the target method is chosen. Otherwise it is just
        // stored and goes out with the next `CM`.
        if (value_of(pi::shading_calib_method, 0) == k_method_target)
          ZYRA_TRY(m_transport.set_command_mode(s.m_cmdCM, k_cm_target, whole));
        target->set_value(whole);
      }
      property.set_value(value);
      raise(prop_group::corrections);
      return ZYRA_OK;
    }
    case prop_id::shading_calib_samples: {
      // The reverse of offer_samples: a count of 64 is sent as exponent 6. Zero and negative
      // counts are caught first, because their logarithm is not a usable number.
      const int32_t exponent = whole > 0 ? static_cast<int32_t>(std::log2(static_cast<double>(whole))) : 0;
      ZYRA_TRY(m_transport.set_command_triple(s.m_cmdJS, {0, 0, exponent}));
      property.set_value(value);
      raise(prop_group::corrections);
      return ZYRA_OK;
    }
    case prop_id::sensor_gap_correct_mode:
      ZYRA_TRY(m_transport.set_command_value(s.m_cmdGI, whole == k_on ? 1 : 0));
      property.set_value(value);
      raise(prop_group::corrections);
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

// SUBTRACT and SHADING CORRECTION: through `CF` where the camera has it, else `CI` to switch off and
// the memory's `CL` to switch on.
result viewxline2cmd::set_correction_switch(zyra_property& property, uint32_t id, double value) {
  xcmd2set& s = m_commands;
  const int32_t whole = truncated_int(value);
  const bool backward = s.m_cmdTD.is_present() && s.m_cmdTD.current() == k_td_backward;
  const int32_t kind = id == prop_id::subtract ? k_dark : k_shading;
  // Writing the value already shown is answered at once, without sending a command or raising the
  // group.
  if (whole == truncated_int(property.get_value())) return ZYRA_OK;
  result answer = ZYRA_OK;
  if (s.m_cmdCF.is_present()) {
    answer = m_transport.set_command_triple(s.m_cmdCF, {kind, whole == k_on ? 1 : 0, backward ? 1 : 0});
    if (answer.succeeded()) {
      // `QH` reports the switches, so its old answer is void. The builder reads it again when the
      // group is rebuilt.
      mark_stale(s.m_cmdQH);
      property.set_value(value);
    }
  } else if (whole != k_on) {
    answer = m_transport.exec_command(s.m_cmdCI);
    // `QF` is marked stale even if `CI` failed, so the held data is asked for again in either
    // case.
    mark_stale(s.m_cmdQF);
    if (answer.succeeded()) property.set_value(value);
  } else {
    const uint32_t memory = kind == k_dark ? pi::subtract_image_memory : pi::shading_data_memory;
    // Switching on means loading the chosen memory. The property changes only if the load
    // succeeds, data of this kind is then held and the method is accepted again.
    answer = m_transport.set_command_pair(s.m_cmdCL, value_of(memory, 0), kind);
    if (answer.succeeded()) {
      answer = check_correction_data(kind);
      // The method goes again, but the missing data stays the answer.
      const result method = resend_method();
      if (answer.succeeded()) answer = method;
      if (answer.succeeded()) property.set_value(value);
    }
  }
  // Raised after a failure too, so the properties are rebuilt from what the camera reports and do
  // not rest on the value that was asked for.
  raise(prop_group::corrections);
  return answer;
}

// The memory a correction loads its data from; loaded at once while the correction is on.
result viewxline2cmd::set_correction_memory(zyra_property& property, uint32_t id, double value) {
  xcmd2set& s = m_commands;
  const bool code308 = is_model_308();
  const int32_t whole = truncated_int(value);
  const int32_t kind = id == prop_id::subtract_image_memory ? k_dark : k_shading;
  // For code 308, and for the dark kind on all codes, it is enough that `CF` is present. For
  // shading on the other codes it must also be readable.
  const bool switched =
      kind == k_dark ? s.m_cmdCF.is_present() : (code308 ? s.m_cmdCF.is_present() : s.m_cmdCF.is_readable());
  const bool on = readable_equals(m_properties, kind == k_dark ? pi::subtract : pi::shading_correction, k_on);
  // Without the switch command a load would turn the correction on, so while it is off the number
  // is only remembered. set_correction_switch reads it from the property when the correction is
  // switched on.
  if (!switched && !on) {
    property.set_value(value);
    if (!code308) raise(prop_group::corrections);
    return ZYRA_OK;
  }
  result answer = m_transport.set_command_pair(s.m_cmdCL, whole, kind);
  if (answer.failed()) {
    // For code 308 a failed dark load without `CF` does not raise the group; the other failures
    // do.
    if (!code308 || !(kind == k_dark && !s.m_cmdCF.is_present())) raise(prop_group::corrections);
    return answer;
  }
  answer = check_correction_data(kind);
  if (answer.succeeded() && !(kind == k_dark && !s.m_cmdCF.is_present())) mark_stale(s.m_cmdQH);
  // The method goes again even when the data check failed, but the earlier error stays the answer.
  // The property then keeps its old memory number.
  const result method = resend_method();
  if (answer.succeeded()) answer = method;
  if (answer.succeeded()) property.set_value(value);
  raise(prop_group::corrections);
  return answer;
}

// The stable intensity limits of the calibrations: one `BS` pair, or `BS4` with a pair per tap.
result viewxline2cmd::set_stable_limit(zyra_property& property, uint32_t id, uint32_t element, double value) {
  xcmd2set& s = m_commands;
  const int32_t whole = truncated_int(value);
  const bool dark = id == prop_id::darkcalib_stable_max_intensity;
  // Element 0 stands for both taps, and 1 and 2 for a single one.
  const int32_t e = static_cast<int32_t>(element & prop_id_bits::element);
  if (s.m_cmdBS.is_present()) {
    // Both limits travel in one command, so the one not being written is taken from its property
    // and sent along unchanged.
    const int32_t darkest = dark ? whole : value_of(pi::darkcalib_stable_max_intensity, 0);
    const int32_t brightest = dark ? value_of(pi::shading_calib_stable_min_intensity, 0) : whole;
    ZYRA_TRY(m_transport.set_command_pair(s.m_cmdBS, darkest, brightest));
    property.set_value(value);
    return ZYRA_OK;
  }
  const zyra_property* dark_limit = prop(pi::darkcalib_stable_max_intensity);
  const zyra_property* shading_limit = prop(pi::shading_calib_stable_min_intensity);
  // Picks the new value for the element written and the stored one for the rest. With dark limits
  // 10 and 12 and shading limits 200 and 210, writing 15 to dark element 2 sends 10, 200, 15, 210;
  // writing it to element 0 sends 15, 200, 15, 210.
  auto element_of = [&](const zyra_property* p, bool written, int32_t index) {
    if (written && (e == 0 || e == index)) return whole;
    return p != nullptr ? truncated_int(p->get_elementvalue(index)) : 0;
  };
  ZYRA_TRY(
      m_transport.set_command_quad(s.m_cmdBS4, {element_of(dark_limit, dark, 1), element_of(shading_limit, !dark, 1),
                                                element_of(dark_limit, dark, 2), element_of(shading_limit, !dark, 2)}));
  // Stored only after the camera has accepted the values, because later writes fill in the other
  // fields from these properties.
  property.set_value(value, e);
  return ZYRA_OK;
}

// ---- the lookup table and gamma ----

result viewxline2cmd::set_intensitylut(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(check_writable(*property));
  ZYRA_TRY(check_valid(*property, value, ZYRAERR_INVALIDVALUE));
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  // The page is a known property that cannot be changed, so it gets a different error from an id
  // that does not belong here.
  if (id == prop_id::intensity_lut_page) return ZYRAERR_NOTSUPPORT;
  if (id != prop_id::intensity_lut_mode) return ZYRAERR_INVALIDPROPERTY;
  const int32_t whole = truncated_int(value);
  if (whole != propvalue::intensity_lut_mode::through && whole != propvalue::intensity_lut_mode::page)
    return ZYRAERR_INVALIDVALUE;
  // The property's modes are translated to the numbers of `LT`, 1 for the page and 0 for through,
  // matching what show_correction_values reads back.
  ZYRA_TRY(m_transport.set_command_value(m_commands.m_cmdLT, whole == propvalue::intensity_lut_mode::page ? 1 : 0));
  property->set_value(value);
  return ZYRA_OK;
}

result viewxline2cmd::set_intensitygamma(double value) {
  zyra_property* gamma = prop(pi::intensity_gamma);
  if (gamma == nullptr || !gamma->is_writable()) return ZYRAERR_NOTWRITABLE;
  ZYRA_TRY(check_valid(*gamma, value, ZYRAERR_INVALIDVALUE));
  // The new gamma goes out together with the curve points that `LG` holds now, so changing gamma
  // does not mean supplying a new curve.
  return send_lut(m_commands.m_cmdLG.current_points(), value);
}

}  // namespace zyra
