// What the CoaXPress line sensor gives back when the host switches its sensor mode: the record it
// keeps of the new mode (pixel type and depth, binning, window, trigger) and the test pattern the
// host chose, which the camera keeps per image format.
#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// The test-pattern capability bits that stand for a pattern; bit 0 is the plain image.
constexpr uint32_t k_patternBits = 0xFFFFFE;
constexpr int32_t k_plainImage = 1;
// The groups a restored record marks again: the trigger and the test pattern.
constexpr flags<prop_group> k_restoredGroups = prop_group::trigger | prop_group::system;

bool offers_patterns(uint32_t mask) { return (mask & k_patternBits) != 0; }

}  // namespace

// A TDI exposure spans the stages; a stage count below 1 counts as one.
int32_t viewxline2coax::exposure_stage_count() {
  if (!is_sensormode_tdi()) return 1;
  return std::max(m_unitHeight, 1);
}

bool viewxline2coax::rounds_on_interval_grid() const { return (m_modelFlags & coax_model_flag::interval_grid) != 0; }
bool viewxline2coax::snaps_line_interval() const { return (m_modelFlags & coax_model_flag::interval_snapping) != 0; }

result viewxline2coax::restore_mode_settings() {
  const sensor_mode_record& record = m_sensorModes[static_cast<size_t>(mode_slot_in_effect(get_sensor_mode()))];
  set_datatype(pixeltype_to_datatypebit(record.pixelType)).ignore();
  update_changedgroups().ignore();
  if (zyra_property* depth = m_properties.device(pi::bit_per_channel); depth != nullptr && depth->is_writable()) {
    set_propertyvalue(depth, 0, record.bitsPerChannel).ignore();
    update_changedgroups().ignore();
  }
  const std::pair<uint32_t, double> binnings[] = {{pi::binning, record.binning},
                                                  {pi::binning_independent, record.binningIndependent},
                                                  {pi::binning_horz, record.binningHorz},
                                                  {pi::binning_vert, record.binningVert}};
  for (const auto& [index, value] : binnings)
    if (zyra_property* each = m_properties.device(index); each != nullptr && each->is_writable())
      set_binning_property(*each, 0, value).ignore();
  // The window goes back with the subarray off, so that no intermediate size is refused.
  zyra_property* subarrayMode = m_properties.device(pi::subarray_mode);
  const double modeBefore = subarrayMode != nullptr ? subarrayMode->get_value() : 0;
  if (subarrayMode != nullptr) subarrayMode->set_value(propvalue::off_on::off, 0, true);
  for (const auto& [index, value] :
       {std::pair{pi::subarray_hsize, record.hsize}, std::pair{pi::subarray_hpos, record.hpos}})
    if (zyra_property* each = m_properties.device(index)) set_binning_property(*each, 0, value).ignore();
  for (const auto& [index, value] :
       {std::pair{pi::subarray_vsize, record.vsize}, std::pair{pi::subarray_vpos, record.vpos}}) {
    zyra_property* each = m_properties.device(index);
    if (each == nullptr) continue;
    if (each->is_writable()) {
      set_binning_property(*each, 0, value).ignore();
    } else {
      each->set_value(value, 0, true);
    }
  }
  if (subarrayMode != nullptr) subarrayMode->set_value(modeBefore, 0, true);
  write_trigger_combination(static_cast<int32_t>(record.triggerSource), static_cast<int32_t>(record.triggerMode),
                            static_cast<int32_t>(record.triggerActive))
      .ignore();
  m_changes.raise(k_restoredGroups);
  update_changedgroups().ignore();
  return ZYRA_OK;
}

// The plain image, or the chosen kind with the parameter the host asked for, held to the range of
// the kind's family in the new mode.
result viewxline2coax::reapply_test_pattern() {
  zyra_property* intensity = m_properties.device(pi::output_intensity);
  if (intensity == nullptr || !intensity->is_readable()) return ZYRA_OK;
  const std::optional<line_mode_slot> slot = mode_slot_of(get_sensor_mode());
  if (!slot) return ZYRAERR_UNREACH;
  const test_pattern_slots& patterns = m_testPatternParams[static_cast<size_t>(*slot)];
  if (!offers_patterns(patterns.mask)) return ZYRA_OK;
  if (static_cast<int32_t>(intensity->get_aux_value()) == propvalue::output_intensity::normal)
    return m_regmap->set_test_pattern(k_plainImage) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  const int32_t kind = current_int(m_properties, pi::test_pattern_kind);
  const int32_t type = test_pattern_type_of_kind(kind);
  if (type == 0 || !m_regmap->set_test_pattern(type)) return ZYRAERR_INVALIDPARAM;
  const zyra_property* option = m_properties.device(pi::test_pattern_option);
  if (option == nullptr || !option->is_readable()) return ZYRA_OK;
  double wanted = static_cast<int32_t>(option->get_aux_value());
  if (const std::optional<int32_t> family = test_pattern_slot(kind)) {
    if (const std::optional<pattern_parameter>& range = patterns.slots[static_cast<size_t>(*family)])
      wanted = std::clamp(wanted, range->minimum, std::max(range->minimum, range->maximum));
  }
  return m_regmap->set_test_pattern_parameter(wanted) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

}  // namespace zyra

namespace zyra {
namespace {

namespace pi = prop_index;

// READOUT DIRECTION capabilities and the camera's direction types.
constexpr uint32_t k_forwardCap = 0x1;
constexpr uint32_t k_backwardCap = 0x2;
constexpr int32_t k_backwardType = 2;
// A direction changes the window, and on the family that turns the image, the image format.
constexpr flags<prop_group> k_turnedImage = prop_group::subarray | prop_group::image_format;
constexpr flags<prop_group> k_directionChanges =
    prop_group::sensor_mode | prop_group::corrections | prop_group::output_data;

}  // namespace

void viewxline2iidc2::update_readout_direction(const group_changes& changes) {
  zyra_property* direction = m_properties.device(pi::readout_direction);
  if (direction == nullptr || !m_opening) return;
  if (!changes.attributes.none()) {
    if (const std::optional<uint32_t> caps = m_regmap->get_readout_direction_caps()) {
      std::vector<int32_t> values;
      if ((*caps & k_forwardCap) != 0) values.push_back(propvalue::readout_direction::forward);
      if ((*caps & k_backwardCap) != 0) values.push_back(propvalue::readout_direction::backward);
      if (!values.empty()) {
        direction->set_attribute(values.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
        direction->clear_accessflags();
        direction->set_valuelist(values);
      }
    }
  }
  if (!changes.values.none()) {
    if (const std::optional<int32_t> type = m_regmap->get_readout_direction()) {
      direction->set_value(
          *type == k_backwardType ? propvalue::readout_direction::backward : propvalue::readout_direction::forward, 0,
          true);
    }
  }
}

// On the family whose direction turns the image, the grabber's window follows and OUTPUT DATA
// ORIENTATION shows the turn.
result viewxline2usb::write_readout_direction(int32_t direction) {
  if (!m_regmap->set_readout_direction(direction)) return ZYRAERR_INVALIDVALUE;
  if ((m_usbFlags & usb_model_flag::multi_line_family) != 0) {
    apply_subarray().ignore();  // the next refresh shows the window the grabber took
    if (zyra_property* turn = m_properties.device(pi::output_data_orientation)) {
      turn->set_value(direction == propvalue::readout_direction::backward ? propvalue::output_data_orientation::mirror
                                                                          : propvalue::output_data_orientation::normal,
                      0, true);
    }
    m_changes.raise(k_turnedImage);
    clone_geometry_properties();
  }
  m_changes.raise(k_directionChanges);
  return ZYRA_OK;
}

}  // namespace zyra
