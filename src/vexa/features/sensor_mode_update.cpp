#include "vexa/features/sensor_mode_update.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>
#include <vector>

#include "vexa/commands/letter_tests.h"
#include "vexa/features/sensor_mode_set.h"
#include "vexa/features/trigger_modes.h"
#include "vexa/features/view_letter_pair.h"

namespace zyra {

namespace smode = propvalue::sensor_mode;
namespace dir = propvalue::readout_direction;

const cmdcharvalue k_shutter_letters[] = {
    {'G', propvalue::shutter_mode::global}, {'R', propvalue::shutter_mode::rolling}, {0, 0}};
const cmdcharvalue k_trd_letters[] = {{'F', dir::forward}, {'R', dir::backward}, {'M', dir::by_trigger}, {0, 0}};
const cmdtextvalue k_trd_text_rows[] = {{"F", dir::forward}, {"R", dir::backward}, {"M", dir::by_trigger}};
const cmdcharvalue k_frd_letters[] = {{'F', dir::forward}, {'B', dir::backward}, {0, 0}};
const cmdcharvalue k_ccd_letters[] = {
    {'N', propvalue::ccd_mode::normal_ccd}, {'G', propvalue::ccd_mode::em_ccd}, {0, 0}};
const cmdcharvalue k_emc_letters[] = {{'F', propvalue::off_on::off}, {'O', propvalue::off_on::on}, {0, 0}};
const cmdcharvalue k_cmos_letters[] = {
    {'N', propvalue::cmos_mode::normal}, {'D', propvalue::cmos_mode::non_destructive}, {0, 0}};

std::span<const cmdcharvalue> letter_table(const cmdcharvalue* rows) {
  size_t count = 0;
  while (rows[count].letter != 0) ++count;
  return {rows, count + 1};
}
std::span<const cmdtextvalue> text_table() { return k_trd_text_rows; }

namespace {

// The line-scan models whose partial area is a sensor mode of its own.
constexpr int32_t k_lineScanTypes[] = {82, 84, 85, 86};
constexpr int32_t k_typeSlitLine = 92;
constexpr int32_t k_typeLineBinned = 91;
constexpr flags<prop_attr> k_modeWord = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_readOnlyWord = prop_attr::readable;
constexpr flags<prop_attr> k_readWriteWord = prop_attr::readable | prop_attr::writable;
constexpr int32_t k_sequenceFirst = 2;  // mode codes of the sequence modes
constexpr int32_t k_sequenceLast = 25;
constexpr uint32_t k_splitViewImages = 2;  // a split-view buffer entry holds both views' images

// A slot counts as the trigger group counts it: filled, and with letters the camera has.
bool any_slot(const vexa_camstate& camera, std::initializer_list<int> slots) {
  return std::any_of(slots.begin(), slots.end(), [&](int n) { return can_take_pattern(camera, slot_number(n)); });
}
bool slot_range(const vexa_camstate& camera, int first, int last) {
  for (int n = first; n <= last; ++n) {
    if (can_take_pattern(camera, slot_number(n))) return true;
  }
  return false;
}
bool is_line_scan_type(int32_t type) {
  return std::find(std::begin(k_lineScanTypes), std::end(k_lineScanTypes), type) != std::end(k_lineScanTypes);
}
bool readable(const zyra_property* property) { return property != nullptr && property->is_readable(); }
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
bool in_sequence_mode(const vexa_camstate& camera) {
  const int32_t code = camera.get_modecode();
  return code >= k_sequenceFirst && code <= k_sequenceLast;
}
bool direction_by_mode(const vexa_camstate& camera) {
  return camera.m_triggerOptionBits.has(trigger_option::direction_by_mode) && in_sequence_mode(camera);
}

// --- attribute phase ---

void set_mode_word(zyra_property& property) {
  property.set_attribute(k_modeWord);
  property.clear_accessflags();
}

void update_line_bundle(const group_context& context) {
  zyra_property* bundle = context.property(prop_index::sensor_mode_line_bundle_height);
  if (bundle == nullptr) return;
  vexa_camstate& camera = context.camera;
  set_mode_word(*bundle);
  const zyra_property* buffer = context.property(prop_index::device_buffer_mode);
  const std::optional<cmd_long::range> svw = camera.m_cmdSVW.get_range();
  const bool snapshot = readable(buffer) && buffer->get_int() == propvalue::device_buffer_mode::snapshot && svw;
  int32_t min = camera.m_lineBundleMin;
  int32_t step = camera.m_lineBundleStep;
  if (snapshot) {
    min = svw->min;
    step = svw->step;
    bundle->set_longrange(svw->min, svw->max, svw->step);
  } else {
    bundle->set_longrange(camera.m_lineBundleMin, camera.m_lineBundleMax, camera.m_lineBundleStep);
  }
  bundle->set_effective(camera.uses_lineinterval());
  int32_t d = camera.m_lineBundleDefault != 0 ? camera.m_lineBundleDefault : camera.m_sensorHeight;
  if (snapshot) d = camera.m_cmdSVW.get_default();
  int32_t v = std::max(d, min);
  if (step > 0 && v % step != 0) v = (v / step + 1) * step;
  bundle->set_default(v);
  if (context.view.m_opening) {
    bundle->set_value(v, 0, true);
  } else if (snapshot) {
    bundle->set_value(camera.m_cmdSVW.get_adjustedvalue(), 0, true);
  } else {
    bundle->set_value(bundle->get_aux_value(), 0, true);
  }
  camera.m_lineBundleHeight = v;
}

std::vector<int32_t> offered_sensor_modes(const group_context& context, bool& line_modes) {
  const vexa_camstate& camera = context.camera;
  std::set<int32_t> modes;
  if (slot_range(camera, 48, 54) || camera.m_optionBits.has(output_option::split_view_possible)) {
    if (camera.m_optionBits.has(output_option::normal_as_split_view)) {
      modes.insert(smode::area);
    } else {
      if (offers(camera.m_cmdAMD, 'N')) modes.insert(smode::area);
      modes.insert(smode::split_view);
    }
  } else if (any_slot(camera, {0, 2, 3, 4, 5, 6, 7, 8, 14})) {
    modes.insert(smode::area);
  }
  const size_t before = modes.size();
  if (slot_range(camera, 20, 25) || any_slot(camera, {69})) modes.insert(smode::tdi);
  if (slot_range(camera, 32, 35)) modes.insert(smode::line);
  if (slot_range(camera, 36, 40) && camera.m_lineIntervalMode != 0) modes.insert(smode::slit_line);
  if (any_slot(camera, {26, 27})) modes.insert(smode::tdi_extended);
  line_modes = modes.size() != before;
  if (offers(camera.m_cmdSMD, 'M')) modes.insert(smode::multi_line);
  if (slot_range(camera, 42, 47) && !camera.m_captureOptionBits.has(capture_option::sensor_switch_option)) {
    modes.insert(smode::progressive);
  }
  if (slot_range(camera, 55, 60) && !camera.m_areaOptionBits.has(area_option::amd_d_geometry)) {
    modes.insert(smode::dual_light_sheet);
  }
  if (is_line_scan_type(camera.m_typeCode)) modes.insert(smode::partial_area);
  return {modes.begin(), modes.end()};
}

void update_sensor_mode_offer(const group_context& context) {
  zyra_property* sensor = context.property(prop_index::sensor_mode);
  if (sensor == nullptr) return;
  bool line_modes = false;
  const std::vector<int32_t> modes = offered_sensor_modes(context, line_modes);
  if (line_modes) update_line_bundle(context);
  set_mode_word(*sensor);
  if (is_line_scan_type(context.camera.m_typeCode)) sensor->change_attribute2(prop_attr2::write_unchanged, {});
  sensor->set_valuelist(modes);
  if (context.view.m_driverWord != 0) sensor->set_default(context.view.m_driverWord);
  if (modes.size() == 1) sensor->remove_attribute(prop_attr::writable);
}

void update_tdi_stage_attributes(const group_context& context) {
  zyra_property* stage = context.property(prop_index::sensor_mode_tdi_stage);
  const vexa_camstate& camera = context.camera;
  if (stage == nullptr) return;
  if (camera.m_cmdLVW.is_supported()) {
    set_mode_word(*stage);
    update_property_from_long(*stage, camera.m_cmdLVW);
    stage->set_default(camera.m_cmdLVW.get_default());
  } else if (camera.m_cmdTSG.is_supported()) {
    set_mode_word(*stage);
    if (const std::optional<cmd_long::range> range = camera.m_cmdTSG.get_range()) {
      stage->set_longrange(range->min, range->max, range->step);
    }
    stage->set_default(camera.m_cmdTSG.get_default());
  } else {
    return;
  }
  stage->set_effective(camera.uses_lineinterval());
}

void update_shutter_attributes(const group_context& context) {
  zyra_property* shutter = context.property(prop_index::shutter_mode);
  const vexa_camstate& camera = context.camera;
  if (shutter == nullptr || !(offers(camera.m_cmdASH, 'G') || offers(camera.m_cmdASH, 'R'))) return;
  std::vector<int32_t> values;
  if (camera.m_cmdSMD.get_value() == 'D') {
    values.push_back(propvalue::shutter_mode::rolling);  // the non-destructive readout rolls only
  } else {
    if (offers(camera.m_cmdASH, 'G')) values.push_back(propvalue::shutter_mode::global);
    if (offers(camera.m_cmdASH, 'R')) values.push_back(propvalue::shutter_mode::rolling);
  }
  shutter->set_attribute(values.size() < 2 ? k_readOnlyWord : k_readWriteWord);
  shutter->clear_busyflag();
  shutter->set_valuelist(values);
}

void update_trd_direction(const group_context& context, zyra_property& direction, bool text_form) {
  const vexa_camstate& camera = context.camera;
  const command& trd = text_form ? static_cast<const command&>(camera.m_cmdTRDList) : camera.m_cmdTRD;
  update_property_attribute(direction, trd);
  if (!direction_by_mode(camera)) {
    if (text_form) {
      update_readoutdirection_texts(direction, camera.m_cmdTRDList);
    } else {
      update_property_from_char(direction, camera.m_cmdTRD, letter_table(k_trd_letters));
    }
    direction.set_effective(camera.uses_lineinterval());
    return;
  }
  const int32_t forward[] = {dir::forward};
  direction.set_valuelist(forward);
  direction.remove_attribute(prop_attr::writable);
  direction.set_effective(true);
}

void update_frd_direction(const group_context& context, zyra_property& direction) {
  const vexa_camstate& camera = context.camera;
  if (camera.m_optionBits.has(output_option::readout_direction_choice) || !letter_is(camera.m_cmdAMD, 'N')) {
    update_property_attribute(direction, camera.m_cmdFRD);
    update_property_from_char(direction, camera.m_cmdFRD, letter_table(k_frd_letters));
    direction.clear_accessflags();
    direction.set_effective(letter_is(camera.m_cmdAMD, 'L'));
    return;
  }
  direction.clear_valuelist();
  direction.set_attribute(k_readOnlyWord);
  const int32_t diverge[] = {dir::diverge};
  direction.set_valuelist(diverge);
  direction.set_value(dir::diverge, 0, true);
  direction.clear_accessflags();
}

void update_two_view_direction(const group_context& context, zyra_property& direction) {
  const vexa_camstate& camera = context.camera;
  const int32_t amd = camera.m_cmdAMD.get_value();
  const bool l = amd == 'L';
  const bool w = amd == 'W';
  const bool d = amd == 'D';
  const bool converge_choice = camera.m_areaOptionBits.has(area_option::amd_d_geometry);
  std::vector<int32_t> values;
  if (l || w || d) {
    values = {dir::forward, dir::backward};
    if (d && converge_choice) {
      if (offers(camera.m_cmdWRD, 'C')) values.push_back(dir::converge);
      if (offers(camera.m_cmdWRD, 'D')) values.push_back(dir::diverge);
    }
  } else if (!camera.m_optionBits.has(output_option::readout_direction_choice)) {
    values = {dir::diverge};
  } else {
    values = {dir::forward, dir::backward};
  }
  const flags<prop_attr> word = values.size() > 1 ? k_readWriteWord : k_readOnlyWord;
  const view_copies copies = view_copies_of(context, view_copy_block::readout_direction);
  zyra_property* target = &direction;
  if (!copies.exist()) {
    direction.set_attribute(word);
    direction.clear_accessflags();
  } else {
    for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
      context.view.set_attribute_allviews(copy, word.value(), true, false);
    }
    target = direction_on_single_view(camera) ? copies.single : copies.both;
  }
  if (target == nullptr) return;
  const bool effective = !camera.m_optionBits.has(output_option::readout_direction_choice) || l || w || d;
  target->set_valuelist(values);
  target->set_effective(effective);
  if (target == copies.both && target->get_view_count() > 1) {
    for (zyra_property* view : {copies.first, copies.second}) {
      if (view == nullptr) continue;
      view->set_valuelist(values);
      view->set_effective(effective);
    }
  }
}

void update_direction_attributes(const group_context& context) {
  zyra_property* direction = context.property(prop_index::readout_direction);
  const vexa_camstate& camera = context.camera;
  if (direction == nullptr) return;
  if (camera.m_cmdTRD.is_readable()) {
    update_trd_direction(context, *direction, false);
  } else if (camera.m_cmdTRDList.is_readable()) {
    update_trd_direction(context, *direction, true);
  } else if (camera.m_cmdFRD.is_readable() && !camera.m_cmdWRD.is_readable()) {
    update_frd_direction(context, *direction);
  } else if (camera.m_cmdFRD.is_readable() && camera.m_cmdWRD.is_readable()) {
    update_two_view_direction(context, *direction);
  }
  if (context.view.m_opening) direction->set_aux_value(dir::forward, true);
}

void update_letter_mode(zyra_property* property, const cmd_char& cmd, const cmdcharvalue* rows, bool clear_busy) {
  if (property == nullptr) return;
  update_property_attribute(*property, cmd);
  if (clear_busy) property->clear_busyflag();
  update_property_from_char(*property, cmd, letter_table(rows));
}

void update_device_buffer_attributes(const group_context& context) {
  const vexa_camstate& camera = context.camera;
  zyra_property* buffer = context.property(prop_index::device_buffer_mode);
  if (buffer != nullptr && offers(camera.m_cmdACT, 'M')) {
    // The attribute word first: the values add their range to it.
    const bool snapshot = camera.m_cmdAMD.get_value() == 'T';
    buffer->set_attribute(snapshot ? k_modeWord : prop_attr::readable | prop_attr::needs_device);
    buffer->add_modevalue(propvalue::device_buffer_mode::thru);
    if (snapshot) buffer->add_modevalue(propvalue::device_buffer_mode::snapshot);
    buffer->clear_busyflag();
  }
  zyra_property* count = context.property(prop_index::device_buffer_frame_count);
  if (count != nullptr && camera.m_cmdCPN.is_readable() && context.view.m_opening) {
    update_property_attribute(*count, camera.m_cmdCPN);
    count->clear_busyflag();
    update_property_from_long(*count, camera.m_cmdCPN);
  }
}

void update_attributes(const group_context& context) {
  const vexa_camstate& camera = context.camera;
  update_sensor_mode_offer(context);
  update_tdi_stage_attributes(context);
  update_shutter_attributes(context);
  update_direction_attributes(context);
  if (camera.m_cmdASL.is_readable())
    update_letter_mode(context.property(prop_index::ccd_mode), camera.m_cmdASL, k_ccd_letters, true);
  if (camera.m_cmdEMC.is_readable()) {
    update_letter_mode(context.property(prop_index::em_ccd_calibration_mode), camera.m_cmdEMC, k_emc_letters, false);
  }
  if (offers(camera.m_cmdSMD, 'D'))
    update_letter_mode(context.property(prop_index::cmos_mode), camera.m_cmdSMD, k_cmos_letters, true);
  update_device_buffer_attributes(context);
}

// --- value phase ---

void show_letter(zyra_property* property, const cmd_char& cmd, const cmdcharvalue* rows) {
  if (property == nullptr || !cmd.is_readable()) return;
  cmd.store_in_property(*property, letter_table(rows)).ignore();  // a letter outside the table keeps the value
}

void show_shutter(const group_context& context) {
  zyra_property* shutter = context.property(prop_index::shutter_mode);
  const vexa_camstate& camera = context.camera;
  if (shutter == nullptr || !(offers(camera.m_cmdASH, 'G') || offers(camera.m_cmdASH, 'R'))) return;
  if (letter_is(camera.m_cmdSMD, 'D')) {
    shutter->set_value(propvalue::shutter_mode::rolling, 0, true);
    return;
  }
  camera.m_cmdASH.store_in_property(*shutter, letter_table(k_shutter_letters)).ignore();  // unknown letter: unchanged
}

void show_two_view_direction(const group_context& context, const view_copies& copies) {
  const vexa_camstate& camera = context.camera;
  const int32_t wrd = camera.m_cmdWRD.get_effectivevalue();
  if (direction_on_single_view(camera)) {
    const bool force = context.view.m_opening;
    if (letter_is(camera.m_cmdAMD, 'L')) {
      camera.m_cmdFRD.store_in_property(*copies.single, letter_table(k_frd_letters)).ignore();
    } else if (letter_is(camera.m_cmdAMD, 'D')) {
      const int32_t single = wrd == 'B'   ? dir::backward
                             : wrd == 'C' ? dir::converge
                             : wrd == 'D' ? dir::diverge
                                          : dir::forward;
      copies.single->set_value(single, 0, force);
    } else {
      copies.single->set_value(dir::forward, 0, force);
    }
    return;
  }
  const view_direction_pair pair = directions_of_letter(wrd, {dir::forward, dir::forward});
  show_view_directions(copies, pair, pair.first, true);
}

void show_direction(const group_context& context) {
  zyra_property* direction = context.property(prop_index::readout_direction);
  const vexa_camstate& camera = context.camera;
  if (direction == nullptr) return;
  if (camera.m_cmdTRD.is_readable() || camera.m_cmdTRDList.is_readable()) {
    if (direction_by_mode(camera)) {
      direction->set_value(dir::forward, 0, true);
    } else if (camera.m_cmdTRD.is_readable()) {
      camera.m_cmdTRD.store_in_property(*direction, letter_table(k_trd_letters)).ignore();  // unknown: unchanged
    } else {
      const int32_t index = camera.m_cmdTRDList.index_of_value();
      for (const cmdtextvalue& row : text_table()) {
        if (index >= 0 && row.text == camera.m_cmdTRDList.get_value()) direction->set_value(row.value, 0, true);
      }
    }
    return;
  }
  const view_copies copies = view_copies_of(context, view_copy_block::readout_direction);
  if (camera.m_cmdFRD.is_readable() && camera.m_cmdWRD.is_readable() && copies.exist())
    show_two_view_direction(context, copies);
}

void show_device_buffer(const group_context& context) {
  const vexa_camstate& camera = context.camera;
  zyra_property* buffer = context.property(prop_index::device_buffer_mode);
  if (buffer != nullptr && offers(camera.m_cmdACT, 'M')) {
    if (context.view.m_opening) {
      buffer->set_value(propvalue::device_buffer_mode::thru, 0, true);
      buffer->set_aux_value(propvalue::device_buffer_mode::thru, true);
    } else {
      buffer->set_value(
          context.view.is_sensormode_tdi() ? buffer->get_aux_value() : propvalue::device_buffer_mode::thru, 0, true);
    }
  }
  zyra_property* count = context.property(prop_index::device_buffer_frame_count);
  if (count != nullptr && camera.m_cmdCPN.is_readable()) count->set_value(camera.m_cmdCPN.get_adjustedvalue(), 0, true);
}

void show_tdi_stage(const group_context& context) {
  zyra_property* stage = context.property(prop_index::sensor_mode_tdi_stage);
  const vexa_camstate& camera = context.camera;
  if (stage == nullptr) return;
  if (camera.m_cmdLVW.is_supported()) {
    if (context.view.m_opening) stage->set_value(camera.m_cmdLVW.get_adjustedvalue(), 0, true);
  } else if (camera.m_cmdTSG.is_supported()) {
    stage->set_default(camera.m_cmdTSG.get_default());
    stage->set_value(camera.m_cmdTSG.get_adjustedvalue(), 0, true);
  }
}

struct mode_and_unit {
  int32_t mode = smode::area;
  int32_t unit = propvalue::readout_unit::frame;
};

mode_and_unit mode_of_letters(const vexa_camstate& camera) {
  constexpr int32_t bundled = propvalue::readout_unit::bundled_line;
  const int32_t type = camera.m_typeCode;
  if (is_line_scan_type(type)) {
    if (letter_is(camera.m_cmdAMD, 'N'))
      return {letter_is(camera.m_cmdSMD, 'A') ? smode::partial_area : smode::area, bundled};
    return {letter_is(camera.m_cmdTMD, 'B') ? smode::line : smode::tdi, bundled};
  }
  if (type == k_typeSlitLine) {
    if (letter_is(camera.m_cmdSMD, 'B'))
      return {camera.m_lineIntervalMode != 0 ? smode::slit_line : smode::slit, bundled};
    return {};
  }
  if (type == k_typeLineBinned)
    return letter_is(camera.m_cmdSMD, 'B') ? mode_and_unit{smode::line, bundled} : mode_and_unit{};
  if (camera.m_cmdAMD.is_readable()) {
    const cmd_char& amd = camera.m_cmdAMD;
    if (letter_is(amd, 'L') && !camera.m_captureOptionBits.has(capture_option::sensor_switch_option))
      return {smode::progressive};
    if (letter_is(amd, 'T')) return {smode::tdi, bundled};
    if (letter_is(amd, 'X')) return {smode::tdi_extended, bundled};
    if (letter_is(amd, 'W')) return {smode::split_view};
    if (letter_is(amd, 'D')) {
      return {camera.m_areaOptionBits.has(area_option::amd_d_geometry) ? smode::progressive : smode::dual_light_sheet};
    }
  }
  if (camera.m_cmdSMD.is_readable() && letter_is(camera.m_cmdSMD, 'M')) return {smode::multi_line};
  if (camera.m_optionBits.has(output_option::split_view_on)) return {smode::split_view};
  return {};
}

void show_sensor_mode(const group_context& context) {
  const mode_and_unit shown = mode_of_letters(context.camera);
  context.view.store_propertyvalue(context.property(prop_index::sensor_mode), 0, shown.mode).ignore();  // shown only
  context.view.store_propertyvalue(context.property(prop_index::readout_unit), 0, shown.unit).ignore();
  const bool two_views = shown.mode == smode::split_view && readable(context.property(prop_index::number_of_view));
  context.view.m_imageFormatCache.frames_per_entry = two_views ? k_splitViewImages : 0;
  zyra_property* bundle = context.property(prop_index::sensor_mode_line_bundle_height);
  if (context.view.m_opening && bundle != nullptr) bundle->set_aux_value(bundle->get_value(), true);
}

void update_values(const group_context& context) {
  const vexa_camstate& camera = context.camera;
  show_shutter(context);
  show_direction(context);
  show_letter(context.property(prop_index::ccd_mode), camera.m_cmdASL, k_ccd_letters);
  show_letter(context.property(prop_index::em_ccd_calibration_mode), camera.m_cmdEMC, k_emc_letters);
  if (offers(camera.m_cmdSMD, 'D'))
    show_letter(context.property(prop_index::cmos_mode), camera.m_cmdSMD, k_cmos_letters);
  show_device_buffer(context);
  show_tdi_stage(context);
  show_sensor_mode(context);
}

}  // namespace

bool direction_on_single_view(const vexa_camstate& camera) {
  const int32_t amd = camera.m_cmdAMD.get_value();
  return amd != 'W' && (amd != 'D' || camera.m_areaOptionBits.has(area_option::amd_d_geometry));
}

void update_readoutdirection_texts(zyra_property& property, const cmd_textlist& cmd) {
  std::set<int32_t> values;
  double initial = 0;
  for (const cmdtextvalue& row : text_table()) {
    if (cmd.texts().find(row.text) >= 0) values.insert(static_cast<int32_t>(row.value));
    if (same_text_ignoring_case(row.text, cmd.get_value())) initial = row.value;
  }
  const std::vector<int32_t> list(values.begin(), values.end());
  property.set_valuelist(list);
  property.set_default(initial);
}

result sensor_mode_group::update(const group_changes& changes) {
  if (changes.attributes.has(prop_group::sensor_mode)) update_attributes(m_context);
  if (changes.values.has(prop_group::sensor_mode)) update_values(m_context);
  const view_copies copies = view_copies_of(m_context, view_copy_block::readout_direction);
  zyra_property* direction = m_context.property(prop_index::readout_direction);
  if (copies.exist() && direction != nullptr) {
    const zyra_property* shown = direction_on_single_view(m_context.camera) ? copies.single : copies.both;
    if (shown != nullptr) direction->copy_attributes(*shown, true);
  }
  return ZYRA_OK;
}

result sensor_mode_group::set(zyra_property& property, int32_t option, double value) {
  return set_sensormode_property(m_context, property, option, value);
}

}  // namespace zyra
