// Camera steps that take several features, or features and the view's properties, at once: the
// combined trigger type of the three trigger properties, the BINNING choices with the legacy
// binning bits, and the device subarray the capture reads.
#include <algorithm>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;
namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;

struct mode_record_row {
  int32_t sensorMode;
  size_t record;
};
constexpr mode_record_row k_modeRecords[] = {
    {sensor::progressive, 1},
    {sensor::dual_light_sheet, 2},
    {sensor::split_view, 3},
    {sensor::line, 4},
    {sensor::tdi, 5},
    {sensor::photon_number_resolving, 6},
    {sensor::selected_lines, 7},
    {sensor::roi_switching, 8},
};

// The binning factors of the capability masks, with the legacy function flag of each.
struct binning_row {
  uint32_t cap;
  int32_t factor;
  uint32_t functionFlag;
};
constexpr binning_row k_binnings[] = {{0x1, 1, 0}, {0x2, 2, 0x2}, {0x4, 4, 0x4}, {0x8, 8, 0x8}};
// A TDI camera that bins only down its lines: 1 x 2 and 1 x 4 are BINNING 102 and 104.
constexpr binning_row k_lineBinnings[] = {{0x1, 1, 0}, {0x2, 102, 0}, {0x4, 104, 0}};

// Words of the image size information: the largest width and height.
constexpr size_t k_maxWidthWord = 4;
constexpr size_t k_maxHeightWord = 9;

}  // namespace

size_t modesettings_index_of(int32_t sensorMode) {
  for (const mode_record_row& row : k_modeRecords) {
    if (row.sensorMode == sensorMode) return row.record;
  }
  return 0;
}

size_t viewiidc2base::modesettings_index(int32_t sensorMode) {
  return modesettings_index_of(sensorMode > 0 ? sensorMode : get_sensor_mode());
}

result viewiidc2base::update_binning_values(bool apply) {
  m_legacyCaps = 0;
  uint32_t horizontal = 0;
  uint32_t vertical = 0;
  if (const result caps = get_binning_caps(horizontal, vertical); caps.failed()) return caps;
  std::vector<int32_t> values;
  if (get_sensor_mode() == sensor::tdi && horizontal != vertical) {
    for (const binning_row& row : k_lineBinnings) {
      if ((vertical & row.cap) != 0) values.push_back(row.factor);
    }
  } else {
    for (const binning_row& row : k_binnings) {
      if ((horizontal & row.cap) == 0) continue;
      values.push_back(row.factor);
      m_legacyCaps |= row.functionFlag;
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (!apply) return ZYRA_OK;
  if (values.empty()) values.push_back(1);
  zyra_property& binning = property_at(prop_index::binning);
  binning.set_attribute(values.size() < 2 ? iidc2_attr::device_fixed : iidc2_attr::device_choice);
  binning.clear_accessflags();
  binning.set_valuelist(values);
  return ZYRA_OK;
}

bool viewiidc2base::get_image_maxsize(int32_t& width, int32_t& height) {
  iidc2regionlimits info{};
  if (get_imagesize_info(info).failed()) {
    width = height = 0;
    return false;
  }
  width = static_cast<int32_t>(info[k_maxWidthWord]);
  height = static_cast<int32_t>(info[k_maxHeightWord]);
  return true;
}

// The subarray the host set, in binned pixels; the whole image while opening or without one.
bool viewiidc2base::get_device_subarray(std::array<int32_t, 4>& subarray) {
  if (!m_opening && is_readable(prop_index::subarray_mode) &&
      value_of(prop_index::subarray_mode) != propvalue::off_on::off) {
    const zyra_property& hpos = property_at(prop_index::subarray_hpos);
    const zyra_property& hsize = property_at(prop_index::subarray_hsize);
    const zyra_property& vpos = property_at(prop_index::subarray_vpos);
    const zyra_property& vsize = property_at(prop_index::subarray_vsize);
    for (const zyra_property* each : {&hpos, &hsize, &vpos, &vsize}) {
      if (!each->is_validvalue(each->get_value())) return false;
    }
    if (hpos.get_value() + hsize.get_value() > hsize.get_max()) return false;
    if (vpos.get_value() + vsize.get_value() > vsize.get_max()) return false;
    int32_t h = 1;
    int32_t v = 1;
    get_currentbinning(h, v);
    subarray = {hpos.get_int() / h, vpos.get_int() / v, hsize.get_int() / h, vsize.get_int() / v};
    return true;
  }
  int32_t width = 0;
  int32_t height = 0;
  const bool known = get_image_maxsize(width, height);
  subarray = {0, 0, width, height};
  return known;
}

bool viewiidc2base::is_progressive_or_dls() {
  const int32_t current = get_sensor_mode();
  return current == sensor::progressive || current == sensor::dual_light_sheet;
}

// ---- Trigger ----

bool viewiidc2base::supports_trigger(int32_t sourceValue, int32_t modeValue) {
  uint32_t caps = 0;
  if (get_triggermode_caps(caps).failed()) return false;
  return trigger_supported(caps, sourceValue, modeValue);
}

// An internal trigger that runs as a software start reads back as internal.
result viewiidc2base::get_triggertype(int32_t& type) {
  const std::optional<int32_t> read = m_regmap->get_trigger_mode();
  if (!read.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  type = *read;
  const bool softwareStart =
      type == iidc2_trigger_type::software_start || type == iidc2_trigger_type::software_start_own;
  if (softwareStart && m_quirkFlags.has(gen2_quirk::internal_as_software_start) && is_triggersource_internal()) {
    type = iidc2_trigger_type::internal;
  }
  return ZYRA_OK;
}

// Zeros stand for the values the host asked for last.
result viewiidc2base::apply_trigger(int32_t sourceValue, int32_t modeValue, int32_t activeValue) {
  const auto requested = [this](uint32_t index) { return static_cast<int32_t>(property_at(index).get_aux_value()); };
  if (sourceValue == 0) sourceValue = requested(prop_index::trigger_source);
  if (modeValue == 0) modeValue = requested(prop_index::trigger_mode);
  if (activeValue == 0) activeValue = requested(prop_index::trigger_active);
  if (!supports_trigger(sourceValue, modeValue)) {
    modeValue = value_of(prop_index::trigger_mode);
    if (!supports_trigger(sourceValue, modeValue)) modeValue = mode::normal;
  }
  const bool ownSoftware = m_softTriggerKind == 5;
  const trigger_type_rule rule{
      .internalAsSoftwareStart = m_quirkFlags.has(gen2_quirk::internal_as_software_start) && !is_capturing(),
      .ownSoftwareSource = ownSoftware};
  const int32_t type = combined_trigger_type(sourceValue, modeValue, activeValue, rule);
  if (!m_regmap->set_trigger_mode(type)) return translate_error(ZYRAERR_INVALIDPARAM);
  return ZYRA_OK;
}

}  // namespace zyra
