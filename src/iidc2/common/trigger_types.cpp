#include "iidc2/common/trigger_types.h"

#include "iidc2/regmap/register_map.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;
namespace type = iidc2_trigger_type;
namespace cap = iidc2_trigger_cap;

uint32_t source_bit(int32_t value) {
  switch (value) {
    case source::master_pulse:
      return cap::master_pulse;
    case source::software:
      return cap::software;
    case source::external:
      return cap::external;
    default:
      return cap::internal;
  }
}

uint32_t mode_bit(int32_t value) {
  switch (value) {
    case mode::normal:
      return cap::normal;
    case mode::start:
      return cap::start;
    case mode::sequential:
      return cap::sequential;
    default:
      return 0;
  }
}

}  // namespace

bool trigger_supported(uint32_t caps, int32_t sourceValue, int32_t modeValue) {
  if ((caps & source_bit(sourceValue)) == 0) return false;
  if (sourceValue == source::master_pulse && modeValue != mode::normal) return false;
  const uint32_t modeCap = mode_bit(modeValue);
  return modeCap != 0 && (caps & modeCap) != 0;
}

int32_t combined_trigger_type(int32_t sourceValue, int32_t modeValue, int32_t activeValue,
                              const trigger_type_rule& rule) {
  if (rule.pulseAndSequentialShownOnly) {
    if (sourceValue == source::master_pulse) sourceValue = source::external;
    if (modeValue == mode::sequential) modeValue = mode::normal;
  }
  if (sourceValue == source::internal) {
    if (!rule.internalAsSoftwareStart) return type::internal;
    return rule.ownSoftwareSource ? type::software_start_own : type::software_start;
  }
  if (sourceValue == source::master_pulse) {
    return activeValue == active::syncreadout ? type::masterpulse_syncreadout : type::masterpulse_edge;
  }
  if (sourceValue == source::software) {
    if (rule.ownSoftwareSource) return modeValue == mode::start ? type::software_start_own : type::software_edge_own;
    if (modeValue == mode::start) return type::software_start;
    return modeValue == mode::sequential ? type::software_sequential : type::software_edge;
  }
  if (modeValue == mode::start) return type::external_start;
  if (modeValue == mode::sequential) return type::external_sequential;
  if (activeValue == active::level) return type::external_level;
  return activeValue == active::syncreadout ? type::external_syncreadout : type::external_edge;
}

result write_trigger_type(iidc2regmap& regmap, const iidc2_trigger_request& request) {
  const auto offered = [&](int32_t modeValue) {
    return request.caps.has_value() && trigger_supported(*request.caps, request.source, modeValue);
  };
  int32_t modeValue = request.mode;
  if (!offered(modeValue)) modeValue = offered(request.currentMode) ? request.currentMode : mode::normal;
  const int32_t combined = combined_trigger_type(request.source, modeValue, request.active, request.rule);
  if (request.checksPresets && (combined == type::external_sequential || combined == type::software_sequential)) {
    if (request.presets - 1 < request.startIndex) return iidc2_start_index_past_presets;
    if (!regmap.set_sequential_start_index(request.startIndex)) return ZYRAERR_UNREACH;
  }
  return regmap.set_trigger_mode(combined) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

}  // namespace zyra
