// The cooling group: sensor temperature, cooler, target temperature, cooler status and fan from
// the camera's cooler inquiry and its temperature features; and the diagnostic temperatures of
// the cameras with diagnostic registers.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "base/clock.h"
#include "base/model_match.h"
#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Publishes the cooling properties and carries host writes back to the camera. An update fetches
// one inquiry word whose bits decide which of the temperature, cooler, target, status and fan
// steps run; within a step, the attributes branch publishes ranges and lists and the values branch
// fills in readings. The target step reads the cooler property, so it has to follow the cooler
// step. A write reaches the camera before the property takes the new value. The diagnostic sensors
// form a second group, read from registers, with a time stamp per sensor that limits how often
// host reads reach the camera.
constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_writable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_volatile = prop_attr::readable | prop_attr::is_volatile;
constexpr flags<prop_attr> k_roundedWritable = k_writable | prop_attr::round_up;
constexpr flags<prop_attr> k_roundedReadOnly = k_readOnly | prop_attr::round_up;
constexpr flags<prop_attr2> k_targetMarks = prop_attr2::driver_mark | prop_attr2::single_precision;

constexpr int32_t k_temperatureFeature = iidc_feature::sensor_temperature;
constexpr int32_t k_targetFeature = iidc_feature::target_temperature;
constexpr int32_t k_featurePresent = 0x10000;
// Published in place of the step the camera reports for its sensor temperature, and also used for
// the diagnostic temperatures.
constexpr double k_temperatureStep = 0.1;

// Cooler inquiry bits.
namespace cooler_inq {
constexpr uint32_t temperature = 0x1;
constexpr uint32_t target_readable = 0x2;
constexpr uint32_t target = 0x4;
constexpr uint32_t cooler = 0x10;
// Either of the two bits is enough: update() tests for a nonzero overlap, not for both.
constexpr uint32_t fan = 0x20 | 0x40;
constexpr uint32_t status = 0x80;
constexpr uint32_t status_none = 0x1000;
constexpr uint32_t fan_lock = 0x1000000;
}  // namespace cooler_inq

// SENSOR COOLER values and the inquiry bit offering each.
constexpr int32_t k_coolerOff = 1;
constexpr int32_t k_coolerOn = 2;
constexpr int32_t k_coolerMax = 4;
// These are property values, not the codes exchanged with the camera, which are 0, 1 and 2;
// update_cooler and set() translate between the two. An inquiry with 0x300 set offers modes 1 and
// 2.
constexpr std::array<std::pair<uint32_t, int32_t>, 3> k_coolerModes{{{0x100, 1}, {0x200, 2}, {0x400, 4}}};
// SENSOR COOLER STATUS values and their bits.
constexpr std::array<std::pair<uint32_t, int32_t>, 8> k_statusValues{{{0x800000, -4},
                                                                      {0x400000, -3},
                                                                      {0x200000, -2},
                                                                      {0x100000, -1},
                                                                      {0x2000, 1},
                                                                      {0x4000, 2},
                                                                      {0x8000, 3},
                                                                      {0x10000, 4}}};
// Absent from k_statusValues, so update_status can append it without creating a duplicate. It is
// also what read() reports for a code it doesn't recognise.
constexpr int32_t k_statusNone = 0;
constexpr int32_t k_statusLimit = 4;

// The slow-scan camera's target limits.
constexpr std::string_view k_slowScanModel = "Z50115-22B";
constexpr double k_slowScanTargetStep = 5;
constexpr double k_deepestTarget = -100;
// Stands in for the camera's reading when the target can't be adjusted and the cooler is not at
// its maximum mode.
constexpr double k_slowScanFixedTarget = -65;

constexpr int32_t k_fanOff = 1;
constexpr int32_t k_fanOn = 2;
constexpr std::array<int32_t, 2> k_fanModes{k_fanOff, k_fanOn};

// The diagnostic temperatures.
constexpr uint64_t k_diagnosticCount = 0x3150;
constexpr uint64_t k_diagnosticFirst = 0x3154;
constexpr int32_t k_diagnosticSensors = 32;
constexpr double k_diagnosticMin = -100;
constexpr double k_diagnosticMax = 50;
// Age in milliseconds below which a diagnostic reading is reused instead of being fetched again.
constexpr int64_t k_diagnosticCacheMs = 1000;

// A list with a single entry leaves the host nothing to choose, so it is published as read-only.
flags<prop_attr> by_count(size_t values) { return values > 1 ? k_writable : k_readOnly; }

}  // namespace

// Without the inquiry word nothing can be decided, so a failed inquiry leaves every cooling
// property as it was.
void iidc_cooling_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  int32_t word = 0;
  if (grabber.get_cooler_inq(&word).failed()) return;
  const auto inquiry = static_cast<uint32_t>(word);
  int32_t fanLock = 0;
  // A failed query counts as "not locked", so the fan is still published. The value 1 suppresses
  // the fan step altogether further down; other nonzero values only change the fan's default.
  if ((inquiry & cooler_inq::fan_lock) != 0 && grabber.get_item2007392(&fanLock).failed()) fanLock = 0;
  if ((inquiry & cooler_inq::temperature) != 0) update_temperature(values, attributes);
  if ((inquiry & cooler_inq::cooler) != 0) update_cooler(inquiry, values, attributes);
  // Has to come after update_cooler: the target's access, range and value depend on the cooler
  // mode that step has just stored.
  if ((inquiry & cooler_inq::target) != 0) update_target(inquiry, values, attributes);
  if ((inquiry & cooler_inq::status) != 0) update_status(inquiry, values, attributes);
  if ((inquiry & cooler_inq::fan) != 0 && fanLock != 1) update_fan(inquiry, fanLock, values, attributes);
}

// Gives up without publishing when the camera can't describe the feature or doesn't flag it as
// present. The limits come from the camera, the step does not.
void iidc_cooling_group::update_temperature(bool values, bool attributes) {
  viewiidc& view = m_view;
  int32_t featureFlags = 0;
  double min = 0, max = 0, step = 0, initial = 0;
  if (view.m_grabber->get_feature_attr_by_index(k_temperatureFeature, &featureFlags, &min, &max, &step, &initial)
          .failed() ||
      (featureFlags & k_featurePresent) == 0) {
    return;
  }
  zyra_property& temperature = view.property_at(prop_index::sensor_temperature);
  if (attributes)
    publish_range(temperature, {.min = min, .max = max, .step = k_temperatureStep}, {.attributes = k_volatile});
  if (values && view.is_initialising()) read(temperature, 0).ignore();  // re-read on each host read
}

void iidc_cooling_group::update_cooler(uint32_t inquiry, bool values, bool attributes) {
  viewiidc& view = m_view;
  zyra_property& cooler = view.property_at(prop_index::sensor_cooler);
  if (attributes) {
    std::vector<int32_t> modes;
    for (const auto& [bit, mode] : k_coolerModes) {
      if ((inquiry & bit) != 0) modes.push_back(mode);
    }
    // The camera announced a cooler but none of the known modes, so plain off and on are assumed.
    // The result has two entries and is therefore writable.
    if (modes.empty()) modes = {k_coolerOff, k_coolerOn};
    publish_list(cooler, modes, {.attributes = by_count(modes.size())});
    cooler.change_attribute2(prop_attr2::driver_mark, {});
  }
  constexpr int32_t k_codeOff = 0;
  constexpr int32_t k_codeMax = 2;
  if (int32_t code = 0; values && view.m_grabber->get_cooler(&code).succeeded()) {
    // Translates the camera's code to a property value: 0 becomes 1 (off), 2 becomes 4 (maximum),
    // and any other code becomes 2 (on). set() applies the reverse mapping, so the two must be
    // changed together.
    cooler.set_value(code == k_codeOff ? k_coolerOff : code == k_codeMax ? k_coolerMax : k_coolerOn, 0, true);
  }
}

// Works in two passes: the attributes pass settles range and access from the cooler mode, then the
// values pass picks the value. The order matters because the value at maximum cooling is taken
// from the range's lower end.
void iidc_cooling_group::update_target(uint32_t inquiry, bool values, bool attributes) {
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  int32_t featureFlags = 0;
  double min = 0, max = 0, step = 0, initial = 0;
  if (grabber.get_feature_attr_by_index(k_targetFeature, &featureFlags, &min, &max, &step, &initial).failed()) return;
  double reading = 0;
  const bool readingKnown = grabber.get_feature_value_by_index(k_targetFeature, &reading).succeeded();
  // Kept before the branches below overwrite max, because the values pass may need the limit the
  // camera itself reported.
  const double attrMax = max;
  zyra_property& target = view.property_at(prop_index::sensor_temperature_target);
  const zyra_property& cooler = view.property_at(prop_index::sensor_cooler);
  const int32_t coolerMode = cooler.get_int();
  const bool slowScan = match_model_pattern(view.m_model, k_slowScanModel);
  if (attributes) {
    flags<prop_attr> word = k_roundedWritable;
    // Distinct limits or a nonzero step mean an adjustable target. Equal limits with a zero step
    // mean a fixed one, handled in the else branch.
    if (min != max || step != 0) {
      if (cooler.is_readable()) {
        if (slowScan) {
          step = k_slowScanTargetStep;
          // At maximum cooling the slow-scan camera's range is extended down to -100 and closed to
          // writes; the values pass then reports that -100 as the target.
          if (coolerMode == k_coolerMax) {
            min = k_deepestTarget;
            word = k_roundedReadOnly;
          } else {
            word = coolerMode == k_coolerOn ? k_roundedWritable : k_roundedReadOnly;
          }
        } else {
          // The target can be written only while the cooler is simply on. If the cooler property
          // isn't readable, this test is skipped and the target stays writable.
          word = coolerMode == k_coolerOn ? k_roundedWritable : k_roundedReadOnly;
        }
      }
    } else {
      // If the reading failed, this is the 0 that reading was initialised with, unless the
      // slow-scan constants replace it.
      double fixed = reading;
      if (slowScan) fixed = coolerMode == k_coolerMax ? k_deepestTarget : k_slowScanFixedTarget;
      min = max = initial = fixed;
      step = 0;
      word = k_readOnly;
    }
    target.set_attribute(word);
    target.change_attribute2(k_targetMarks, {});
    // A fixed target has step 0 and takes the variant without a step.
    if (step > 0) {
      target.set_range(min, max, step);
    } else {
      target.set_rangenostep(min, max);
    }
    target.set_default(initial);
    // With the cooler off the target remains published but is marked as having no effect.
    if (coolerMode == k_coolerOff) target.set_effective(false);
  }
  if (!values) return;
  // Order of preference: the range minimum at maximum cooling, then the camera's own reading if it
  // offers one, and otherwise the camera's reported upper limit. When a reading is offered but
  // failed, the old value stays.
  if (coolerMode == k_coolerMax) {
    target.set_value(target.get_min(), 0, true);
  } else if ((inquiry & cooler_inq::target_readable) != 0) {
    if (readingKnown) {
      target.set_value(reading, 0, true);
      if (view.is_initialising()) target.set_aux_value(reading, true);
    }
  } else {
    target.set_value(attrMax, 0, true);
  }
}

void iidc_cooling_group::update_status(uint32_t inquiry, bool values, bool attributes) {
  viewiidc& view = m_view;
  zyra_property& status = view.property_at(prop_index::sensor_cooler_status);
  if (attributes) {
    std::vector<int32_t> states;
    for (const auto& [bit, state] : k_statusValues) {
      if ((inquiry & bit) != 0) states.push_back(state);
    }
    // Guarantees a list that isn't empty. For example, an inquiry with 0x1000, 0x2000 and 0x100000
    // collects -1 and 1, appends 0, and is then sorted to -1, 0, 1.
    if ((inquiry & cooler_inq::status_none) != 0 || states.empty()) states.push_back(k_statusNone);
    std::sort(states.begin(), states.end());
    publish_list(status, states, {.attributes = k_volatile});
    status.change_attribute2(prop_attr2::driver_mark, {});
    status.clear_default();
  }
  if (values && view.is_initialising()) read(status, 0).ignore();  // re-read on each host read
}

void iidc_cooling_group::update_fan(uint32_t inquiry, int32_t fanLock, bool values, bool attributes) {
  viewiidc& view = m_view;
  zyra_property& fan = view.property_at(prop_index::sensor_cooler_fan);
  if (attributes) {
    // Without the lock bit, a camera with a cooler defaults to fan off and one without to fan on.
    // With the bit, the lock value and the model flag decide instead.
    int32_t initial = (inquiry & cooler_inq::cooler) != 0 ? k_fanOff : k_fanOn;
    if ((inquiry & cooler_inq::fan_lock) != 0) {
      initial = fanLock != 0 || view.m_modelFlags3.has(iidc_model_flag3::long_exposure_limit) ? k_fanOff : k_fanOn;
    }
    fan.set_attribute(k_writable);
    fan.change_attribute2(prop_attr2::driver_mark, {});
    for (int32_t mode : k_fanModes) fan.add_modevalue(mode);
    fan.set_default(initial);
  }
  // Any nonzero answer counts as on; a failed query keeps the previous value.
  if (int32_t on = 0; values && view.m_grabber->get_cooler_fan(&on).succeeded()) {
    fan.set_value(on != 0 ? k_fanOn : k_fanOff, 0, true);
  }
}

// Checks access first, then the value, then writes to the camera. The property is updated at the
// very end, so a refused or failed write leaves it showing the old setting.
result iidc_cooling_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  switch (property.get_id()) {
    case prop_id::sensor_temperature_target: {
      if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
      ZYRA_TRY(view.m_grabber->set_feature_value_by_index(k_targetFeature, value));
      break;
    }
    case prop_id::sensor_cooler: {
      if (const result valid = check_valid(property, value); valid.failed()) return valid;
      const int32_t mode = static_cast<int32_t>(value);
      ZYRA_TRY(view.m_grabber->set_cooler(mode == k_coolerOff ? 0 : mode == k_coolerMax ? 2 : 1));
      // update_target derives the target's access, range and value from the cooler mode, so a new
      // mode makes what is published for the target out of date.
      view.m_changes.raise(prop_group::temperature);
      break;
    }
    case prop_id::sensor_cooler_fan:
      if (const result valid = check_valid(property, value); valid.failed()) return valid;
      ZYRA_TRY(view.m_grabber->set_cooler_fan(value != k_fanOff ? 1 : 0));
      break;
    default:
      return ZYRAERR_INVALIDPROPERTY;
  }
  property.set_value(value);
  return ZYRA_OK;
}

result iidc_cooling_group::read(zyra_property& property, int32_t) {
  viewiidc& view = m_view;
  if (property.get_id() == prop_id::sensor_temperature) {
    double temperature = 0;
    ZYRA_TRY(view.m_grabber->get_feature_value_by_index(k_temperatureFeature, &temperature));
    property.set_value(temperature, 0, true);
    return ZYRA_OK;
  }
  if (property.get_id() == prop_id::sensor_cooler_status) {
    int32_t code = 0;
    ZYRA_TRY(view.m_grabber->get_cooler_status(&code));
    // Codes from -4 to 4 pass through unchanged; a code such as 7 is reported as 0, the "none"
    // state.
    const bool known = code != 0 && code >= -k_statusLimit && code <= k_statusLimit;
    property.set_value(known ? code : k_statusNone, 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_NOTIMPLEMENT;
}

// ---- Diagnostic temperatures ----

result viewiidc::read_diagnostic_count(int32_t& count) {
  int32_t word = 0;
  ZYRA_TRY(m_grabber->read_register(k_diagnosticCount, &word));
  // Counts the unbroken run of set bits from the top of the word: 0xF0000000 gives 4 sensors,
  // while 0xA0000000 gives 1 because the gap ends the run. The result lies between 0 and 32.
  count = std::countl_one(std::bit_cast<uint32_t>(word));
  return ZYRA_OK;
}

// Sensors occupy consecutive 4-byte registers, so sensor 3 is read at 0x3154 + 12 = 0x3160. An
// index outside 0 to 31 is refused before any register access.
result viewiidc::read_diagnostic_temperature(double& celsius, int32_t sensor) {
  if (sensor < 0 || sensor >= k_diagnosticSensors) return ZYRAERR_NOTSUPPORT;
  int32_t word = 0;
  ZYRA_TRY(m_grabber->read_register(k_diagnosticFirst + 4 * static_cast<uint64_t>(sensor), &word));
  // The register holds the bits of a 32-bit real, so they are reinterpreted, not converted:
  // 0x41C80000 yields 25.0.
  celsius = std::bit_cast<float>(word);
  return ZYRA_OK;
}

void iidc_diagnostics_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  if (!view.m_modelFlags4.has(iidc_model_flag4::usb_40)) return;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property& count = view.property_at(prop_index::diagnostic_number_of_temperature);
  int32_t sensors = 0;
  // The sensor count is fetched at initialisation only. Later updates take it from the count
  // property, which stays unreadable if this read failed.
  if (view.is_initialising() && view.read_diagnostic_count(sensors).succeeded()) {
    publish_fixed(count, sensors, {.attributes = k_readOnly});
    if (attributes && sensors > 0) {
      for (int32_t i = 0; i < std::min(sensors, k_diagnosticSensors); ++i) {
        zyra_property* element =
            view.m_properties.device(prop_index::diagnostic_temperature + static_cast<uint32_t>(i));
        if (element == nullptr) continue;
        publish_range(*element, {.min = k_diagnosticMin, .max = k_diagnosticMax, .step = k_temperatureStep},
                      {.attributes = k_volatile});
        // A lone sensor is not marked as an array; with several, element 0 is the first and the
        // rest follow it.
        if (sensors > 1) element->change_attribute2(i == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
      }
    }
  }
  if (!values || !count.is_readable()) return;
  // The upper limit of the fixed count property serves as the stored number of sensors. These
  // reads leave the time stamps alone, so the next host read of an element may go to the camera
  // again.
  for (int32_t i = 0; i < std::min(static_cast<int32_t>(count.get_max()), k_diagnosticSensors); ++i) {
    zyra_property* element = view.m_properties.device(prop_index::diagnostic_temperature + static_cast<uint32_t>(i));
    double celsius = 0;
    if (element != nullptr && view.read_diagnostic_temperature(celsius, i).succeeded()) {
      element->set_value(celsius, 0, true);
    }
  }
}

result iidc_diagnostics_group::set(zyra_property&, int32_t, double) { return ZYRAERR_NOTWRITABLE; }

// A diagnostic temperature is read from the camera at most once a second; elements beyond the
// camera's 32 sensors are not asked for.
result iidc_diagnostics_group::read(zyra_property& property, int32_t) {
  const uint32_t first = prop_id::diagnostic_temperature;
  // A zero step would divide by zero below, so it is treated as 1.
  const uint32_t step = property.get_elementidstep() != 0 ? property.get_elementidstep() : 1;
  if (property.get_id() < first) return ZYRAERR_UNREACH;
  // Turns the property id into an element index: an id two steps above the first gives 2. Indexes
  // 32 to 255 are valid elements without a sensor; larger ones are not elements at all.
  const int64_t element = (static_cast<int64_t>(property.get_id()) - first) / step;
  constexpr int64_t k_elements = 256;
  if (element < 0 || element >= k_elements) return ZYRAERR_UNREACH;
  if (element >= k_diagnosticSensors) return ZYRAERR_NOTSUPPORT;
  const int64_t now = clock_ms(false);
  int64_t& stamp = m_stampsMs[static_cast<size_t>(element)];
  // A stamp of 0 means not read yet. With a stamp of 5000, a read at 5999 keeps the stored value
  // and one at 6000 asks the camera.
  if (stamp != 0 && now - stamp < k_diagnosticCacheMs) return ZYRA_OK;
  double celsius = 0;
  ZYRA_TRY(m_view.read_diagnostic_temperature(celsius, static_cast<int32_t>(element)));
  property.set_value(celsius, 0, true);
  // Set only after a successful read, so a failure is retried on the next call without waiting out
  // the second.
  stamp = now;
  return ZYRA_OK;
}

void install_cooling_groups(viewiidc& view) {
  view.install_group(iidc_slot::cooling, std::make_unique<iidc_cooling_group>(view));
  view.install_group(iidc_slot::diagnostics, std::make_unique<iidc_diagnostics_group>(view));
}

}  // namespace zyra
