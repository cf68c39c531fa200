// The sensor mode group of the USB 3 and coaxial views: SENSOR MODE is the camera's image format,
// and entering a mode brings back what that mode keeps for itself (its pixel type, binning,
// subarray and trigger) and writes the exposure again. READOUT DIRECTION, SENSOR MODE LINE
// BUNDLE HEIGHT and PHOTON NUMBER RESOLVING MODE belong to the group too; on USB 3 the SELECTED
// LINES mode first sends the camera its mask of abandoned lines. Everything here runs under the
// view mutex; a mode change runs the refresh again from inside its set.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/mode_settings.h"
#include "iidc2/common/view_directions.h"
#include "iidc2/gen2/coax_view.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;
namespace direction = propvalue::readout_direction;
namespace off_on = propvalue::off_on;

// Image format types of the map.
constexpr int32_t k_areaFormat = 1;
constexpr int32_t k_photonResolvingFormat = 7;
constexpr int32_t k_selectedLinesFormat = 8;

// The format type each link writes for a SENSOR MODE; every other mode, LINE included, is type 1.
struct written_format_row {
  int32_t mode;
  int32_t usb;
  int32_t coax;
};
constexpr written_format_row k_writtenFormats[] = {
    {sensor::tdi, 1, 6},
    {sensor::selected_lines, k_selectedLinesFormat, 1},
    {sensor::progressive, 2, 2},
    {sensor::split_view, 4, 1},
    {sensor::dual_light_sheet, 3, 1},
    {sensor::photon_number_resolving, k_photonResolvingFormat, k_photonResolvingFormat},
    {sensor::roi_switching, 1, 9},
};

// The SENSOR MODE a format type reads back as on each link; any other type is AREA.
struct read_format_row {
  int32_t type;
  int32_t mode;
  bool usb;
  bool coax;
};
constexpr read_format_row k_readFormats[] = {
    {2, sensor::progressive, true, true},
    {3, sensor::dual_light_sheet, true, true},
    {4, sensor::split_view, true, true},
    {5, sensor::line, true, false},
    {6, sensor::tdi, true, true},
    {k_photonResolvingFormat, sensor::photon_number_resolving, true, true},
    {k_selectedLinesFormat, sensor::selected_lines, true, false},
    {9, sensor::roi_switching, false, true},
};

// SENSOR MODE's choices by the bits of the image format capability word.
struct offered_mode_row {
  uint32_t cap;
  int32_t mode;
  bool usb;
  bool coax;
};
constexpr offered_mode_row k_offeredModes[] = {
    {0x1, sensor::area, true, false},
    {0x10, sensor::line, true, false},
    {0x20, sensor::tdi, false, true},
    {0x2, sensor::progressive, true, true},
    {0x4, sensor::dual_light_sheet, true, true},
    {0x8, sensor::split_view, true, true},
    {0x80, sensor::selected_lines, true, false},
    {0x100, sensor::roi_switching, false, true},
};
constexpr uint32_t k_photonResolvingCap = 0x40;

// READOUT DIRECTION and the direction types of the map; BY TRIGGER has none.
struct direction_type_row {
  int32_t value;
  int32_t type;
};
constexpr direction_type_row k_directionTypes[] = {
    {direction::forward, 1},
    {direction::backward, 2},
    {direction::converge, 3},
    {direction::diverge, 4},
    {direction::forward_bidirection, 5},
    {direction::reverse_bidirection, 6},
};
// Bits of the direction capability word.
constexpr uint32_t k_forwardCap = 0x1;
constexpr uint32_t k_backwardCap = 0x2;
constexpr uint32_t k_divergeCap = 0x8;
constexpr uint32_t k_forwardBidirCap = 0x10;
constexpr uint32_t k_reverseBidirCap = 0x20;
// READOUT DIRECTION's register values as the USB view reads them, and the pair of views each
// stands for: the bidirectional readouts run as a divergent pair.
struct direction_register_row {
  uint32_t raw;
  int32_t value;
  int32_t pairType;
};
constexpr direction_register_row k_directionRegisters[] = {
    {0, direction::forward, 1},
    {1, direction::backward, 2},
    {2, direction::forward_bidirection, 4},
    {3, direction::reverse_bidirection, 4},
    {8, direction::converge, 3},
    {9, direction::diverge, 4},
};

// A set's option word: the view in bits 24 to 27, the element in the low four bits.
constexpr uint32_t k_viewShift = 24;
constexpr uint32_t k_fieldMask = 0xF;

// The abandon mask covers at least 256 and at most 8064 lines, one bit a line, 1 abandoned.
constexpr int32_t k_maskLeastLines = 256;
constexpr int32_t k_maskMostLines = 8064;
constexpr int32_t k_linesPerWord = 32;
constexpr int32_t k_selectedLinesMax = 256;
constexpr int32_t k_selectedLinesOffered = 16;
constexpr flags<prop_attr2> k_lineCountMark = flags<prop_attr2>::from_word(0x10000000);

// Image size information: a line bundle's least, step and largest height.
constexpr size_t k_bundleLeastWord = 7;
constexpr size_t k_bundleStepWord = 8;
constexpr size_t k_bundleMostWord = 9;

// Timer source 3: the output's timer runs from the line clock, as HSYNC needs.
constexpr int32_t k_timerFromLines = 3;

// What a mode change asks to be read again, on each link.
constexpr flags<prop_group> k_modeGroups = prop_group::sensor_mode | prop_group::exposure | prop_group::output_trigger |
                                           prop_group::contrast_gain | prop_group::subarray |
                                           prop_group::readout_speed | prop_group::corrections | prop_group::timing |
                                           prop_group::image_format | prop_group::system;
constexpr flags<prop_group> k_usbModeGroups = k_modeGroups | prop_group::data_reduction;
constexpr flags<prop_group> k_usbBundleGroups =
    prop_group::trigger | prop_group::subarray | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_coaxBundleGroups = prop_group::subarray | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_photonResolvingGroups =
    prop_group::sensor_mode | prop_group::readout_speed | prop_group::corrections;

// The TRIGGER SOURCE choices of the trigger capability word.
struct trigger_source_row {
  uint32_t cap;
  int32_t source;
};
constexpr trigger_source_row k_triggerSources[] = {
    {0x1000000, propvalue::trigger_source::internal},
    {0x2000000, propvalue::trigger_source::external},
    {0x4000000, propvalue::trigger_source::software},
    {0x8000000, propvalue::trigger_source::master_pulse},
};
constexpr uint32_t k_internalOnly = 0x1000000;

int32_t written_format(int32_t mode, bool usb) {
  for (const written_format_row& row : k_writtenFormats) {
    if (row.mode == mode) return usb ? row.usb : row.coax;
  }
  return k_areaFormat;
}

int32_t mode_of_format(std::optional<int32_t> type, bool usb) {
  for (const read_format_row& row : k_readFormats) {
    if (type == row.type && (usb ? row.usb : row.coax)) return row.mode;
  }
  return sensor::area;
}

std::vector<int32_t> offered_modes(uint32_t caps, bool usb, bool photonAsProperty) {
  std::vector<int32_t> modes;
  if (!usb) modes.push_back(sensor::area);
  for (const offered_mode_row& row : k_offeredModes) {
    if ((caps & row.cap) != 0 && (usb ? row.usb : row.coax)) modes.push_back(row.mode);
  }
  if ((caps & k_photonResolvingCap) != 0 && !photonAsProperty) modes.push_back(sensor::photon_number_resolving);
  std::sort(modes.begin(), modes.end());
  return modes;
}

bool offers(const std::vector<int32_t>& values, int32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void publish_choices(zyra_property& property, const std::vector<int32_t>& values) {
  property.clear_valuelist();
  property.set_attribute(values.size() >= 2 ? iidc2_attr::read_write : iidc2_attr::readable);
  property.clear_accessflags();
  property.set_valuelist(values);
}

// READOUT DIRECTION's choices: forward and backward where the readout can go both ways, with the
// bidirectional readouts where they apply; else the camera's one direction, DIVERGE or FORWARD.
std::vector<int32_t> direction_choices(uint32_t caps, bool bothWays, bool bidirectional) {
  if (!bothWays) return {(caps & k_divergeCap) != 0 ? direction::diverge : direction::forward};
  std::vector<int32_t> choices;
  if ((caps & k_forwardCap) != 0) choices.push_back(direction::forward);
  if ((caps & k_backwardCap) != 0) choices.push_back(direction::backward);
  if (bidirectional && (caps & k_forwardBidirCap) != 0) choices.push_back(direction::forward_bidirection);
  if (bidirectional && (caps & k_reverseBidirCap) != 0) choices.push_back(direction::reverse_bidirection);
  return choices;
}

bool is_progressive_mode(int32_t mode) { return mode == sensor::progressive || mode == sensor::dual_light_sheet; }

bool is_area_like(int32_t mode) {
  return mode == sensor::area || mode == sensor::split_view || mode == sensor::photon_number_resolving;
}

}  // namespace

// ---- Shared by both links ----

// The record of the mode the camera is in now comes back step by step; a step the camera refuses
// leaves its property as it was and the others still come.
result viewiidc2base::restore_modesettings() {
  const modesettings& record = m_modeSettings.at(modesettings_index(0));
  if (offers_roiswitching()) m_changes.raise(prop_group::roi_switching);
  const mode_restore_steps steps{
      .property = [this](uint32_t index) -> zyra_property& { return property_at(index); },
      .select_datatype =
          [this](double pixelType) {
            m_datatype = 0;
            set_datatype(pixeltype_to_datatypebit(pixelType)).ignore();  // the refresh shows what the camera took
          },
      .apply_bits =
          [this](double bits) {
            set_outputdata_orientation(&property_at(prop_index::bit_per_channel), bits).ignore();  // as above
          },
      .apply = [this](zyra_property& property, double value) { return apply_binning_value(property, 0, value); },
      .apply_trigger =
          [this](int32_t source, int32_t mode, int32_t active) {
            apply_trigger(source, mode, active).ignore();  // the trigger group reads back what took
          },
      .raise = [this](flags<prop_group> groups) { m_changes.raise(groups); },
      .refresh = [this] { update_changedgroups().ignore(); }};  // always answers 1
  restore_mode_settings(record, steps, k_secondGenerationRestore);
  return ZYRA_OK;
}

// A view without a binning writer of its own takes no saved binning or subarray.
result viewiidc2base::apply_binning_value(zyra_property& /*property*/, uint32_t /*option*/, double /*value*/) {
  return ZYRAERR_NOTSUPPORT;
}

// A view without an exposure writer of its own has no exposure to send again.
result viewiidc2base::apply_exposure_time() { return ZYRA_OK; }

// The value the host compares with: the element the option names, of the view's copy where the
// property keeps one for each view.
bool viewiidc2base::sensormode_value_unchanged(zyra_property& property, uint32_t option, double value,
                                               bool fromViewCopy) {
  const auto element = static_cast<int32_t>(option & k_fieldMask);
  const zyra_property* source = &property;
  if (fromViewCopy && property.get_view_count() > 0 && property.get_elementcount() > 1) {
    result error;
    if (zyra_property* copy =
            get_viewproperty(error, &property, static_cast<int32_t>((option >> k_viewShift) & k_fieldMask))) {
      source = copy;
    }
  }
  return value == truncated_int(source->get_elementvalue(element));
}

// An AREA the host asked photon number resolving for runs in its own format.
int32_t viewiidc2base::sensormode_format(int32_t mode, bool usb) {
  const int32_t type = written_format(mode, usb);
  const zyra_property& photon = property_at(prop_index::photon_number_resolving_mode);
  if (type == k_areaFormat && photon.is_readable() && truncated_int(photon.get_aux_value()) == off_on::on) {
    return k_photonResolvingFormat;
  }
  return type;
}

result viewiidc2base::set_photonresolving_mode(zyra_property& property, double value) {
  const int32_t wanted = truncated_int(value);
  if (wanted != off_on::off && wanted != off_on::on) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->set_image_format(wanted == off_on::on ? k_photonResolvingFormat : k_areaFormat)) {
    return ZYRAERR_NOTSUPPORT;
  }
  property.set_aux_value(value);
  property.set_value(value, 0, true);
  m_changes.raise(k_photonResolvingGroups);
  return ZYRA_OK;
}

// Photon number resolving as its own property: OFF, and ON outside PROGRESSIVE.
void viewiidc2base::publish_photonresolving_mode(uint32_t formatCaps) {
  if (!m_quirkFlags.has(gen2_quirk::photon_resolving_property) || (formatCaps & k_photonResolvingCap) == 0) return;
  std::vector<int32_t> values = {off_on::off};
  if (get_sensor_mode() != sensor::progressive) values.push_back(off_on::on);
  publish_choices(property_at(prop_index::photon_number_resolving_mode), values);
}

void viewiidc2base::read_photonresolving_mode() {
  zyra_property& photon = property_at(prop_index::photon_number_resolving_mode);
  if (!photon.is_readable()) return;
  const std::optional<int32_t> type = m_regmap->get_image_format();
  if (!type.has_value()) return;
  const int32_t value = *type == k_photonResolvingFormat ? off_on::on : off_on::off;
  photon.set_value(value, 0, true);
  if (m_opening) photon.set_aux_value(value);
}

uint32_t viewiidc2base::sensormode_caps() {
  uint32_t caps = 1;
  if (get_imageformat_caps(caps).failed()) caps = 1;
  return caps;
}

// ---- USB 3 ----

result viewiidc2usb::set_sensormode_property(zyra_property& property, uint32_t option, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  if (sensormode_value_unchanged(property, option, value, true)) return ZYRA_OK;
  const int32_t wanted = truncated_int(value);
  if (&property == &property_at(prop_index::sensor_mode)) return switch_sensor_mode(property, wanted);
  if (&property == &property_at(prop_index::readout_direction)) return set_readout_direction(property, option, wanted);
  if (&property == &property_at(prop_index::sensor_mode_line_bundle_height)) {
    return set_line_bundle_height(property, value);
  }
  if (&property == &property_at(prop_index::photon_number_resolving_mode)) {
    return set_photonresolving_mode(property, value);
  }
  return ZYRAERR_NOTSUPPORT;
}

// SELECTED LINES sends its mask before the format is chosen: a mask the camera refuses leaves the
// camera in the mode it was in.
result viewiidc2usb::switch_sensor_mode(zyra_property& property, int32_t wanted) {
  const int32_t before = property.get_int();
  if (wanted == sensor::selected_lines) {
    if (!are_selected_lines_valid()) return ZYRAERR_INVALIDSELECTEDLINES;
    ZYRA_TRY(write_selected_lines());
  }
  if (!m_regmap->set_image_format(sensormode_format(wanted, true))) return ZYRAERR_NOTSUPPORT;
  property.set_value(wanted, 0, true);
  m_driverWord = wanted;
  apply_hdrmode().ignore();  // the gain group reads back what the camera runs
  // The line-synchronised outputs of the progressive modes take their timers from the line clock.
  if (is_progressive_mode(wanted) && is_area_like(before)) {
    const int32_t outputs = std::max(0, value_of(prop_index::number_of_output_trigger_connector));
    for (int32_t i = 0; i < outputs; ++i) {
      const zyra_property* source = m_properties.device(prop_index::output_trigger_source + static_cast<uint32_t>(i));
      if (source != nullptr && truncated_int(source->get_aux_value()) == propvalue::output_trigger_source::hsync) {
        m_regmap->set_timer_trigger_source(k_timerFromLines, static_cast<uint32_t>(i), true);
      }
    }
    apply_prehsync(property, 0).ignore();  // the output trigger group shows the delay the camera took
  }
  update_capabilities().ignore();  // always answers 1
  const result restored = restore_modesettings();
  if (restored.code() < 0) return restored;
  m_changes.raise(k_usbModeGroups);
  apply_exposure_time().ignore();  // answers 1
  return restored;
}

// With two views the camera's direction is a pair: each view's own direction is set, the other kept.
result viewiidc2usb::set_readout_direction(zyra_property& property, uint32_t option, int32_t wanted) {
  const auto* row = std::find_if(std::begin(k_directionTypes), std::end(k_directionTypes),
                                 [wanted](const direction_type_row& r) { return r.value == wanted; });
  if (row == std::end(k_directionTypes)) return ZYRAERR_NOTSUPPORT;
  zyra_property* single = direction_copy(view_direction_slot::single);
  if (single != nullptr && is_multiview()) {
    iidc2_direction_pair pair = split_direction_type(m_regmap->get_readout_direction());
    const uint32_t view = (option >> k_viewShift) & k_fieldMask;
    if (view != 2) pair.view1 = wanted;
    if (view != 1) pair.view2 = wanted;
    const std::optional<int32_t> combined = combined_direction_type(pair);
    if (!combined.has_value()) return ZYRAERR_NOTSUPPORT;
    if (!m_regmap->set_readout_direction(*combined)) return ZYRAERR_INVALIDVALUE;
    store_direction_copies(direction_copies(), pair);
  } else {
    if (!m_regmap->set_readout_direction(row->type)) return ZYRAERR_INVALIDVALUE;
    (single != nullptr ? *single : property).set_value(wanted, 0, true);
  }
  m_changes.raise(prop_group::sensor_mode);
  if (get_cameratype() == gen2_camera_type::z50209) m_changes.raise(prop_group::timing);
  return ZYRA_OK;
}

// The bundle's height is the image's; a SUBARRAY VSIZE the host cannot set follows it.
result viewiidc2usb::set_line_bundle_height(zyra_property& property, double value) {
  const double before = property.get_value();
  if (value < 0 || !m_regmap->set_image_vsize(static_cast<uint32_t>(truncated_int(value)))) {
    property.set_value(before, 0, true);
    return ZYRAERR_NOTSUPPORT;
  }
  property.set_value(value, 0, true);
  zyra_property& vsize = property_at(prop_index::subarray_vsize);
  if (property.is_effective() && vsize.is_readable() && !vsize.is_writable()) vsize.set_value(value, 0, true);
  m_changes.raise(k_usbBundleGroups);
  return ZYRA_OK;
}

// The regions come in ascending order and stay on the sensor; they may touch but not overlap.
bool viewiidc2usb::are_selected_lines_valid() {
  const int32_t count = std::clamp(value_of(prop_index::number_of_selected_lines), 0, k_selectedLinesMax);
  int64_t nextFree = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto index = static_cast<uint32_t>(i);
    const int64_t vpos = value_of(prop_index::selected_lines_vpos + index);
    const int64_t vsize = value_of(prop_index::selected_lines_vsize + index);
    if (vpos < nextFree || vpos + vsize > m_sensorHeight) return false;
    nextFree = vpos + vsize;
  }
  return true;
}

result viewiidc2usb::write_selected_lines() {
  if (!are_selected_lines_valid()) return ZYRAERR_UNREACH;
  const int32_t lines = std::clamp(m_sensorHeight, k_maskLeastLines, k_maskMostLines);
  std::vector<uint32_t> mask(static_cast<size_t>((lines + k_linesPerWord - 1) / k_linesPerWord), ~0u);
  const int32_t count = std::clamp(value_of(prop_index::number_of_selected_lines), 0, k_selectedLinesMax);
  for (int32_t i = 0; i < count; ++i) {
    const auto index = static_cast<uint32_t>(i);
    const int32_t vpos = value_of(prop_index::selected_lines_vpos + index);
    const int32_t vsize = value_of(prop_index::selected_lines_vsize + index);
    if (int64_t{vpos} + vsize > lines) return ZYRAERR_INVALIDSELECTEDLINES;
    for (int32_t line = vpos; line < vpos + vsize; ++line) {
      mask[static_cast<size_t>(line / k_linesPerWord)] &= ~(1u << (line % k_linesPerWord));
    }
  }
  const iidc2feature* abandon = m_regmap->feature(feature_id::abandon_quadlets);
  if (abandon == nullptr || !abandon->present() || !abandon->has(inquiry_bit::writable)) {
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  if (!m_regmap->set_abandon_quadlets(mask)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

zyra_property* viewiidc2usb::direction_copy(size_t copy) {
  return iidc2_view_copy(*this, prop_index::readout_direction, copy);
}

view_direction_copies viewiidc2usb::direction_copies() {
  return {.single = direction_copy(view_direction_slot::single),
          .both = direction_copy(view_direction_slot::both),
          .view1 = direction_copy(view_direction_slot::view1),
          .view2 = direction_copy(view_direction_slot::view2)};
}

void viewiidc2usb::publish_sensor_modes() {
  const uint32_t caps = sensormode_caps();
  const std::vector<int32_t> modes = offered_modes(caps, true, m_quirkFlags.has(gen2_quirk::photon_resolving_property));
  publish_choices(property_at(prop_index::sensor_mode), modes);
  if (offers(modes, sensor::line) || offers(modes, sensor::tdi)) {
    zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    iidc2regionlimits info{};
    if (get_imagesize_info(info).succeeded()) {
      bundle.set_attribute(iidc2_attr::read_write);
      bundle.clear_accessflags();
      bundle.set_longrange(static_cast<int32_t>(info[k_bundleLeastWord]), static_cast<int32_t>(info[k_bundleMostWord]),
                           static_cast<int32_t>(info[k_bundleStepWord]));
      bundle.set_effective(is_sensormode_line() || is_sensormode_tdi());
    }
  }
  if (offers(modes, sensor::selected_lines)) {
    zyra_property& count = property_at(prop_index::number_of_selected_lines);
    count.set_attribute(iidc2_attr::device_choice);
    count.change_attribute2(k_lineCountMark, {});
    count.set_longrange(1, k_selectedLinesOffered, 1);
  }
}

// A LINE readout has one direction; two views read forward or backward each.
void viewiidc2usb::publish_readout_directions() {
  if (is_sensormode_line()) return;
  uint32_t caps = 0;
  if (get_readoutdirection_caps(caps).failed()) return;
  const bool twoViews = is_multiview();
  const std::vector<int32_t> choices = direction_choices(caps, twoViews || is_sensormode_progressive(), !twoViews);
  publish_direction_choices(*this, property_at(prop_index::readout_direction), direction_copies(), twoViews, choices);
}

void viewiidc2usb::read_readout_direction() {
  iidc2feature* feature = m_regmap->feature(feature_id::readout_direction);
  const std::optional<uint32_t> raw = feature != nullptr ? m_regmap->get_int(*feature) : std::nullopt;
  const auto* row = std::find_if(std::begin(k_directionRegisters), std::end(k_directionRegisters),
                                 [raw](const direction_register_row& r) { return raw == r.raw; });
  if (row == std::end(k_directionRegisters)) return;
  zyra_property* single = direction_copy(view_direction_slot::single);
  if (single != nullptr && is_multiview()) {
    store_direction_copies(direction_copies(), split_direction_type(row->pairType));
    return;
  }
  (single != nullptr ? *single : property_at(prop_index::readout_direction)).set_value(row->value, 0, true);
}

result viewiidc2usb::update_sensormode_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (attributes) {
    if (m_opening) publish_sensor_modes();
    publish_readout_directions();
    publish_photonresolving_mode(sensormode_caps());
  }
  if (values) {
    if (m_opening) {
      const int32_t mode = mode_of_format(m_regmap->get_image_format(), true);
      property_at(prop_index::sensor_mode).set_value(mode, 0, true);
      m_driverWord = mode;
    }
    read_readout_direction();
    zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    if (bundle.is_readable()) {
      if (const std::optional<iidc2rect> rect = m_regmap->get_image_rect()) {
        const uint32_t height = std::max(rect->vsize, m_regmap->stored_line_count());
        bundle.set_value(height, 0, true);
        bundle.set_default(height);
      }
    }
    read_photonresolving_mode();
  }
  if ((values || attributes) && direction_copy(view_direction_slot::single) != nullptr) {
    const size_t inUse = is_multiview() ? view_direction_slot::both : view_direction_slot::single;
    if (const zyra_property* copy = direction_copy(inUse)) {
      property_at(prop_index::readout_direction).copy_attributes(*copy, true);
    }
  }
  return ZYRA_OK;
}

// ---- Coaxial ----

result viewiidc2coax::set_sensormode_property(zyra_property& property, uint32_t option, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  if (sensormode_value_unchanged(property, option, value, false)) return ZYRA_OK;
  const int32_t wanted = truncated_int(value);
  if (&property == &property_at(prop_index::sensor_mode)) return switch_sensor_mode(property, wanted);
  if (&property == &property_at(prop_index::readout_direction)) return set_readout_direction(property, wanted);
  if (&property == &property_at(prop_index::sensor_mode_line_bundle_height)) {
    // The grabber cuts the lines into bundles; the camera is not told.
    property.set_value(value, 0, true);
    m_format6Buffer[format6_lines_set] = truncated_int(value);
    m_changes.raise(k_coaxBundleGroups);
    return ZYRA_OK;
  }
  if (&property == &property_at(prop_index::photon_number_resolving_mode)) {
    return set_photonresolving_mode(property, value);
  }
  return ZYRAERR_NOTSUPPORT;
}

// ROI switching runs its own two areas and its trigger through the grabber: leaving it puts the
// host's subarray and trigger source back before the mode's own settings come.
result viewiidc2coax::switch_sensor_mode(zyra_property& property, int32_t wanted) {
  const int32_t before = property.get_int();
  if (!m_regmap->set_image_format(sensormode_format(wanted, false))) return ZYRAERR_NOTSUPPORT;
  property.set_value(wanted, 0, true);
  m_driverWord = wanted;
  apply_hdrmode().ignore();                                       // the gain group reads back what the camera runs
  if (uses_hline_timing()) apply_prehsync(property, 0).ignore();  // the output trigger group shows what took
  if (wanted == sensor::roi_switching) m_grabber->set_item1008341(0).ignore();  // a grabber without it switches none
  if (before == sensor::roi_switching) leave_roiswitching();
  update_capabilities().ignore();  // always answers 1
  const result restored = restore_modesettings();
  if (restored.code() < 0) return restored;
  m_changes.raise(k_modeGroups);
  if (offers_roiswitching()) m_changes.raise(prop_group::roi_switching);
  if (uses_hline_timing()) {
    zyra_property& interval = property_at(prop_index::internal_line_interval);
    set_internaltiming_property(interval, 0, interval.get_value()).ignore();  // the timing group reads it back
  }
  apply_exposure_time().ignore();  // answers 1
  return restored;
}

void viewiidc2coax::leave_roiswitching() {
  for (uint32_t index :
       {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos, prop_index::subarray_vsize}) {
    zyra_property& each = property_at(index);
    each.set_value(each.get_aux_value(), 0, true);
  }
  uint32_t caps = 0;
  if (get_triggermode_caps(caps).failed()) caps = k_internalOnly;
  std::vector<int32_t> sources;
  for (const trigger_source_row& row : k_triggerSources) {
    if ((caps & row.cap) != 0) sources.push_back(row.source);
  }
  zyra_property& source = property_at(prop_index::trigger_source);
  source.clear_valuelist();
  source.set_valuelist(sources);
  source.set_value(source.get_aux_value(), 0, true);
  m_grabber->set_item1008341(1).ignore();  // as on entry
}

// A coaxial camera's failed direction answers as the transport did, or success where it reads
// as none.
result viewiidc2coax::set_readout_direction(zyra_property& property, int32_t wanted) {
  const auto* row = std::find_if(std::begin(k_directionTypes), std::end(k_directionTypes),
                                 [wanted](const direction_type_row& r) { return r.value == wanted; });
  if (row == std::end(k_directionTypes)) return ZYRAERR_NOTSUPPORT;
  if (m_regmap->set_readout_direction(row->type)) {
    property.set_value(wanted, 0, true);
  } else if (const result failed = translate_error(ZYRAERR_INVALIDPARAM); failed.code() < 0) {
    return failed;
  }
  m_changes.raise(prop_group::sensor_mode);
  return ZYRA_OK;
}

void viewiidc2coax::publish_sensor_modes() {
  const uint32_t caps = sensormode_caps();
  const std::vector<int32_t> modes =
      offered_modes(caps, false, m_quirkFlags.has(gen2_quirk::photon_resolving_property));
  zyra_property& mode = property_at(prop_index::sensor_mode);
  publish_choices(mode, modes);
  std::optional<int32_t> type = m_regmap->get_image_format();
  if (type == k_photonResolvingFormat) type.reset();
  mode.set_default(mode_of_format(type, false));
  if (offers(modes, sensor::line) || offers(modes, sensor::tdi)) {
    zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    bundle.set_attribute(iidc2_attr::read_write);
    bundle.clear_accessflags();
    bundle.set_longrange(m_format6Buffer[format6_least], m_format6Buffer[format6_most], m_format6Buffer[format6_step]);
    bundle.set_default(m_format6Buffer[format6_lines]);
  }
}

void viewiidc2coax::publish_readout_directions() {
  uint32_t caps = 0;
  if (get_readoutdirection_caps(caps).failed()) return;
  // The camera's image attribute tells whether it reads both halves at once.
  const bool bidirectional = (m_regmap->get_image_attribute().value_or(0) & 0x1) != 0;
  publish_choices(property_at(prop_index::readout_direction),
                  direction_choices(caps, is_sensormode_progressive(), bidirectional));
}

result viewiidc2coax::update_sensormode_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
  if (attributes) {
    if (m_opening) publish_sensor_modes();
    publish_readout_directions();
    publish_photonresolving_mode(sensormode_caps());
  }
  if (values) {
    if (m_opening) {
      const int32_t mode = mode_of_format(m_regmap->get_image_format(), false);
      property_at(prop_index::sensor_mode).set_value(mode, 0, true);
      m_driverWord = mode;
      if (bundle.is_readable()) bundle.set_value(m_format6Buffer[format6_lines_set], 0, true);
    }
    int32_t shown = direction::forward;
    const std::optional<int32_t> type = m_regmap->get_readout_direction();
    for (const direction_type_row& row : k_directionTypes) {
      if (type == row.type && row.type >= 2) shown = row.value;
    }
    property_at(prop_index::readout_direction).set_value(shown, 0, true);
    read_photonresolving_mode();
    if (bundle.is_readable()) bundle.set_effective(is_sensormode_line() || is_sensormode_tdi());
  }
  return ZYRA_OK;
}

}  // namespace zyra
